#pragma once

// Pixels as the club scene blends them: native 0xAARRGGBB words, each channel widened to a 16-bit
// lane, lane k holding bits 8k..8k+7 of its pixel (so alpha is every pixel's last lane). A weight
// runs from 0 to 256 and is the same in all four lanes of a pixel, so that a channel times a weight
// stays below 2^16. Every blend keeps the lanes it stores within 0..255 (weighted means, and
// premultiplied colours laid over), which is what lets the forms below agree to the bit.
//
// A group of pixels comes in three forms with one interface, so that one kernel written over it
// serves all three:
//   ScalarPixelLanes  one pixel: the reference, and what a row has left over;
//   Sse2PixelLanes    four pixels in two SSE2 registers of eight lanes;
//   Avx2PixelLanes    eight pixels in two AVX2 registers of sixteen lanes (in VELMORA_AVX2_CODE only).
// The interface: `count` (pixels in a group); load, store and colour (one pixel in every pixel)
// for pixels; splat (one weight for every pixel), mask (a byte a pixel), fading (see below) and
// alpha() (each pixel's alpha) for weights; pixels + pixels, pixels * weights, pixels >> bits,
// pixels | pixels, isClear(), and + - * >> on weights. runRow runs a kernel in the widest form the
// processor allows.

#include "simd/Features.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velmora::simd
{

// One pixel, its lanes two to a word: lanes 0 and 2 (blue and red) in `rb`, 1 and 3 (green and
// alpha) in `ag`, so that one multiplication weighs two channels. Its weights are plain numbers.
struct ScalarPixelLanes
{
    static constexpr int count = 1;
    std::uint32_t rb, ag;

    static ScalarPixelLanes colour (std::uint32_t pixel) { return { pixel & 0x00ff00ffu, (pixel >> 8) & 0x00ff00ffu }; }
    static ScalarPixelLanes load (const std::uint32_t* pixel) { return colour (*pixel); }
    void store (std::uint32_t* pixel) const { *pixel = (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8); }

    static std::uint32_t splat (std::uint32_t weight) { return weight; }
    static std::uint32_t mask (const std::uint8_t* level) { return *level; }

    // The weights cover * (1 - t) of the group's pixels, t clamped to 0..1, starting at `t` and
    // moving on by `step` a pixel. The vector forms move t on once per four pixels, by four steps.
    static std::uint32_t fading (float& t, float step, float cover)
    {
        const auto weight = (std::uint32_t) (cover * (1.0f - std::clamp (t, 0.0f, 1.0f)));
        t += step;
        return weight;
    }

    std::uint32_t alpha() const { return ag >> 16; }
    bool isClear() const { return (rb | ag) == 0; }

    ScalarPixelLanes operator+ (ScalarPixelLanes b) const { return { rb + b.rb, ag + b.ag }; }
    ScalarPixelLanes operator| (ScalarPixelLanes b) const { return { rb | b.rb, ag | b.ag }; }
    ScalarPixelLanes operator* (std::uint32_t weight) const { return { rb * weight, ag * weight }; }
    ScalarPixelLanes operator>> (int bits) const
    {
        const auto lanes = (0xffffu >> bits) * 0x00010001u;
        return { (rb >> bits) & lanes, (ag >> bits) & lanes };
    }
};

namespace detail
{
    // A group held in two registers: `lo` and `hi` each hold the lanes of half its pixels, in the
    // order in which the register type unpacks them. Halves are made where they are stored, never
    // copied from a local: the compiler tidies this code before inlining it into AVX2 code, and a
    // copy of a 32-byte value tidied without AVX2 goes through memory a piece at a time.
    template <typename Half>
    struct PixelPair
    {
        static constexpr int count = 2 * Half::pixels;
        Half lo, hi;

        VELMORA_ALWAYS_INLINE static PixelPair splat (std::uint16_t value)
        {
            return { Half::splat (value), Half::splat (value) };
        }
        VELMORA_ALWAYS_INLINE static PixelPair colour (std::uint32_t pixel)
        {
            return { Half::colour (pixel), Half::colour (pixel) };
        }
        VELMORA_ALWAYS_INLINE static PixelPair load (const std::uint32_t* pixels)
        {
            PixelPair p;
            Half::load (pixels, p.lo, p.hi);
            return p;
        }
        VELMORA_ALWAYS_INLINE void store (std::uint32_t* pixels) const { Half::store (pixels, lo, hi); }
        VELMORA_ALWAYS_INLINE static PixelPair mask (const std::uint8_t* levels)
        {
            PixelPair p;
            Half::mask (levels, p.lo, p.hi);
            return p;
        }
        VELMORA_ALWAYS_INLINE static PixelPair fading (float& t, float step, float cover)
        {
            PixelPair p;
            Half::fading (t, step, cover, p.lo, p.hi);
            return p;
        }

        VELMORA_ALWAYS_INLINE PixelPair alpha() const { return { lo.alpha(), hi.alpha() }; }
        VELMORA_ALWAYS_INLINE bool isClear() const { return (lo | hi).isZero(); }

        VELMORA_ALWAYS_INLINE PixelPair operator+ (PixelPair b) const { return { lo + b.lo, hi + b.hi }; }
        VELMORA_ALWAYS_INLINE PixelPair operator- (PixelPair b) const { return { lo - b.lo, hi - b.hi }; }
        VELMORA_ALWAYS_INLINE PixelPair operator* (PixelPair b) const { return { lo * b.lo, hi * b.hi }; }
        VELMORA_ALWAYS_INLINE PixelPair operator| (PixelPair b) const { return { lo | b.lo, hi | b.hi }; }
        VELMORA_ALWAYS_INLINE PixelPair operator>> (int bits) const { return { lo >> bits, hi >> bits }; }
    };

#if VELMORA_SIMD_SSE2
    // Eight 16-bit lanes: two pixels.
    struct Sse2Lanes
    {
        static constexpr int pixels = 2;
        __m128i v;

        VELMORA_ALWAYS_INLINE static Sse2Lanes splat (std::uint16_t value)
        {
            return { _mm_set1_epi16 ((short) value) };
        }
        VELMORA_ALWAYS_INLINE static Sse2Lanes colour (std::uint32_t pixel)
        {
            return { _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) pixel), _mm_setzero_si128()) };
        }

        // Four pixels: 0 and 1 in `lo`, 2 and 3 in `hi`.
        VELMORA_ALWAYS_INLINE static void load (const std::uint32_t* p, Sse2Lanes& lo, Sse2Lanes& hi)
        {
            const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
            lo = { _mm_unpacklo_epi8 (d, _mm_setzero_si128()) };
            hi = { _mm_unpackhi_epi8 (d, _mm_setzero_si128()) };
        }
        VELMORA_ALWAYS_INLINE static void store (std::uint32_t* p, Sse2Lanes lo, Sse2Lanes hi)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (lo.v, hi.v));
        }

        // Four values in lanes 0..3 of `w`, each over the four lanes of its pixel.
        VELMORA_ALWAYS_INLINE static void spread (__m128i w, Sse2Lanes& lo, Sse2Lanes& hi)
        {
            const auto pairs = _mm_unpacklo_epi16 (w, w);
            lo = { _mm_unpacklo_epi32 (pairs, pairs) };
            hi = { _mm_unpackhi_epi32 (pairs, pairs) };
        }
        VELMORA_ALWAYS_INLINE static void mask (const std::uint8_t* levels, Sse2Lanes& lo, Sse2Lanes& hi)
        {
            std::int32_t four;
            std::memcpy (&four, levels, sizeof (four));
            spread (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (four), _mm_setzero_si128()), lo, hi);
        }
        VELMORA_ALWAYS_INLINE static void fading (float& t, float step, float cover, Sse2Lanes& lo, Sse2Lanes& hi)
        {
            const auto one = _mm_set1_ps (1.0f);
            const auto at = _mm_add_ps (_mm_set1_ps (t), _mm_set_ps (3.0f * step, 2.0f * step, step, 0.0f));
            t += 4.0f * step;
            const auto fraction = _mm_min_ps (_mm_max_ps (at, _mm_setzero_ps()), one);
            const auto weights = _mm_cvttps_epi32 (_mm_mul_ps (_mm_set1_ps (cover), _mm_sub_ps (one, fraction)));
            spread (_mm_packs_epi32 (weights, weights), lo, hi);
        }

        VELMORA_ALWAYS_INLINE Sse2Lanes alpha() const
        {
            return { _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, 0xff), 0xff) };
        }
        VELMORA_ALWAYS_INLINE bool isZero() const
        {
            return _mm_movemask_epi8 (_mm_cmpeq_epi8 (v, _mm_setzero_si128())) == 0xffff;
        }

        VELMORA_ALWAYS_INLINE Sse2Lanes operator+ (Sse2Lanes b) const { return { _mm_add_epi16 (v, b.v) }; }
        VELMORA_ALWAYS_INLINE Sse2Lanes operator- (Sse2Lanes b) const { return { _mm_sub_epi16 (v, b.v) }; }
        VELMORA_ALWAYS_INLINE Sse2Lanes operator* (Sse2Lanes b) const { return { _mm_mullo_epi16 (v, b.v) }; }
        VELMORA_ALWAYS_INLINE Sse2Lanes operator| (Sse2Lanes b) const { return { _mm_or_si128 (v, b.v) }; }
        VELMORA_ALWAYS_INLINE Sse2Lanes operator>> (int bits) const { return { _mm_srli_epi16 (v, bits) }; }
    };
