#pragma once

#include "params/ParameterValues.h"

#include <vector>

namespace velmora
{

// A loop the plug-in ships with, one row of the table: every part on, with its sound, rhythm and
// level, then the chords, key, bar count, swing, space, tempo, volume and pump, and the fill its
// phrases end in (none unless a row says). The lights stay as the user set them: they are the club's,
// not the loop's.
struct FactoryLoop
{
    struct Part
    {
        int sound;
        int rhythm;
        float levelDb;
    };

    const char* name;
    Part kick, clap, hats, stabs;
    int chords;
    int key; // 0 = C
    int barsIndex; // 0: 1 bar, 1: 2 bars, 2: 4 bars
    float swingPercent;
    float spacePercent;
    float bpm;
    float volumeDb;
    float pumpPercent = 0.0f;
    int fill = 0; // the Fill parameter's choice

    // These values, with the lights of `current`.
    ParameterValues applyTo (const ParameterValues& current) const;
};

// The factory loops in the order hosts list them; the first is the loop a new instance starts with.
const std::vector<FactoryLoop>& factoryLoops();

// The factory loop named `name` (case-insensitive), or -1.
int factoryLoopIndex (const juce::String& name);

} // namespace velmora
