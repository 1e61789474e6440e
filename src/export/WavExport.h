#pragma once

#include "export/ExportProgress.h"
#include "loop/Loop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace velmora
{

// One pass of the loop, rendered offline with an engine of its own: 2 channels of exactly one loop
// length at bpm and sampleRate. It is the second of two passes played back to back (the first one only
// from where its end still matters, see WarmUp.h), so the tails of the last notes and of the reverb are
// already sounding at its start and the file loops seamlessly.
// Throws std::bad_alloc when memory runs out. With progress, it reports how far it got and returns
// an empty buffer as soon as it is asked to stop.
// With kickUnheard, the kick's notes start no voice: they only key the pump.
juce::AudioBuffer<float> renderLoop (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                                     ExportProgress* progress = nullptr, bool kickUnheard = false);

// The loop as renderLoop renders it and, from the very same pass, the parts and the reverb's return each
// on its own (see Engine::PartOutputs): a part dry, after its level and the volume; the return after the
// space amount and the volume. None is soft-clipped, so together they are the loop before its soft clip.
// A part that is switched off, and the return when the reverb is skipped (no space) or hears nothing
// (clap and stabs off), would hold only zeros: their buffers stay empty.
struct LoopParts
{
    juce::AudioBuffer<float> loop;
    std::array<juce::AudioBuffer<float>, numParts> parts;
    juce::AudioBuffer<float> space;
};

LoopParts renderLoopParts (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                           ExportProgress* progress = nullptr);

// What a loop-aware host or sampler is told about a file: how many beats it lasts, at which tempo, and
// in which key. Every WAV file the plug-in writes carries it.
struct LoopInfo
{
    int beats = 0;
    double bpm = 0.0;
    int rootNote = 0; // MIDI note
};

// The loop's beats and tempo, and the tonic of its key in the octave of middle C (C4 = 60, so C to B
// are 60 to 71), where its chords are voiced.
LoopInfo loopInfo (const Settings& settings, double bpm);

// The WAV file of a rendered loop, as bytes: 24-bit stereo PCM tagged as a loop for hosts and samplers.
// An `acid` chunk holds the beats, tempo, root note and a 4/4 meter; a `smpl` chunk holds the root note
// and one forward loop over the whole file. Both stand between `fmt ` and `data`, so a reader that does
// not know them plays the same samples as from a file without them. Empty on failure.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const LoopInfo& loop);

// Writes the buffer as encodeWav's file, replacing any file at that path only when every sample was
// written. True on success.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, const LoopInfo& loop);

} // namespace velmora
