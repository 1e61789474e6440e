#pragma once

#include "simd/Lanes.h"

namespace velmora::dsp
{

// A stereo high-pass below hearing for the stab bus: the pulse and sawtooth stacks average a little
// above zero, and gated by their chords that offset turns into energy below 20 Hz, headroom that a
// compressor or limiter later in the chain reacts to without anyone hearing it. Fourth-order
// Butterworth at 25 Hz: from 60 Hz up it takes off less than 0.01 dB, so the chords keep their sound.
// One filter on the summed bus costs what a filter in every voice would cost once.
class SubsonicFilter final
{
public:
    static constexpr double cutoffHz = 25.0;

    void prepare (double sampleRate);

    // Clears the state; the filter is at rest until it is given a sound again.
    void reset();

    // At rest, the filter holds only zeros and silence passes it unchanged, so it need not run.
    bool atRest() const { return rest; }

    // Filters both channels in place. A filter that has been given only zeros for a tenth of a second,
    // its output all the while far below anything a file holds, is cleared on the sample it gets
    // there, wherever the blocks divide the song, and is at rest until a sound comes again.
    void process (float* left, float* right, int numSamples);

private:
    // Transposed direct form II, in doubles: at 25 Hz the poles sit so near 1 that floats would
    // bend the response and leave rounding noise at high rates. Left and right run side by side in the
    // two lanes of a register.
    using Pair = simd::Lanes<double, 2>;

    struct Section
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct State
    {
        Pair z1 { 0.0 }, z2 { 0.0 };
    };

    static constexpr int numSections = 2;

    Section sections[numSections];
    State states[numSections];
    bool rest = true;
    int quietSamples = 0;
    int restAfter = 4800;
};

} // namespace velmora::dsp
