#include "plugin/Parameters.h"

#include "params/ValueText.h"

#include <cmath>

namespace velmora
{

Parameter::Parameter (const ParameterRow& fromTable)
    : juce::RangedAudioParameter ({ fromTable.id, 1 }, fromTable.name),
      tableRow (fromTable),
      value (fromTable.defaultValue)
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

float Parameter::getDefaultValue() const { return convertTo0to1 (tableRow.defaultValue); }

int Parameter::getNumSteps() const
{
    switch (tableRow.kind)
    {
        case ParameterRow::Kind::choice: return tableRow.choices.size();
        case ParameterRow::Kind::onOff: return 2;
        case ParameterRow::Kind::number: break;
    }
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool Parameter::isDiscrete() const { return tableRow.kind != ParameterRow::Kind::number; }

bool Parameter::isBoolean() const { return tableRow.kind == ParameterRow::Kind::onOff; }

juce::String Parameter::getText (float normalisedValue, int) const
{
    // A host may ask for the text of any value; one that is not a number would leave this one as it is.
    return textFromValue (tableRow, convertFrom0to1 (std::isfinite (normalisedValue) ? normalisedValue : getValue()));
}

float Parameter::getValueForText (const juce::String& text) const
{
    // Hosts and value boxes set the value they get back: refused text gives back the current one.
    if (const auto typed = valueFromText (tableRow, text))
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
