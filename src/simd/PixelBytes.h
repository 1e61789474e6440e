#pragma once

// Packing 32-bit pixels into rows of three-byte pixels.

#include "simd/Features.h"

#include <cstdint>
#include <cstring>

namespace velmora::simd
{

namespace detail
{
#if VELMORA_SIMD_WIDE
    // Four pixels at a time: each group's sixteen-byte store spills four bytes into the next group,
    // written next, and the loop stops while two more pixels are left, so that nothing is written
    // past the row. Returns how many pixels it did.
    VELMORA_AVX2_CODE inline int firstThreeBytesAvx2 (std::uint8_t* out, const std::uint32_t* in, int count)
    {
        constexpr char z = -1;
        const auto firstThree = _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
        auto i = 0;
        for (; i + 6 <= count; i += 4)
            _mm_storeu_si128 (
                reinterpret_cast<__m128i*> (out + 3 * i),
                _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + i)), firstThree));
        return i;
    }
#endif
} // namespace detail

// Writes the first three bytes of each of `count` pixels one after another.
inline void copyFirstThreeBytes (std::uint8_t* out, const std::uint32_t* in, int count)
{
    if (count <= 0)
        return;

    auto i = 0;
#if VELMORA_SIMD_WIDE
    if (useWide (Wide::avx2))
        i = detail::firstThreeBytesAvx2 (out, in, count);
#endif
    // Each whole word written spills one byte into the next pixel, which is written next; the last
    // pixel is not.
    for (; i < count - 1; ++i)
        std::memcpy (out + 3 * i, in + i, 4);
    std::memcpy (out + 3 * (count - 1), in + count - 1, 3);
}

} // namespace velmora::simd
