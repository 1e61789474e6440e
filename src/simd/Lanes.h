#pragma once

// Numbers side by side in the lanes of vector registers, with the arithmetic written as for one number:
// for Doubles<4> p, 2.0 * p - 1.0 works on four at once. One lane is the plain number itself (Doubles<1>
// is double), so code written over the lane type runs on a single value unchanged. Two doubles or four
// floats fill an SSE2 register, four doubles or eight floats an AVX one; more take several registers.
//
// The lanes are the compiler's own vector types, so the same source becomes SSE2 or AVX instructions
// according to the function it is compiled into: AVX registers in a function marked VELMORA_AVX_CODE,
// pairs of SSE2 registers anywhere else. Every operation works lane by lane in the order written and
// nothing is fused, so each lane comes out exactly as the same expression on a plain number.
//
// An AVX function and an ordinary one hand wide registers over in different ways, so lanes never cross
// between the two: functions over lanes take them by reference and are always inlined
// (VELMORA_ALWAYS_INLINE), and an AVX function that uses lanes is marked VELMORA_FLATTEN too, which
// compiles everything it calls into it, as AVX code, but what is marked VELMORA_NEVER_INLINE.

#include "Features.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_FLATTEN __attribute__ ((flatten))
#define VELMORA_NEVER_INLINE __attribute__ ((noinline))
#else
#define VELMORA_FLATTEN
#define VELMORA_NEVER_INLINE
#endif

namespace velmora::simd
{

template <typename T, int n>
struct Lanes;

namespace detail
{
    template <typename T, int n>
    struct LanesOf
    {
        using type = Lanes<T, n>;
    };

    template <typename T>
    struct LanesOf<T, 1>
    {
        using type = T;
    };

    template <typename L, typename U>
    struct Rebind
    {
        using type = U;
    };

    template <typename T, int n, typename U>
    struct Rebind<Lanes<T, n>, U>
    {
        using type = Lanes<U, n>;
    };

    // Lanes first, first + 1 ... of a and b laid end to end, into out.
    template <std::size_t first, typename Register, typename Out, std::size_t... i>
    VELMORA_ALWAYS_INLINE void shuffle (const Register& a, const Register& b, Out& out, std::index_sequence<i...>)
    {
        out = __builtin_shufflevector (a, b, (first + i)...);
    }

    template <typename Register, typename Out, std::size_t... i>
    VELMORA_ALWAYS_INLINE void widen (const Register& x, Out& out, std::index_sequence<i...>)
    {
        out = Out { static_cast<double> (x[i])... };
    }
} // namespace detail

template <typename T, int n>
using LanesOf = typename detail::LanesOf<T, n>::type;

template <int n>
using Doubles = LanesOf<double, n>;

template <int n>
using Floats = LanesOf<float, n>;

// The same lanes holding another type of the same size: float and uint32_t, Floats<4> and Lanes<uint32_t, 4>.
template <typename L, typename U>
using Rebind = typename detail::Rebind<L, U>::type;

// Which lanes of n a comparison found true, for select() and any().
template <typename T, int n>
struct Mask
{
    using Integer = std::conditional_t<sizeof (T) == 8, int64_t, int32_t>;
    typedef Integer Register __attribute__ ((vector_size (n * sizeof (T))));

    Register bits;
};

template <typename T, int n>
struct Lanes
{
    static_assert (n >= 2 && (n & (n - 1)) == 0, "a power of two lanes; one lane is the plain number");
    typedef T Register __attribute__ ((vector_size (n * sizeof (T))));

    Register v;

    Lanes() = default;

    // Every lane x. Taking away zero leaves any x as it is, also -0.
    VELMORA_ALWAYS_INLINE Lanes (T x) : v (x - Register {}) {}

    VELMORA_ALWAYS_INLINE static Lanes of (const Register& r)
    {
        Lanes lanes;
        lanes.v = r;
        return lanes;
    }

    friend VELMORA_ALWAYS_INLINE Lanes operator+ (const Lanes& a, const Lanes& b) { return of (a.v + b.v); }
    friend VELMORA_ALWAYS_INLINE Lanes operator- (const Lanes& a, const Lanes& b) { return of (a.v - b.v); }
    friend VELMORA_ALWAYS_INLINE Lanes operator* (const Lanes& a, const Lanes& b) { return of (a.v * b.v); }
    friend VELMORA_ALWAYS_INLINE Lanes operator/ (const Lanes& a, const Lanes& b) { return of (a.v / b.v); }
    friend VELMORA_ALWAYS_INLINE Lanes operator<< (const Lanes& a, int bits) { return of (a.v << bits); }

