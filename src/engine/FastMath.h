#pragma once

// Cheaper forms of tan, tanh and sin for the synthesis, which calls them every sample. All are plain
// arithmetic around at most the standard exp, which is already fast, so they give the same result
// run after run without fast-math; DspTest measures how far each strays from the standard
// library over the ranges the voices use.

#include "simd/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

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

namespace tanhParts
{
    // Past 10 tanh is 1 to within 5e-9.
    constexpr float limit = 10.0f;

    // e^2x is 2^y for y = x times this.
    constexpr float twoLog2e = 2.88539008177792681472f;

    // Adding 1.5 x 2^23 and taking it away rounds to the nearest whole number; the sum's bits, less this
    // constant's, are that number.
    constexpr float roundingShift = 12582912.0f;
    constexpr int32_t roundingShiftBits = 0x4B400000;

    // 2^f for f in [-0.5, 0.5]: its Taylor series up to the seventh power, (ln 2)^n / n!.
    constexpr float c1 = 0.693147180559945309f, c2 = 0.240226506959100712f, c3 = 0.0555041086648215800f,
                    c4 = 0.00961812910762847717f, c5 = 0.00133335581464284434f, c6 = 0.000154035303933816099f,
                    c7 = 0.0000152527338040598403f;
} // namespace tanhParts

// tanh (x) in single precision from plain arithmetic alone: e^2x from a polynomial of 2^f and the power
// of two put straight into a float's exponent. For a float or for floats side by side in lanes, which
// then agree with the single one to the bit. DspTest measures the error.
template <typename F>
VELMORA_ALWAYS_INLINE F tanhFloat (const F& x)
{
    static_assert (std::is_same_v<simd::Rebind<F, float>, F>, "single precision");
    using namespace tanhParts;
    using Bits = simd::Rebind<F, uint32_t>;
    const F y = simd::min (simd::max (x, F (-limit)), F (limit)) * twoLog2e;
    const F shifted = y + roundingShift;
    const F f = y - (shifted - roundingShift);

    F p = c7;
    p = p * f + c6;
    p = p * f + c5;
    p = p * f + c4;
    p = p * f + c3;
    p = p * f + c2;
    p = p * f + c1;
    p = p * f + 1.0f;

    const auto exponent = simd::bitCast<Bits> (shifted) - static_cast<uint32_t> (roundingShiftBits) + 127u;
    const F e = p * simd::bitCast<F> (exponent << 23);
    return (e - 1.0f) / (e + 1.0f);
}

// tan (x) for x in [0, 1.45], where filters tuned from 0 to 0.45 x the sample rate need it; within 1e-14
// of its value. From the sine and cosine of half the angle, whose Taylor series converge fast up to
// 0.73. For a double or for doubles side by side in lanes, which then agree with the single one to the bit.
template <typename D>
VELMORA_ALWAYS_INLINE D tan (const D& x)
{
    static_assert (std::is_same_v<simd::Rebind<D, double>, D>, "double precision");
    const D h = 0.5 * x;
    const D h2 = h * h;

    D s = -1.0 / 1307674368000.0;
    s = s * h2 + 1.0 / 6227020800.0;
    s = s * h2 - 1.0 / 39916800.0;
    s = s * h2 + 1.0 / 362880.0;
    s = s * h2 - 1.0 / 5040.0;
    s = s * h2 + 1.0 / 120.0;
    s = s * h2 - 1.0 / 6.0;
    s = (s * h2 + 1.0) * h;

    D c = 1.0 / 87178291200.0;
    c = c * h2 - 1.0 / 479001600.0;
    c = c * h2 + 1.0 / 3628800.0;
    c = c * h2 - 1.0 / 40320.0;
    c = c * h2 + 1.0 / 720.0;
    c = c * h2 - 1.0 / 24.0;
    c = c * h2 + 0.5;
    c = 1.0 - c * h2;

    return 2.0 * s * c / ((c - s) * (c + s));
}

// sin (x) for x in [0, 2 pi], as an oscillator's phase runs: folded into [-pi/2, pi/2], where its Taylor
// series to the 13th power is within 1e-9; DspTest measures the error.
inline double sin (double x)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double halfPi = 0.5 * pi;

    if (x > pi)
        x -= 2.0 * pi;
    if (x > halfPi)
        x = pi - x;
    else if (x < -halfPi)
        x = -pi - x;

    const double x2 = x * x;
    double s = 1.0 / 6227020800.0;
    s = s * x2 - 1.0 / 39916800.0;
    s = s * x2 + 1.0 / 362880.0;
    s = s * x2 - 1.0 / 5040.0;
    s = s * x2 + 1.0 / 120.0;
    s = s * x2 - 1.0 / 6.0;
    return (s * x2 + 1.0) * x;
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

    bool operator== (const Fall& other) const { return value == other.value && age == other.age; }

private:
    static constexpr int32_t exactSpacing = 16;
    double value = 0.0;
    int32_t age = -1;
};

} // namespace velmora::dsp::fast
