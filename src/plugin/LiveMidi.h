#pragma once

#include "engine/Engine.h"
#include "loop/LoopNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmora
{

// The loop as MIDI while it plays: each note of the loop's MIDI file goes out on the sample of its
// tick, with the key, channel and velocity the file gives it, and ends where the file's note ends.
// Sounding notes are remembered so that every one of them can be ended, with a note-off of its own,
// whenever the song stops, jumps or changes under it. Allocates nothing once the host's MIDI buffer
// has room.
class LiveMidi
{
public:
    static constexpr int maxSounding = 256;

    // Takes the notes of the loop the engine plays, and ends at `sample` the notes of every part that
    // was switched off, left out or changed its sound since it last looked.
    void follow (const Engine& engine, juce::MidiBuffer& out, int sample = 0);

    // The notes that start in numSamples of the loop the engine plays, but for the parts it leaves out, from startBeat at the tempo
    // given by samplesPerBeat, with the note-offs that fall into them; the first of those samples is
    // firstSample of the host's block.
    void play (const Engine& engine, double startBeat, double samplesPerBeat, int numSamples, juce::MidiBuffer& out,
               int firstSample = 0);

    // Ends every sounding note at `sample`.
    void endAll (juce::MidiBuffer& out, int sample);

private:
    struct Sounding
    {
        double offBeat; // in the song
        uint8_t part, channel, key;
    };

    void end (int index, juce::MidiBuffer& out, int sample);
    void endPart (int part, juce::MidiBuffer& out, int sample);

    MidiNotes notes {};
    Settings notesFor;
    bool haveNotes = false;
    int32_t soundOf[numParts] {};

    std::array<Sounding, maxSounding> sounding {};
    int numSounding = 0;
};

} // namespace velmora