#endif

#if VELMORA_SIMD_WIDE
    // Sixteen 16-bit lanes: four pixels. These are not forced inline, as nothing but AVX2 code may
    // take them in; they are inlined into the AVX2 code of runRow.
    struct Avx2Lanes
    {
        static constexpr int pixels = 4;
        __m256i v;

        VELMORA_AVX2_CODE static Avx2Lanes splat (std::uint16_t value) { return { _mm256_set1_epi16 ((short) value) }; }
        VELMORA_AVX2_CODE static Avx2Lanes colour (std::uint32_t pixel)
        {
            return { _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) pixel), _mm256_setzero_si256()) };
        }

        // Eight pixels, unpacked within each half of the register: 0, 1, 4 and 5 in `lo`, 2, 3, 6
        // and 7 in `hi`.
        VELMORA_AVX2_CODE static void load (const std::uint32_t* p, Avx2Lanes& lo, Avx2Lanes& hi)
        {
            const auto d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
            lo = { _mm256_unpacklo_epi8 (d, _mm256_setzero_si256()) };
            hi = { _mm256_unpackhi_epi8 (d, _mm256_setzero_si256()) };
        }
        VELMORA_AVX2_CODE static void store (std::uint32_t* p, Avx2Lanes lo, Avx2Lanes hi)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), _mm256_packus_epi16 (lo.v, hi.v));
        }

        VELMORA_AVX2_CODE static void mask (const std::uint8_t* levels, Avx2Lanes& lo, Avx2Lanes& hi)
        {
            const auto bytes = _mm256_broadcastq_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels)));
            constexpr char z = -1; // a zero byte
            lo = { _mm256_shuffle_epi8 (bytes, _mm256_setr_epi8 (0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z, 4, z,
                                                                 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z)) };
            hi = { _mm256_shuffle_epi8 (bytes, _mm256_setr_epi8 (2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z, 6, z,
                                                                 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z)) };
        }
        VELMORA_AVX2_CODE static void fading (float& t, float step, float cover, Avx2Lanes& lo, Avx2Lanes& hi)
        {
            const auto first = t;
            t += 4.0f * step;
            const auto second = t;
            t += 4.0f * step;

            const auto one = _mm256_set1_ps (1.0f);
            const auto offsets =
                _mm256_setr_ps (0.0f, step, 2.0f * step, 3.0f * step, 0.0f, step, 2.0f * step, 3.0f * step);
            const auto at = _mm256_add_ps (_mm256_set_m128 (_mm_set1_ps (second), _mm_set1_ps (first)), offsets);
            const auto fraction = _mm256_min_ps (_mm256_max_ps (at, _mm256_setzero_ps()), one);
            const auto weights =
                _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_set1_ps (cover), _mm256_sub_ps (one, fraction)));
            const auto pairs =
                _mm256_unpacklo_epi16 (_mm256_packs_epi32 (weights, weights), _mm256_packs_epi32 (weights, weights));
            lo = { _mm256_unpacklo_epi32 (pairs, pairs) };
            hi = { _mm256_unpackhi_epi32 (pairs, pairs) };
        }

        VELMORA_AVX2_CODE Avx2Lanes alpha() const
        {
            return { _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (v, 0xff), 0xff) };
        }
        VELMORA_AVX2_CODE bool isZero() const { return _mm256_testz_si256 (v, v) != 0; }

        VELMORA_AVX2_CODE Avx2Lanes operator+ (Avx2Lanes b) const { return { _mm256_add_epi16 (v, b.v) }; }
        VELMORA_AVX2_CODE Avx2Lanes operator- (Avx2Lanes b) const { return { _mm256_sub_epi16 (v, b.v) }; }
        VELMORA_AVX2_CODE Avx2Lanes operator* (Avx2Lanes b) const { return { _mm256_mullo_epi16 (v, b.v) }; }
        VELMORA_AVX2_CODE Avx2Lanes operator| (Avx2Lanes b) const { return { _mm256_or_si256 (v, b.v) }; }
        VELMORA_AVX2_CODE Avx2Lanes operator>> (int bits) const { return { _mm256_srli_epi16 (v, bits) }; }
    };