    friend VELMORA_ALWAYS_INLINE Mask<T, n> operator<(const Lanes& a, const Lanes& b) { return { a.v < b.v }; }
    friend VELMORA_ALWAYS_INLINE Mask<T, n> operator> (const Lanes& a, const Lanes& b) { return { a.v > b.v }; }
    friend VELMORA_ALWAYS_INLINE Mask<T, n> operator>= (const Lanes& a, const Lanes& b) { return { a.v >= b.v }; }
};

// Each lane from a where the mask holds, else from b. Worked out bit by bit, which every instruction set
// does in a register, wherever the mask comes from.
template <typename T, int n>
VELMORA_ALWAYS_INLINE Lanes<T, n> select (const Mask<T, n>& m, const Lanes<T, n>& a, const Lanes<T, n>& b)
{
    using Bits = typename Mask<T, n>::Register;
    const Bits chosen = (m.bits & reinterpret_cast<Bits> (a.v)) | (~m.bits & reinterpret_cast<Bits> (b.v));
    return Lanes<T, n>::of (reinterpret_cast<typename Lanes<T, n>::Register> (chosen));
}

template <typename T>
VELMORA_ALWAYS_INLINE T select (bool m, T a, T b)
{
    return m ? a : b;
}

// Whether the mask holds in any lane.
template <typename T, int n>
VELMORA_ALWAYS_INLINE bool any (const Mask<T, n>& m)
{
#if VELMORA_SIMD_SSE2
    if constexpr (sizeof (m) % 16 == 0)
    {
        // Sixteen bytes at a time ORed together, then the top bits of the bytes. The OR is the floating-point
        // one: compilers make more work of an integer OR of comparisons.
        __m128d found = _mm_setzero_pd();
        for (std::size_t i = 0; i < sizeof (m); i += 16)
        {
            __m128d part;
            std::memcpy (&part, reinterpret_cast<const char*> (&m.bits) + i, sizeof part);
            found = _mm_or_pd (found, part);
        }
        return _mm_movemask_epi8 (_mm_castpd_si128 (found)) != 0;
    }
    else
#endif
    {
        bool found = false;
        for (int i = 0; i < n; ++i)
            found = found || m.bits[i] != 0;
        return found;
    }
}

VELMORA_ALWAYS_INLINE bool any (bool m) { return m; }

// As std::min and std::max, lane by lane; written so that compilers find the instructions for them.
template <typename T, int n>
VELMORA_ALWAYS_INLINE Lanes<T, n> min (const Lanes<T, n>& a, const Lanes<T, n>& b)
{
    return Lanes<T, n>::of (b.v < a.v ? b.v : a.v);
}

template <typename T, int n>
VELMORA_ALWAYS_INLINE Lanes<T, n> max (const Lanes<T, n>& a, const Lanes<T, n>& b)
{
    return Lanes<T, n>::of (a.v < b.v ? b.v : a.v);
}

template <typename T>
VELMORA_ALWAYS_INLINE T min (T a, T b)
{
    return b < a ? b : a;
}

template <typename T>
VELMORA_ALWAYS_INLINE T max (T a, T b)
{
    return a < b ? b : a;
}

// Lanes from memory and back, in the order of their addresses; no alignment needed.
template <typename L, typename T>
VELMORA_ALWAYS_INLINE L load (const T* values)
{
    static_assert (sizeof (L) % sizeof (T) == 0);
    L lanes;
    std::memcpy (&lanes, values, sizeof lanes);
    return lanes;
}

template <typename L, typename T>
VELMORA_ALWAYS_INLINE void store (const L& lanes, T* values)
{
    static_assert (sizeof (L) % sizeof (T) == 0);
    std::memcpy (values, &lanes, sizeof lanes);
}

// The same bits as another type of the same size.
template <typename To, typename From>
VELMORA_ALWAYS_INLINE To bitCast (const From& x)
{
    static_assert (sizeof (To) == sizeof (From));
    To y;
    std::memcpy (&y, &x, sizeof y);
    return y;
}

// Each lane rounded to single precision, or widened back to double.
VELMORA_ALWAYS_INLINE float toFloats (double x) { return static_cast<float> (x); }

template <int n>
VELMORA_ALWAYS_INLINE Lanes<float, n> toFloats (const Lanes<double, n>& x)
{
    return Lanes<float, n>::of (__builtin_convertvector(x.v, typename Lanes<float, n>::Register));
}

VELMORA_ALWAYS_INLINE double toDoubles (float x) { return static_cast<double> (x); }

template <int n>
VELMORA_ALWAYS_INLINE Lanes<double, n> toDoubles (const Lanes<float, n>& x)
{
    // Lane by lane, which compilers turn into one widening instruction more readily than a conversion of
    // the whole register.
    Lanes<double, n> wide;
    detail::widen (x.v, wide.v, std::make_index_sequence<n>());
    return wide;
}

// Two sets of doubles rounded to single precision side by side, low in the lower lanes.
VELMORA_ALWAYS_INLINE Lanes<float, 2> toFloats (double low, double high)
{
    using Register = Lanes<float, 2>::Register;
    return Lanes<float, 2>::of (Register { static_cast<float> (low), static_cast<float> (high) });
}

template <int n>
VELMORA_ALWAYS_INLINE Lanes<float, 2 * n> toFloats (const Lanes<double, n>& low, const Lanes<double, n>& high)
{
    Lanes<double, 2 * n> both;
    detail::shuffle<0> (low.v, high.v, both.v, std::make_index_sequence<2 * n>());
    return toFloats (both);
}

// Half of the lanes, from lane `first` on.
template <int first, typename T, int n>
VELMORA_ALWAYS_INLINE LanesOf<T, n / 2> halfFrom (const Lanes<T, n>& x)
{
    LanesOf<T, n / 2> half;
    if constexpr (n == 2)
        half = x.v[first];
    else
        detail::shuffle<first> (x.v, x.v, half.v, std::make_index_sequence<n / 2>());
    return half;
}

template <typename T, int n>
VELMORA_ALWAYS_INLINE LanesOf<T, n / 2> lowHalf (const Lanes<T, n>& x)
{
    return halfFrom<0> (x);
}

template <typename T, int n>
VELMORA_ALWAYS_INLINE LanesOf<T, n / 2> highHalf (const Lanes<T, n>& x)
{
    return halfFrom<n / 2> (x);
}

// The fewest lanes, a power of two, that hold count values.
constexpr int lanesFor (int count) { return count <= 1 ? 1 : 2 * lanesFor ((count + 1) / 2); }

} // namespace velmora::simd
