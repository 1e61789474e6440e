#pragma once

#include "loop/Loop.h"

#include <juce_core/juce_core.h>

namespace velmora
{

// A loop rendered to a file starts with what the end of the previous pass leaves ringing. Rather than a
// whole pass from silence, a warm-up over the end of the loop is enough: by the time the loop comes round,
// every note it leaves out has stopped and the reverb has forgotten all but a negligible trace of them.
//
// Positions are samples of the first pass and multiples of the block size. An engine that plays the
// events with the mix, at the sample rate and the tempo, plays from start on; the notes of each part only
// from that part's start, at the latest where the second pass begins. From the loop's length on it then
// sounds as after a whole pass, but for what the reverb still remembers of the notes left out, below
// 1e-4. All are 0, a whole pass, when stabs may run out of voices: which note is stolen then depends on
// how the pool was filled long before.
struct WarmUp
{
    juce::int64 start = 0;
    juce::int64 partStart[numParts] {};
};

WarmUp planWarmUp (const EventList& events, const MixSettings& mix, double sampleRate, double bpm,
                   juce::int64 loopLength, int blockSize);

// The loudest the reverb's return of the part, clap or stabs, gets in the engine's output with the part's
// level, the space and the volume at unity, for the mix's sound; 0 for parts the reverb does not hear.
// How long the warm-up lets the reverb forget depends on it.
double loudestReverbReturn (const MixSettings& mix, int part);

} // namespace velmora
