#pragma once

#include "FastMath.h"
#include "Noise.h"
#include "Svf.h"
#include "Voice.h"

#include <cstdint>

namespace velmora::dsp
{

// Hand-clap bursts of band-passed stereo noise and a decaying tail, with an optional sine body.
class ClapVoice final : public Voice
{
public:
    struct Shape
    {
        int32_t bursts; // hand-clap bursts, the last one is the tail
        float spacing; // seconds between bursts
        float decay; // time constant of the tail, seconds
        float filterHz; // band-pass centre
        float filterQ;
        float spread; // 0: both channels hear the same noise, 1: independent noise
        float tone; // level of the sine body
        float toneHz;
    };

    static constexpr int numShapes = 4;
    static const Shape& shape (int i);

    ClapVoice() { prepare (sampleRate()); }

    // Also works out, for every shape, the level of its noise at the rate.
    void prepare (double newSampleRate);

    // Seconds after its start when the last burst gives way to the tail; from then on a voice only dies away.
    static double tailStart (const Shape& s);

    // Seconds after its start when a voice stops, its tail about 78 dB down by then.
    static double ringSeconds (const Shape& s);

    // A sound index out of range is clamped into the table.
    void start (int soundIndex, float newVelocity, uint32_t seed);

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);

    const Shape& getShape() const { return sound; }

private:
    // What changes from sample to sample; render() works on a copy of it.
    struct Running
    {
        double tonePhase = 0.0; // radians, never wrapped
        XorShift32 noiseLeft;
        XorShift32 noiseRight;
        Svf filterLeft;
        Svf filterRight;
        fast::Fall burstFall, tailFall; // the exponentials of the current burst and of the tail
        int32_t burstFollowed = -1; // the burst burstFall follows
    };

    // What the band-passed noise is scaled by at the rate, left and right: noiseGain() and the band-pass's
    // filteredNoiseTrim().
    struct NoiseLevel
    {
        float left = 1.0f, right = 1.0f;
    };

    NoiseLevel noiseLevels[numShapes] {}; // per shape
    Shape sound {};
    NoiseLevel noiseLevel; // the sound's
    Running running;
};

} // namespace velmora::dsp
