#pragma once

// Which vector instructions a build can use, and the one switch that decides at run time whether the
// wider ones are used. Every build has SSE2 on x86-64. Where the compiler can build AVX and AVX2 code
// into a baseline binary, the widest loops also come in those forms, compiled function by function
// with VELMORA_AVX_CODE or VELMORA_AVX2_CODE and used only when the processor has them. No FMA: a
// fused multiply-add rounds differently, and the wide and narrow forms must agree to the bit.

#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_SIMD_SSE2 1
#else
#define VELMORA_SIMD_SSE2 0
#endif

#if VELMORA_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELMORA_SIMD_WIDE 1
#define VELMORA_AVX_CODE __attribute__ ((target ("avx")))
#define VELMORA_AVX2_CODE __attribute__ ((target ("avx2")))
#else
#define VELMORA_SIMD_WIDE 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define VELMORA_ALWAYS_INLINE inline
#endif

namespace velmora::simd
{

enum class Wide
{
    avx, // 4 doubles or 8 floats: the synthesis
    avx2 // 16 16-bit lanes: the club's pixels
};

namespace detail
{
    inline std::atomic<bool> wideAllowed { true };
}

// Tests compare the wide forms with the narrow ones by turning the wide ones off for a while.
inline void allowWide (bool allowed) noexcept { detail::wideAllowed.store (allowed, std::memory_order_relaxed); }

// True when this build has the wide form, the processor runs it and it is allowed.
inline bool useWide ([[maybe_unused]] Wide wide) noexcept
{
#if VELMORA_SIMD_WIDE
    static const bool avx = __builtin_cpu_supports ("avx") != 0;
    static const bool avx2 = __builtin_cpu_supports ("avx2") != 0;
    return (wide == Wide::avx ? avx : avx2) && detail::wideAllowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace velmora::simd