#endif
} // namespace detail

#if VELMORA_SIMD_SSE2
using Sse2PixelLanes = detail::PixelPair<detail::Sse2Lanes>;
#endif
#if VELMORA_SIMD_WIDE
using Avx2PixelLanes = detail::PixelPair<detail::Avx2Lanes>;
#endif

// A mask level 0..255 as a weight 0..256, so that a full mask blends all the way.
template <typename Weights>
VELMORA_ALWAYS_INLINE Weights weightOf (Weights level)
{
    return level + (level >> 7);
}

// (from * (256 - w) + to * w) / 256.
template <typename Pixels, typename Weights>
VELMORA_ALWAYS_INLINE Pixels lerp (Pixels from, Pixels to, Weights w)
{
    return (from * (Pixels::splat (256) - w) + to * w) >> 8;
}

// A premultiplied colour at the weight w.
template <typename Pixels, typename Weights>
VELMORA_ALWAYS_INLINE Pixels scaled (Pixels colour, Weights w)
{
    return (colour * w) >> 8;
}

// The premultiplied `top` laid over `below`: of below, what top's alpha leaves shows through.
template <typename Pixels>
VELMORA_ALWAYS_INLINE Pixels over (Pixels below, Pixels top)
{
    return ((below * (Pixels::splat (256) - top.alpha())) >> 8) + top;
}

