#pragma once

#include "loop/Loop.h"
#include "params/Locks.h"
#include "params/ParameterTable.h"

#include <array>

namespace velmora
{

// A value for each of the parameters, in table order and in their own units, each one a value
// its parameter can hold. What the plug-in's parameters hold at a moment, or what a saved state or
// the command line makes of them, without a host.
class ParameterValues final
{
public:
    ParameterValues(); // every parameter at its default

    // Values the parameters already hold, taken as they are.
    explicit ParameterValues (const std::array<float, numParameters>& held) : values (held) {}

    float operator[] (int index) const { return values[static_cast<size_t> (index)]; }

    // Sets a parameter as a host would: limited to its range and on a step.
    void set (int index, float value);

    // Takes the values of a saved state, read with StateReader.h, as the plug-in does. A parameter the
    // state names without a value goes to its default; one it names with a value that is not a finite
    // number, or does not name at all, keeps its value; of two entries for one parameter the later
    // counts. False, with nothing changed, when the tree is not one of our states.
    bool restore (const juce::XmlElement& state);

    Settings settings() const; // what the loop is made of
    MixSettings mix() const; // how it sounds
    double tempo() const; // the tempo parameter, in BPM

private:
    std::array<float, numParameters> values;
};

// New sounds and rhythms for all four parts and a new chord progression: exactly nine draws, in this
// order, each the index of a choice for the parameter at `parameter` in the table.
struct ChoiceDraw
{
    int parameter;
    int choice;
};
std::array<ChoiceDraw, 9> drawRandomLoop (juce::Random& random);

// What RANDOM makes of `from`: all nine draws are made whatever is locked, and only those for
// unlocked items are applied, so a seed gives the unlocked items the same values with or without locks.
ParameterValues randomLoop (const ParameterValues& from, juce::Random& random, Locks locks);

// Type of the saved parameter tree. Old songs are matched by it, so it never changes.
inline constexpr const char* stateType = "QLMVelmora";

} // namespace velmora
