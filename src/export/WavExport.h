#pragma once

#include "loop/Loop.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{

// Writes the buffer as a 24-bit stereo PCM WAV file without metadata, replacing any file at that
// path only when every sample was written. True on success.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace velmora
