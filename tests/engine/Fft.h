#pragma once

// A plain radix-2 FFT for the tests' analysers, its twiddles worked out afresh for every bin rather than
// by repeated multiplication, so that long transforms keep their accuracy.

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace velmora::testing
{
// Transforms x (its size a power of two) in place.
inline void fftInPlace (std::vector<std::complex<double>>& x)
{
    constexpr double pi = 3.14159265358979323846;
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * pi / static_cast<double> (length);
        for (size_t k = 0; k < length / 2; ++k)
        {
            const std::complex<double> w (std::cos (angle * static_cast<double> (k)),
                                          std::sin (angle * static_cast<double> (k)));
            for (size_t i = k; i < n; i += length)
            {
                const auto a = x[i];
                const auto b = x[i + length / 2] * w;
                x[i] = a + b;
                x[i + length / 2] = a - b;
            }
        }
    }
}

} // namespace velmora::testing
