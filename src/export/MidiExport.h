#pragma once

#include "loop/Loop.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{

// One repetition of the loop as a format-1 MIDI file at 960 ticks per quarter note: a conductor
// track (name, tempo, 4/4), then one track per part that is switched on, drums on channel 10 and
// stabs on channel 1.
juce::MidiFile buildMidi (const Settings& settings, double bpm);

// The same for a list of events already built, with a track for each part that is on, holding the
// notes of LoopNotes.h.
juce::MidiFile buildMidi (const EventList& list, const bool (&on)[numParts], double bpm);

// The file as format-1 bytes.
juce::MemoryBlock encodeMidi (const juce::MidiFile& midi);

// Writes the file as format 1, replacing any file at that path only when the write succeeds.
bool writeMidi (const juce::File& file, const juce::MidiFile& midi);

} // namespace velmora
