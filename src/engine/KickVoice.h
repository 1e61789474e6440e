#pragma once

#include "FastMath.h"
#include "Noise.h"
#include "Voice.h"

#include <cstdint>

namespace velmora::dsp
{

// A pitch-swept sine with a noise click, a low-passed noise thump, tanh drive and an optional
// bit-crusher. Mono: it adds the same signal to both channels.
class KickVoice final : public Voice
{
public:
    struct Shape
    {
        float startHz; // pitch at the start
        float endHz; // pitch the sweep falls to
        float pitchDecay; // time constant of the sweep, seconds
        float ampDecay; // time constant of the body, seconds
        float click; // level of the noise click
        float drive; // saturation amount
        float thump; // level of the low-passed noise body
        float crush; // bit-crusher on when above 0
    };

    static constexpr int numShapes = 8;
    static const Shape& shape (int i);

    // The slope of every fade: a fade of this length goes from full level to nothing.
    static constexpr double fadeSeconds = 0.004;

    // The crusher holds each value for as long as this many samples last at 48 kHz.
    static constexpr int crushHoldSamples = 4;

    // Seconds after its start when a voice of this shape stops, unless a fade ends it sooner.
    static double ringSeconds (const Shape& s) { return 9.5 * s.ampDecay; }

    KickVoice() { prepare (sampleRate()); }

    // Also works out what the rate makes of the constants the kick was voiced with at 48 kHz.
    void prepare (double newSampleRate);

    // A sound index out of range is clamped into the table.
    void start (int soundIndex, float newVelocity, uint32_t seed);

    using Voice::startFade;

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);

    const Shape& getShape() const { return sound; }

private:
    // What changes from sample to sample; render() works on a copy of it.
    struct Running
    {
        double phase = 0.0; // radians
        float held = 0.0f; // the crusher's value
        int32_t nextHold = 0; // the age at which it takes the next
        float smoothedNoise = 0.0f;
        fast::Fall pitchFall, bodyFall, clickFall, thumpFall;
        XorShift32 noise;
    };

    // What the rate makes of the constants the kick was voiced with at 48 kHz.
    struct AtRate
    {
        float noiseLevel; // noiseGain()
        float smoothing; // the thump's one-pole coefficient
        double crushHold; // samples
    };

    AtRate atRate {};

    Shape sound {};
    Running running;
};

} // namespace velmora::dsp
