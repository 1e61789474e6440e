#pragma once

// What a stretch of sound spends below hearing: its mean, and its energy below 20 Hz against its whole
// energy, as a mastering engineer's analyser shows them.

#include "engine/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace velmora::testing
{
struct LowEnd
{
    double meanDbfs; // of the samples, against full scale
    double below20HzDb; // the energy below 20 Hz, in dB against the whole energy
};

// The stretch is windowed (Hann) so that the chords' own frequencies, far above, leak nothing into the
// lowest bins.
inline LowEnd lowEndOf (const float* x, size_t n, double sampleRate)
{
    constexpr double pi = 3.14159265358979323846;

    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i];
    const double mean = std::abs (sum / static_cast<double> (n));

    size_t size = 1;
    while (size < n)
        size <<= 1;
    std::vector<std::complex<double>> spectrum (size);
    for (size_t i = 0; i < n; ++i)
        spectrum[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (n)));
    fftInPlace (spectrum);

    double low = 0.0, all = 0.0;
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const double power = std::norm (spectrum[k]);
        all += power;
        if (static_cast<double> (k) * sampleRate / static_cast<double> (size) < 20.0)
            low += power;
    }

    return { 20.0 * std::log10 (std::max (mean, 1e-30)), 10.0 * std::log10 (std::max (low, 1e-300) / all) };
}
} // namespace velmora::testing
