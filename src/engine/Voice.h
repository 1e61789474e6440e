#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::dsp
{

// The first age n, in samples since a voice's start, at which n / sampleRate passes a time, as passes()
// says: comparing ages against it decides as comparing the times would, without a division per sample.
template <typename Passes>
int32_t firstAge (double seconds, double sampleRate, Passes passes)
{
    auto n = static_cast<int32_t> (std::max (std::floor (seconds * sampleRate), 0.0));
    while (n > 0 && passes ((n - 1) / sampleRate, seconds))
        --n;
    while (! passes (n / sampleRate, seconds))
        ++n;
    return n;
}

inline int32_t firstAgePast (double seconds, double sampleRate)
{
    return firstAge (seconds, sampleRate, [] (double t, double limit) { return t > limit; });
}

inline int32_t firstAgeReaching (double seconds, double sampleRate)
{
    return firstAge (seconds, sampleRate, [] (double t, double limit) { return t >= limit; });
}

// What every voice has: whether it sounds, how long since its start, how hard it was struck and,
// for the voices that can be cut short, a linear fade-out. The voices render with these in locals
// and hand them back through keep() at the end of each block.
class Voice
{
public:
    // A kind of voice that renders its sounding voices together says so and has a renderTogether().
    static constexpr bool rendersTogether = false;

    void prepare (double newSampleRate) { rate = newSampleRate; }

    // Silent at once, without a fade.
    void stop() { playing = false; }

    bool isActive() const { return playing; }
    int32_t getAge() const { return samplesPlayed; } // samples since the start
    float getVelocity() const { return strikeVelocity; }
    int32_t getFade() const { return fadeRemaining; } // samples of fade-out left, -1 when not fading

protected:
    Voice() = default;

    double sampleRate() const { return rate; }

    void begin (float newVelocity)
    {
        playing = true;
        samplesPlayed = 0;
        fadeRemaining = -1;
        strikeVelocity = newVelocity;
    }

    // Fades out over the given number of samples; a fade already running is left alone.
    void startFade (int samples)
    {
        if (fadeRemaining < 0)
            fadeRemaining = samples;
    }

    // Counts a running fade down by one sample and returns the gain of that sample: 1 without a fade, the
    // share of fadeLength still left while one runs, and 0 once it has run out and the voice ends here.
    static double stepFade (int32_t& fadeLeft, double fadeLength)
    {
        if (fadeLeft < 0)
            return 1.0;

        const int32_t left = fadeLeft--;
        return left <= 1 ? 0.0 : left / fadeLength;
    }

    void keep (int32_t newAge, int32_t newFade, bool ended)
    {
        samplesPlayed = newAge;
        fadeRemaining = newFade;
        playing = ! ended;
    }

private:
    bool playing = false;
    double rate = 48000.0;
    int32_t samplesPlayed = 0;
    int32_t fadeRemaining = -1;
    float strikeVelocity = 0.0f;
};

} // namespace velmora::dsp
