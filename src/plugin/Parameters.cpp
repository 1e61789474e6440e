#include "plugin/Parameters.h"

#include "Names.h"
#include "loop/Loop.h"
#include "plugin/ValueText.h"

#include <cmath>

namespace velmora
{
namespace
{
    // The mapping of JUCE's choice parameters, kept so that normalised values from a host still pick
    // the same choice: rounding halves to even, as roundToInt does, is part of it.
    juce::NormalisableRange<float> choiceRange (int numChoices)
    {
        juce::NormalisableRange<float> range {
            0.0f, static_cast<float> (numChoices - 1),
            [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
            [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
            [] (float start, float end, float v)
            { return static_cast<float> (juce::roundToInt (juce::jlimit (start, end, v))); }
        };
        range.interval = 1.0f;
        return range;
    }

    juce::StringArray namesOf (names::List list)
    {
        juce::StringArray items;
        for (const auto* entry : list)
            items.add (entry);
        return items;
    }
} // namespace

Parameter::Parameter (const char* identifier, const juce::String& displayName, Kind kindOfValue,
                      juce::NormalisableRange<float> valueRange, float defaultPlainValue, const juce::String& unitText,
                      int decimalPlaces, const juce::StringArray& names)
    : juce::RangedAudioParameter ({ identifier, 1 }, displayName),
      kind (kindOfValue),
      unit (unitText),
      decimals (decimalPlaces),
      choices (names),
      range (std::move (valueRange)),
      defaultValue (defaultPlainValue),
      value (defaultPlainValue)
{
}

std::unique_ptr<Parameter> Parameter::number (const char* identifier, const juce::String& name, float low, float high,
                                              float step, float defaultValue, const juce::String& unit, int decimals)
{
    return std::unique_ptr<Parameter> (
        new Parameter (identifier, name, Kind::number, { low, high, step }, defaultValue, unit, decimals, {}));
}

std::unique_ptr<Parameter> Parameter::choice (const char* identifier, const juce::String& name,
                                              const juce::StringArray& names, int defaultIndex)
{
    return std::unique_ptr<Parameter> (new Parameter (identifier, name, Kind::choice, choiceRange (names.size()),
                                                      static_cast<float> (defaultIndex), {}, 0, names));
}

std::unique_ptr<Parameter> Parameter::onOff (const char* identifier, const juce::String& name, bool defaultValue)
{
    return std::unique_ptr<Parameter> (
        new Parameter (identifier, name, Kind::onOff, { 0.0f, 1.0f, 1.0f }, defaultValue ? 1.0f : 0.0f, {}, 0, {}));
}

float Parameter::getValue() const { return convertTo0to1 (value.load()); }

void Parameter::setValue (float newValue)
{
    // A host or its automation may send NaN or an infinity; held, it would reach the sound. Only such
    // a host makes this post a message, from whichever thread it sent the value on.
    if (std::isfinite (newValue))
        value.store (convertFrom0to1 (newValue));
    else
        triggerAsyncUpdate();
}

// Whoever heard of a refused value, the window's controls and the host among them, hears of the
// value kept, so that none of them goes on showing or sending the refused one.
void Parameter::handleAsyncUpdate() { sendValueChangedMessageToListeners (getValue()); }

float Parameter::getDefaultValue() const { return convertTo0to1 (defaultValue); }

int Parameter::getNumSteps() const
{
    switch (kind)
    {
        case Kind::choice: return choices.size();
        case Kind::onOff: return 2;
        case Kind::number: break;
    }
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool Parameter::isDiscrete() const { return kind != Kind::number; }

bool Parameter::isBoolean() const { return kind == Kind::onOff; }

juce::String Parameter::getText (float normalisedValue, int) const
{
    // A host may ask for the text of any value; one that is not a number would leave this one as it is.
    return textFromValue (*this, convertFrom0to1 (std::isfinite (normalisedValue) ? normalisedValue : getValue()));
}

float Parameter::getValueForText (const juce::String& text) const
{
    // Hosts and value boxes set the value they get back: refused text gives back the current one.
    if (const auto typed = valueFromText (*this, text))
        return convertTo0to1 (*typed);

    return getValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    static constexpr const char* lightModes[] = { "Full", "Calm" };
    static constexpr int fourBars = 2;

    const Settings loop;
    const MixSettings mix;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int p = 0; p < numParts; ++p)
    {
        const juce::String part = names::part[p];

        layout.add (Parameter::onOff (pid::on[p], part + " on", loop.on[p]));
        layout.add (Parameter::choice (pid::sound[p], part + " sound", namesOf (names::sounds (p)), mix.sound[p]));
        layout.add (
            Parameter::choice (pid::pattern[p], part + " rhythm", namesOf (names::patterns (p)), loop.pattern[p]));
        layout.add (Parameter::number (pid::level[p], part + " level", -36.0f, 6.0f, 0.1f, mix.levelDb[p], "dB", 1));
    }

    layout.add (Parameter::choice (pid::chords, "Chords", namesOf (names::listOf (names::chords)), loop.chords));
    layout.add (Parameter::choice (pid::key, "Key", namesOf (names::listOf (names::key)), loop.key));
    layout.add (Parameter::choice (pid::bars, "Bars", namesOf (names::listOf (names::bars)), fourBars));
    layout.add (Parameter::number (pid::swing, "Swing", 0.0f, 100.0f, 1.0f, 15.0f, "%", 0));
    layout.add (Parameter::number (pid::space, "Space", 0.0f, 100.0f, 1.0f, 25.0f, "%", 0));
    layout.add (Parameter::number (pid::bpm, "Tempo", 80.0f, 160.0f, 1.0f, 124.0f, "BPM", 0));
    layout.add (Parameter::choice (pid::lights, "Lights", namesOf ({ lightModes, 2 }), 0));
    layout.add (Parameter::number (pid::volume, "Volume", -24.0f, 6.0f, 0.1f, mix.volumeDb, "dB", 1));

    return layout;
}

} // namespace velmora
