#pragma once

#include <cstdint>

namespace velmora::dsp
{

// The pump of house music: what plays over the kick ducks under every kick hit and swells back
// before the next beat, as a compressor keyed by the kick makes it. It listens to the kick's notes,
// not to its sound, so it keeps time as well when another instrument plays them.
//
// Its gain, in decibels, falls within the attack to the full depth, from wherever the last kick left
// it, then comes back along (1 - u)^2 as u runs from 0 to 1 over the release: quick at first, then
// landing softly, and at unity three quarters of a beat after the kick, whatever the tempo.
class Pump final
{
public:
    static constexpr float fullDepthDb = 12.0f; // at an amount of 1
    static constexpr double attackSeconds = 0.004;
    static constexpr double recoveredBeats = 0.75; // from the kick until the gain is back at unity

    void prepare (double sampleRate);

    // No kick heard yet: the gain stays at unity.
    void reset();

    // Samples from a kick until its gain is back at unity.
    static double duckSamples (double samplesPerBeat, double sampleRate);

    // Follows the kicks that start on the given samples of a block of numSamples (in order, each below
    // numSamples) at samplesPerBeat. With gain, it also writes the block's gains there, the amount
    // (0..1 of the full depth) gliding from fromAmount on the first sample to toAmount on the last, as
    // the mix's levels glide; without, the gain stays at unity but the pump keeps time.
    void process (float* gain, int numSamples, const int32_t* kicks, int numKicks, double samplesPerBeat,
                  float fromAmount, float toAmount);

    // Multiplies x by the gains process() wrote, in place.
    static void apply (const float* gain, float* x, int numSamples)
    {
        for (int j = 0; j < numSamples; ++j)
            x[j] *= gain[j];
    }

private:
    // How far down the gain is at the current sample, 0 (unity) to 1 (the full depth), as the last kick
    // has it.
    float reduction() const;

    // A kick on the next sample.
    void startKick (double samplesPerBeat);

    double sampleRate = 48000.0;
    int64_t age = 0; // samples since the last kick
    bool ducking = false; // a kick was heard since the reset
    float startReduction = 0.0f; // where the last kick found the gain
    int attackSamples = 1;
    float perReleaseSample = 1.0f;
    int64_t releaseEnd = 0; // the age from which the gain is back at unity
};

} // namespace velmora::dsp
