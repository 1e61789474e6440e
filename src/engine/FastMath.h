#pragma once

// Cheaper forms of tan, tanh and sin for the synthesis, which calls them every sample. All are plain
// arithmetic around at most the standard exp, which is already fast, so they give the same result
// run after run without fast-math; DspTest measures how far each strays from the standard
// library over the ranges the voices use.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_ENGINE_SSE2 1
#else
#define VELMORA_ENGINE_SSE2 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define VELMORA_ALWAYS_INLINE inline
#endif

// Where the compiler can build AVX code into a baseline binary, the widest loops also come in an AVX
// form, used when the processor has it; both do every lane's arithmetic alike. Only AVX, not FMA: a
// fused multiply-add would round differently.
#if VELMORA_ENGINE_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELMORA_ENGINE_AVX 1
#define VELMORA_AVX_CODE __attribute__ ((target ("avx")))
#else
#define VELMORA_ENGINE_AVX 0
#endif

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
// of two put straight into a float's exponent. tanh4() does the very same operations four at a time, so
// the two agree to the bit. DspTest measures the error.
inline float tanhFloat (float x)
{
    using namespace tanhParts;
    const float y = std::min (std::max (x, -limit), limit) * twoLog2e;
    const float shifted = y + roundingShift;
    const float f = y - (shifted - roundingShift);

    float p = c7;
    p = p * f + c6;
    p = p * f + c5;
    p = p * f + c4;
    p = p * f + c3;
    p = p * f + c2;
    p = p * f + c1;
    p = p * f + 1.0f;

    int32_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    const int32_t scaleBits = static_cast<int32_t> (static_cast<uint32_t> (bits - roundingShiftBits + 127) << 23);
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    const float e = p * scale;
    return (e - 1.0f) / (e + 1.0f);
}

#if VELMORA_ENGINE_SSE2
// Always inlined, also into the AVX code, where the compiler would otherwise call it.
VELMORA_ALWAYS_INLINE __m128 tanh4 (__m128 x)
{
    using namespace tanhParts;
    const __m128 y =
        _mm_mul_ps (_mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-limit)), _mm_set1_ps (limit)), _mm_set1_ps (twoLog2e));
    const __m128 shifted = _mm_add_ps (y, _mm_set1_ps (roundingShift));
    const __m128 f = _mm_sub_ps (y, _mm_sub_ps (shifted, _mm_set1_ps (roundingShift)));

    __m128 p = _mm_set1_ps (c7);
    for (float c : { c6, c5, c4, c3, c2, c1, 1.0f })
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (c));

    const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_set1_epi32 (roundingShiftBits));
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));

    const __m128 e = _mm_mul_ps (p, scale);
    const __m128 one = _mm_set1_ps (1.0f);
    return _mm_div_ps (_mm_sub_ps (e, one), _mm_add_ps (e, one));
}
#endif

// tan (x) for x in [0, 1.45], where filters tuned from 0 to 0.45 x the sample rate need it; within 1e-14
// of its value. From the sine and cosine of half the angle, whose Taylor series converge fast up to
// 0.73. Written once for any type with the arithmetic operators, so that the vector form does the very same
// operations two at a time.
template <typename T, typename Constant>
inline T tanOf (T x, Constant constant)
{
    const T h = constant (0.5) * x;
    const T h2 = h * h;

    T s = constant (-1.0 / 1307674368000.0);
    s = s * h2 + constant (1.0 / 6227020800.0);
    s = s * h2 - constant (1.0 / 39916800.0);
    s = s * h2 + constant (1.0 / 362880.0);
    s = s * h2 - constant (1.0 / 5040.0);
    s = s * h2 + constant (1.0 / 120.0);
    s = s * h2 - constant (1.0 / 6.0);
    s = (s * h2 + constant (1.0)) * h;

    T c = constant (1.0 / 87178291200.0);
    c = c * h2 - constant (1.0 / 479001600.0);
    c = c * h2 + constant (1.0 / 3628800.0);
    c = c * h2 - constant (1.0 / 40320.0);
    c = c * h2 + constant (1.0 / 720.0);
    c = c * h2 - constant (1.0 / 24.0);
    c = c * h2 + constant (0.5);
    c = constant (1.0) - c * h2;

    return constant (2.0) * s * c / ((c - s) * (c + s));
}

inline double tan (double x)
{
    return tanOf (x, [] (double v) { return v; });
}

#if VELMORA_ENGINE_SSE2
// Doubles two to a register in n registers, with just the arithmetic tanOf() needs. Each operation runs
// over all the registers before the next begins, so their chains interleave in the CPU.
template <int n>
struct Doubles
{
    __m128d v[n];

    template <typename Operation>
    friend Doubles apply (Doubles a, Doubles b, Operation op)
    {
        for (int i = 0; i < n; ++i)
            a.v[i] = op (a.v[i], b.v[i]);
        return a;
    }
    friend Doubles operator+ (Doubles a, Doubles b)
    {
        return apply (a, b, [] (__m128d x, __m128d y) { return _mm_add_pd (x, y); });
    }
    friend Doubles operator- (Doubles a, Doubles b)
    {
        return apply (a, b, [] (__m128d x, __m128d y) { return _mm_sub_pd (x, y); });
    }
    friend Doubles operator* (Doubles a, Doubles b)
    {
        return apply (a, b, [] (__m128d x, __m128d y) { return _mm_mul_pd (x, y); });
    }
    friend Doubles operator/ (Doubles a, Doubles b)
    {
        return apply (a, b, [] (__m128d x, __m128d y) { return _mm_div_pd (x, y); });
    }

    static Doubles all (double x)
    {
        Doubles d;
        for (auto& r : d.v)
            r = _mm_set1_pd (x);
        return d;
    }
};

template <int n>
inline Doubles<n> tan (Doubles<n> x)
{
    return tanOf (x, [] (double v) { return Doubles<n>::all (v); });
}
#endif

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
