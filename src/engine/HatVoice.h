#pragma once

#include "FastMath.h"
#include "Noise.h"
#include "Svf.h"
#include "Voice.h"

#include <cstdint>

namespace velmora::dsp
{

// Noise and a bank of six detuned square waves, band-limited by a high-pass and a low-pass filter.
// Open hats sit left of centre, closed hats right.
class HatVoice final : public Voice
{
public:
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

    // The slope of every fade: a fade of this length goes from full level to nothing.
    static constexpr double fadeSeconds = 0.003;

    // The crusher holds each value for as long as this many samples last at 48 kHz.
    static constexpr int crushHoldSamples = 3;

    HatVoice() { prepare (sampleRate()); }

    // Also works out what the rate makes of the constants the hats were voiced with at 48 kHz.
    void prepare (double newSampleRate);

    // Seconds after its start when a voice of this shape stops, unless a fade ends it sooner.
    static double ringSeconds (const Shape& s, bool isOpen) { return 9.0 * (isOpen ? s.openDecay : s.closedDecay); }

    // A sound index out of range is clamped into the table.
    void start (int soundIndex, bool isOpen, float newVelocity, uint32_t seed);

    using Voice::startFade;

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);

    const Shape& getShape() const { return sound; }
    bool isOpen() const { return open; }

private:
    // What changes from sample to sample; render() works on a copy of it.
    struct Running
    {
        float held = 0.0f; // the crusher's value
        int32_t nextHold = 0; // the age at which it takes the next
        fast::Fall fall;
        double squarePhases[numSquares] {}; // 0..1
        XorShift32 noise;
        Svf highPass;
        Svf lowPass;
    };

    // At the rate: per shape, what its noise is scaled by, noiseGain() and the filteredNoiseTrim() of its
    // filters; and the crusher's hold, in samples.
    float noiseLevels[numShapes] {};
    double crushHold = crushHoldSamples;

    Shape sound {};
    bool open = false;
    float noiseLevel = 1.0f; // the sound's
    Running running;
};

} // namespace velmora::dsp
