#pragma once

#include "Noise.h"
#include "Svf.h"

#include <cstdint>

namespace velmora::dsp
{

// Noise and a bank of six detuned square waves, band-limited by a high-pass and a low-pass filter.
// Open hats sit left of centre, closed hats right.
struct HatVoice
{
    struct Shape
    {
        float metal; // level of the square-wave bank, 0..1
        float highPassHz;
        float lowPassHz;
        float closedDecay; // time constants, seconds
        float openDecay;
        float attack; // seconds
        float crush; // bit-crusher on when above 0
        float width; // stereo offset
    };

    static constexpr int numShapes = 4;
    static constexpr int numSquares = 6;
    static const Shape& shape (int i);

    // Seconds after its start when a voice of this shape stops, unless a fade ends it sooner.
    static double ringSeconds (const Shape& s, bool isOpen) { return 9.0 * (isOpen ? s.openDecay : s.closedDecay); }

    bool active = false;
    bool open = false;
    double sampleRate = 48000.0;
    int32_t age = 0;
    int32_t fade = -1; // samples of fade-out left, -1 when not fading
    float velocity = 0.0f;
    float held = 0.0f;
    double squarePhases[numSquares] {}; // 0..1
    Shape sound {};
    XorShift32 noise;
    Svf highPass;
    Svf lowPass;

    // soundIndex must already be clamped into the table.
    void start (int soundIndex, bool isOpen, float newVelocity, uint32_t seed);

    // Fades out over the given number of samples; a fade already running is left alone.
    void startFade (int samples);

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);
};

} // namespace velmora::dsp
