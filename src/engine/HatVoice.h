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
        fast::Fall fall;
        double squarePhases[numSquares] {}; // 0..1
        XorShift32 noise;
        Svf highPass;
        Svf lowPass;
    };

    Shape sound {};
    bool open = false;
    Running running;
};

} // namespace velmora::dsp
