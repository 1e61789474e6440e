#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::dsp
{

// The sounds were voiced at 48 kHz. What they do once a sample is given for that rate and carried over
// to the rate they play at, so that a song sounds the same at every rate; at 48 kHz each conversion
// gives back exactly the constant it was handed.
inline constexpr double voicedRate = 48000.0;

// A factor applied once a sample at the voiced rate, for the same change per second at sampleRate: the
// pole of a one-pole filter, the step of a decay.
inline double perSampleAt (double factor, double sampleRate) { return std::pow (factor, voicedRate / sampleRate); }

// White noise of a fixed variance per sample spreads its power over half the rate, so the filters after it
// would pass less of it the faster the rate. Scaled by this, its power per hertz is what it is at the
// voiced rate.
inline float noiseGain (double sampleRate) { return static_cast<float> (std::sqrt (sampleRate / voicedRate)); }

// Filters tuned to the same frequencies still pass a little more or less of that noise at one rate than at
// another: their tuning bends each response the more, the nearer the rate's Nyquist frequency lies. Given
// powerGain (f, rate), the share of the power at f that filters pass at a rate, this is the gain that
// brings what they pass at sampleRate, in the band both rates hold below the filters' highest tuning, to
// what they pass at the voiced rate.
template <typename PowerGain>
float filteredNoiseTrim (double sampleRate, PowerGain&& powerGain)
{
    constexpr int steps = 64;
    const double top = 0.45 * std::min (sampleRate, voicedRate);
    double here = 0.0;
    double voiced = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double f = (i + 0.5) * top / steps;
        here += powerGain (f, sampleRate);
        voiced += powerGain (f, voicedRate);
    }
    return static_cast<float> (std::sqrt (voiced / here));
}

// A bit-crusher's sample-and-hold, which takes a new value every so many samples at the voiced rate: at
// any rate it takes one on the first sample at or past each of those ticks, measured from the voice's start.
// Returns the age of the next sample that takes one, after one taken at `age`.
inline int32_t nextHoldAge (int32_t age, double holdSamples)
{
    const double tick = (std::floor (age / holdSamples) + 1.0) * holdSamples;
    return std::max (age + 1, static_cast<int32_t> (std::ceil (tick)));
}

// The length of such a hold in samples at sampleRate.
inline double holdAt (int samplesAtVoicedRate, double sampleRate)
{
    return samplesAtVoicedRate * (sampleRate / voicedRate);
}

} // namespace velmora::dsp
