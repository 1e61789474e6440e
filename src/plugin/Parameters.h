#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmora
{

// One row of the parameter table as a host parameter. It holds a finite value inside its range
// whatever reaches it: a host, its automation, a value box or a saved state. A normalised value that
// is not finite leaves it as it was, and so does text that cannot be read as one of its values (see
// ValueText.h). Normalised values map to values, steps and texts exactly as they did with JUCE's
// float, choice and bool parameters, so songs and automation saved with those play the same.
class Parameter final : public juce::RangedAudioParameter, private juce::AsyncUpdater
{
public:
    explicit Parameter (const ParameterRow& fromTable);

    const ParameterRow& row() const noexcept { return tableRow; }

    // The value in the parameter's own units: dB, %, BPM, a choice's index, or 0 or 1 for a switch.
    float get() const noexcept { return value.load(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return tableRow.range; }
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    void handleAsyncUpdate() override;

    const ParameterRow& tableRow;
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};

// The host parameters of every row of the table, in its order.
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

} // namespace velmora
