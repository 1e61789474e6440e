#pragma once

#include "params/ParameterTable.h"

#include <optional>

namespace velmora
{

// The text shown for a value the parameter can hold, in its own units: "-4.0 dB", "15 %",
// "124 BPM", a choice's name, "On" or "Off".
juce::String textFromValue (const ParameterRow& parameter, float value);

// Reads text typed for a parameter, in a value box or in a host's own field, as a value in the
// parameter's units: a number with or without its unit ("-6", "-6 dB", "-6dB", "25 %"), limited to
// the range; a choice by its name in any case (the name is also its shown text); a switch as on or
// off, 1 or 0, true or false. Anything else is refused with an empty optional: empty text, words,
// "nan", "inf", a number a double cannot hold ("1e999"), a number followed by anything but the
// parameter's unit.
std::optional<float> valueFromText (const ParameterRow& parameter, const juce::String& text);

} // namespace velmora
