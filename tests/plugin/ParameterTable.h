/*
 * Spells out by hand what a fresh instance must report, so that a changed name, default or order
 * in the plug-in shows up as a difference from this table instead of passing along with it.
 */
#pragma once

#include <iterator>

// The parameters as a host lists them, with what a fresh instance shows.
namespace velmora::testing
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* text; // at the default value
    // For a choice this is the index of the entry, not the number shown: Bars reads "4" at 2, and
    // Key reads "A" at 9, counted from C at 0.
    float value; // raw default, in the parameter's own units
};

// Row i is compared with the host's parameter i, so a parameter inserted midway needs its row at
// the same place.
inline const ExpectedParameter expectedParameters[] = {
    { "vm_kick_on", "Kick on", "On", 1.0f },
    { "vm_kick_sound", "Kick sound", "Classic House", 0.0f },
    { "vm_kick_pattern", "Kick rhythm", "Four on the floor", 0.0f },
    { "vm_kick_level", "Kick level", "0.0 dB", 0.0f },
    { "vm_clap_on", "Clap on", "On", 1.0f },
    { "vm_clap_sound", "Clap sound", "Classic Clap", 0.0f },
    { "vm_clap_pattern", "Clap rhythm", "2 & 4", 0.0f },
    { "vm_clap_level", "Clap level", "-4.0 dB", -4.0f },
    { "vm_hats_on", "Hats on", "On", 1.0f },
    { "vm_hats_sound", "Hats sound", "Crisp", 0.0f },
    { "vm_hats_pattern", "Hats rhythm", "Offbeat open", 0.0f },
    { "vm_hats_level", "Hats level", "-6.0 dB", -6.0f },
    { "vm_stab_on", "Stabs on", "On", 1.0f },
    { "vm_stab_sound", "Stabs sound", "Deep Chord", 2.0f },
    { "vm_stab_pattern", "Stabs rhythm", "Offbeats", 0.0f },
    { "vm_stab_level", "Stabs level", "-3.0 dB", -3.0f },
    { "vm_chords", "Chords", "Deep minor", 0.0f },
    { "vm_key", "Key", "A", 9.0f },
    { "vm_bars", "Bars", "4", 2.0f },
    { "vm_swing", "Swing", "15 %", 15.0f },
    { "vm_space", "Space", "25 %", 25.0f },
    { "vm_bpm", "Tempo", "124 BPM", 124.0f },
    { "vm_lights", "Lights", "Full", 0.0f },
    { "vm_volume", "Volume", "-4.0 dB", -4.0f },
    { "vm_pump", "Pump", "0 %", 0.0f },
    { "vm_fill", "Fill", "Off", 0.0f },
    { "vm_midi_play", "MIDI play", "Off", 0.0f },
};

// Counted from the table at compile time, so it follows when a row is added.
inline constexpr int parameterCount = static_cast<int> (std::size (expectedParameters));
} // namespace velmora::testing
