/*
 * Scaffolding for tests that drive a Processor directly, with no plug-in host around it. JUCE
 * starts before the first test and shuts down after the last. A test makes a processor, points it
 * at a FakePlayHead, sets parameters in their own units, renders blocks and measures the buffers
 * it gets back. The processor is given the play head by raw pointer, so the head must outlive the
 * last block rendered with it.
 */
#pragma once

#include "plugin/Processor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

namespace velmora::testing
{

// The parameter tree runs a timer, so the program needs a message manager as it would in a host.
class JuceSession : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// An inline variable is one object however many test files include this header, so the environment
// is registered once. googletest takes ownership of it.
inline ::testing::Environment* const juceSession = ::testing::AddGlobalTestEnvironment (new JuceSession);

// A host transport the test sets field by field; no position at all when `present` is false.
struct FakePlayHead : juce::AudioPlayHead
{
    bool present = true;
    juce::AudioPlayHead::PositionInfo info;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        return info;
    }

    void set (juce::Optional<double> tempo, juce::Optional<double> ppq, bool isPlaying)
    {
        present = true;
        info = {};
        info.setBpm (tempo);
        info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
    }
};

inline std::unique_ptr<Processor> makeProcessor() { return std::make_unique<Processor>(); }

inline void setRaw (Processor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters().getParameter (id);
    // `value` is in the parameter's own units, 120 for 120 BPM, while the host call wants 0 to 1.
    // The id must exist, since the lookup gives null otherwise.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float rawValue (const Processor& processor, const char* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

inline juce::AudioBuffer<float> renderBlock (Processor& processor, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer;
}

inline float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
    return peak;
}

inline bool allFiniteWithinUnit (const juce::AudioBuffer<float>& buffer)
{
    // A NaN compares false with 1.0f, so the size test alone would let it pass.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (const auto x = buffer.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 1.0f)
                return false;
    return true;
}

} // namespace velmora::testing