// A group's mask levels as one number, to tell a group that is all clear or all full at a glance.
template <typename Lanes>
VELMORA_ALWAYS_INLINE auto maskBits (const std::uint8_t* levels)
{
    using Bits = std::conditional_t<Lanes::count == 8, std::uint64_t,
                                    std::conditional_t<Lanes::count == 4, std::uint32_t, std::uint8_t>>;
    static_assert (sizeof (Bits) == Lanes::count);
    Bits bits;
    std::memcpy (&bits, levels, sizeof (bits));
    return bits;
}

namespace detail
{
#if VELMORA_SIMD_WIDE
    // A kernel's AVX2 code: `flatten` inlines everything it calls, the lane functions (which only
    // AVX2 code may take in) included. The kernel is a copy, so that the compiler knows the row's
    // stores leave it alone.
    template <typename Kernel>
    VELMORA_AVX2_CODE __attribute__ ((flatten)) int runAvx2 (Kernel kernel, int count)
    {
        return kernel.template run<Avx2PixelLanes> (0, count);
    }
#endif
} // namespace detail

// Runs a row kernel over pixels 0 .. count - 1: as many as it can eight at a time where the
// processor has AVX2 (and useWide allows it), then four at a time, then the rest one by one, each
// form going on where the last stopped. The kernel's `template <typename Lanes> int run (int from,
// int count)` does whole groups of Lanes::count pixels from `from` on and returns where it stopped.
template <typename Kernel>
VELMORA_ALWAYS_INLINE void runRow (Kernel&& kernel, int count)
{
    auto i = 0;
#if VELMORA_SIMD_WIDE
    if (count >= Avx2PixelLanes::count && useWide (Wide::avx2))
        i = detail::runAvx2 (kernel, count);
#endif
#if VELMORA_SIMD_SSE2
    i = kernel.template run<Sse2PixelLanes> (i, count);
#endif
    kernel.template run<ScalarPixelLanes> (i, count);
}

} // namespace velmora::simd
