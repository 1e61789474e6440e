#pragma once

#include "params/ParameterValues.h"

namespace velmora::render
{

// Each returns an empty string on success, or one line that names what is wrong. They read the
// identifiers, ranges and choice names from the plug-in's own parameter table, so the command line
// can never disagree with the plug-in.

// Restores a state the plug-in saved (its binary wrapper, or the XML inside it): its values, and
// what it locks added to `locks`.
juce::String loadState (ParameterValues& values, Locks& locks, const juce::File& file);

// The same for a state file's contents, read exactly as the plug-in reads a host's state; false, with
// nothing changed, when they are not one of our states.
bool applyState (ParameterValues& values, Locks& locks, const juce::MemoryBlock& contents);

// Sets one parameter from text in its own units: a number within its range, 0 or 1 for a switch,
// and for a choice either its index or one of its names (case-insensitive; a name wins, so
// vm_bars=4 means four bars).
juce::String setParameter (ParameterValues& values, const juce::String& id, const juce::String& value);

// One line per parameter, in the order hosts list them: ID, name, range or choices, default.
juce::String describeParameters();

} // namespace velmora::render
