#pragma once

// Cheaper forms of tan and tanh for the synthesis, which calls them every sample. Both are plain
// arithmetic around at most the standard exp, which is already fast, so they give the same result
// run after run without fast-math; DspTest measures how far each strays from the standard
// library over the ranges the voices use.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::dsp::fast
{

// tanh (x) within 2e-7 of the exact value everywhere: worked out in single precision, where exp is
// cheapest, for signals that end up in single precision anyway.
inline double tanh (double x)
{
    // Past 10 tanh is 1 to within 5e-9.
    const float e = std::exp (2.0f * static_cast<float> (std::min (std::max (x, -10.0), 10.0)));
    return (e - 1.0f) / (e + 1.0f);
}

// tan (x) for x in [0, 1.45], where filters tuned from 0 to 0.45 x the sample rate need it; within 1e-14
// of its value.
inline double tan (double x)
{
    // From the sine and cosine of half the angle, whose Taylor series converge fast up to 0.73.
    const double h = 0.5 * x;
    const double h2 = h * h;

    double s = -1.0 / 1307674368000.0;
    s = s * h2 + 1.0 / 6227020800.0;
    s = s * h2 - 1.0 / 39916800.0;
    s = s * h2 + 1.0 / 362880.0;
    s = s * h2 - 1.0 / 5040.0;
    s = s * h2 + 1.0 / 120.0;
    s = s * h2 - 1.0 / 6.0;
    s = (s * h2 + 1.0) * h;

    double c = 1.0 / 87178291200.0;
    c = c * h2 - 1.0 / 479001600.0;
    c = c * h2 + 1.0 / 3628800.0;
    c = c * h2 - 1.0 / 40320.0;
    c = c * h2 + 1.0 / 720.0;
    c = c * h2 - 1.0 / 24.0;
    c = c * h2 + 0.5;
    c = 1.0 - c * h2;

    return 2.0 * s * c / ((c - s) * (c + s));
}

// A falling exponential e^x(n) of a voice's age n, where x grows by the same amount every sample.
// It is worked out afresh at every age that is a multiple of 16 and wherever the ages do not follow
// on, and carried on by one constant factor in between: the error stays within a few parts in 1e15,
// and where the exact values fall depends only on the age, never on how the blocks were cut.
class Fall final
{
public:
    // The next value is worked out afresh.
    void restart() { age = -1; }

    // exponent() gives x(n), and is called only where the value is worked out afresh; step is e to the
    // power of x's change per sample.
    template <typename Exponent>
    double at (int32_t n, Exponent&& exponent, double step)
    {
        value = (age == n - 1 && n % exactSpacing != 0) ? value * step : std::exp (exponent());
        age = n;
        return value;
    }

private:
    static constexpr int32_t exactSpacing = 16;
    double value = 0.0;
    int32_t age = -1;
};

} // namespace velmora::dsp::fast
