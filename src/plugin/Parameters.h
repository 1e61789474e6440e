#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace velmora
{

// Type of the saved parameter tree. Old songs are matched by it, so it never changes.
inline constexpr const char* stateType = "QLMVelmora";

// One of the plug-in's parameters: a number in its unit, a choice from a list of names, or a switch.
// It holds a finite value inside its range whatever reaches it: a host, its automation, a value box
// or a saved state. A normalised value that is not finite leaves it as it was, and so does text that
// cannot be read as one of its values (see ValueText.h). Normalised values map to values, steps and
// texts exactly as they did with JUCE's float, choice and bool parameters, so songs and automation
// saved with those play the same.
class Parameter : public juce::RangedAudioParameter, private juce::AsyncUpdater
{
public:
    enum class Kind
    {
        number,
        choice,
        onOff
    };

    // A number from low to high in steps of `step`, shown with `decimals` decimals and its unit ("dB").
    static std::unique_ptr<Parameter> number (const char* identifier, const juce::String& name, float low, float high,
                                              float step, float defaultValue, const juce::String& unit, int decimals);

    // One of `names`, held as its index.
    static std::unique_ptr<Parameter> choice (const char* identifier, const juce::String& name,
                                              const juce::StringArray& names, int defaultIndex);

    // Off (0) or on (1).
    static std::unique_ptr<Parameter> onOff (const char* identifier, const juce::String& name, bool defaultValue);

    const Kind kind;
    const juce::String unit; // numbers only
    const int decimals; // numbers only
    const juce::StringArray choices; // choices only

    // The value in the parameter's own units: dB, %, BPM, a choice's index, or 0 or 1 for a switch.
    float get() const noexcept { return value.load(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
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

    Parameter (const char* identifier, const juce::String& name, Kind, juce::NormalisableRange<float>,
               float defaultValue, const juce::String& unit, int decimals, const juce::StringArray& choices);

    const juce::NormalisableRange<float> range;
    const float defaultValue;
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};

// The 24 automatable parameters in the order hosts list them. Their identifiers key every saved
// song and every automation lane: never rename or reorder them.
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

} // namespace velmora
