#pragma once

#include "loop/Loop.h"

#include <array>
#include <cstdint>

namespace velmora
{

// The loop's notes as MIDI carries them, in the MIDI file and as notes sent while the loop plays:
// drums on channel 10 and stabs on channel 1, a drum hit an eighth of a beat long, times in ticks of
// 960 to the beat, and nothing past the loop's end.
struct MidiNote
{
    static constexpr int ticksPerBeat = 960;
    static constexpr int drumChannel = 10;
    static constexpr int stabChannel = 1;

    bool kept = false; // false for an event that plays no note of its own
    uint8_t channel = drumChannel;
    uint8_t key = 0;
    uint8_t velocity = 1;
    int32_t onTick = 0;
    int32_t offTick = 0;

    double onBeat() const { return static_cast<double> (onTick) / ticksPerBeat; }
    double offBeat() const { return static_cast<double> (offTick) / ticksPerBeat; }
};

// One entry per event of a list, at the event's position in it.
using MidiNotes = std::array<MidiNote, EventList::capacity>;

// A key sounds once at a time, so that every note-off ends the note it belongs to: a note still
// held when its key starts again ends there, and of notes that start together on one key only one
// is kept, the longest (then the loudest), in the entry of the first of them. Parts that are off
// keep no notes. Works in place, allocating nothing.
void loopMidiNotes (const EventList& list, const bool (&on)[numParts], MidiNotes& notes);

} // namespace velmora
