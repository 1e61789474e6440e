#include "plugin/Parameters.h"

#include "params/ValueText.h"

#include <cmath>

namespace velmora
{

Parameter::Parameter (const ParameterSpec& specRow)
    : juce::RangedAudioParameter ({ specRow.id, 1 }, specRow.name), row (specRow), value (specRow.defaultValue)
{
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

float Parameter::getDefaultValue() const { return convertTo0to1 (row.defaultValue); }

int Parameter::getNumSteps() const
{
    switch (row.kind)
    {
        case ParameterSpec::Kind::choice: return row.choices.size();
        case ParameterSpec::Kind::onOff: return 2;
        case ParameterSpec::Kind::number: break;
    }
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool Parameter::isDiscrete() const { return row.kind != ParameterSpec::Kind::number; }

bool Parameter::isBoolean() const { return row.kind == ParameterSpec::Kind::onOff; }

juce::String Parameter::getText (float normalisedValue, int) const
{
    // A host may ask for the text of any value; one that is not a number would leave this one as it is.
    return textFromValue (row, convertFrom0to1 (std::isfinite (normalisedValue) ? normalisedValue : getValue()));
}

float Parameter::getValueForText (const juce::String& text) const
{
    // Hosts and value boxes set the value they get back: refused text gives back the current one.
    if (const auto typed = valueFromText (row, text))
        return convertTo0to1 (*typed);

    return getValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable())
        layout.add (std::make_unique<Parameter> (row));

    return layout;
}

} // namespace velmora
