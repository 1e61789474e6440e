#pragma once

#include "Noise.h"

#include <cstdint>

namespace velmora::dsp
{

// A pitch-swept sine with a noise click, a low-passed noise thump, tanh drive and an optional
// bit-crusher. Mono: it adds the same signal to both channels.
struct KickVoice
{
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

    // Seconds after its start when a voice of this shape stops, unless a fade ends it sooner.
    static double ringSeconds (const Shape& s) { return 9.5 * s.ampDecay; }

    bool active = false;
    double sampleRate = 48000.0;
    double phase = 0.0; // radians
    int32_t age = 0;
    int32_t fade = -1; // samples of fade-out left, -1 when not fading
    float velocity = 0.0f;
    float held = 0.0f;
    float smoothedNoise = 0.0f;
    Shape sound {};
    XorShift32 noise;

    // soundIndex must already be clamped into the table.
    void start (int soundIndex, float newVelocity, uint32_t seed);

    // Fades out over the given number of samples; a fade already running is left alone.
    void startFade (int samples);

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);
};

} // namespace velmora::dsp
