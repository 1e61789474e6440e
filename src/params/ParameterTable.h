#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{

// One of the plug-in's parameters as a row of the table below: a number in its unit, a choice from a
// list of names, or a switch. The plug-in's host parameters, the value boxes, saved states and the
// command line all read their identifiers, ranges and texts from here, so they cannot disagree.
struct ParameterRow
{
    enum class Kind
    {
        number,
        choice,
        onOff
    };

    const char* id;
    juce::String name;
    Kind kind;
    juce::NormalisableRange<float> range; // the mapping hosts see between 0..1 and the value
    float defaultValue; // in the parameter's own units: dB, %, BPM, a choice's index, 0 or 1
    juce::String unit; // numbers only
    int decimals; // numbers only
    juce::StringArray choices; // choices only

    // The value the parameter holds when it is set to `value`: limited to the range and on a step.
    float snap (float value) const
    {
        return range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (range.snapToLegalValue (value))));
    }
};

inline constexpr int numParameters = 27;

// The 27 automatable parameters in the order hosts list them. Their identifiers key every saved
// song and every automation lane: never rename or reorder them. New ones go at the end.
const std::vector<ParameterRow>& parameterTable();

// The row of an identifier, or -1 when it names none of ours.
int parameterIndex (const juce::String& id);

} // namespace velmora
