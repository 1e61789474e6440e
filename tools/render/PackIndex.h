#pragma once

#include "Pack.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::render
{

// The pack's index as CSV (RFC 4180: CR LF line ends, a field in double quotes when it holds a comma,
// a quote or a line break): a header, then a row per loop in the pack's order, so that a spreadsheet
// can sort and filter the pack. The columns:
//   folder, seed, bpm, key, bars,
//   for each of kick, clap, hats and stabs: PART_on, PART_sound, PART_rhythm, PART_level,
//   chords
// in the texts the plug-in shows ("On", "Deep Round", "Four on the floor", "-4.0 dB", "Deep minor"),
// the key as the file names have it ("Am") and the tempo in BPM.
juce::String packIndex (const std::vector<PackLoop>& loops);

// One field as RFC 4180 writes it.
juce::String csvField (const juce::String& text);

} // namespace velmora::render
