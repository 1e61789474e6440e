#pragma once

#include "theme/GuiSession.h"
#include "theme/MessageWaits.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::widgets_test
{

// Stands in for a component's cached image to count the repaints asked of it.
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};

// Installs a counter on the component, which owns it from then on. Only a visible component repaints.
inline RepaintCounter& countRepaints (juce::Component& component)
{
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter);
    counter->count = 0; // installing it asks for one repaint
    return *counter;
}

// Records what reaches a parameter: value changes and gesture begins and ends.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};

// The parameter's value in its own units (dB, BPM, choice index).
inline float plainValue (juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

inline void setPlainValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Lets the messages posted so far (button clicks, async updates) run.
using velmora::testing::deliverPendingMessages;

} // namespace velmora::widgets_test
