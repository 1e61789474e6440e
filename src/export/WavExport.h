#pragma once

#include "export/ExportProgress.h"
#include "loop/Loop.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{

// One pass of the loop, rendered offline with an engine of its own: 2 channels of exactly one loop
// length at bpm and sampleRate. It is the second of two passes played back to back (the first one only
// from where its end still matters, see WarmUp.h), so the tails of the last notes and of the reverb are
// already sounding at its start and the file loops seamlessly.
// Throws std::bad_alloc when memory runs out. With progress, it reports how far it got and returns
// an empty buffer as soon as it is asked to stop.
juce::AudioBuffer<float> renderLoop (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                                     ExportProgress* progress = nullptr);

// The WAV file of a rendered loop, as bytes: 24-bit stereo PCM without metadata. Empty on failure.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate);

// Writes the buffer as a 24-bit stereo PCM WAV file without metadata, replacing any file at that
// path only when every sample was written. True on success.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace velmora
