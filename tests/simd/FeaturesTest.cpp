#include "simd/Features.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#if VELMORA_SIMD_WIDE
#include <cpuid.h>
#endif

using velmora::simd::Wide;

namespace
{
#if VELMORA_SIMD_WIDE
// Asked of the processor directly (leaf 7, subleaf 0): JUCE 7.0.5 built with MinGW asks leaf 7 with
// whatever the register held, so its hasAVX2() is false on Windows whatever the processor has.
bool processorHasAvx2()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return juce::SystemStats::hasAVX() && __get_cpuid_count (7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 5)) != 0;
}
#endif
} // namespace

// The wide forms are chosen at run time from what the processor says it has, on every system the
// plug-in is built for.
TEST (Simd, WideFormsAreUsedWhereTheProcessorHasThem)
{
#if VELMORA_SIMD_WIDE
    EXPECT_EQ (velmora::simd::useWide (Wide::avx), juce::SystemStats::hasAVX());
    EXPECT_EQ (velmora::simd::useWide (Wide::avx2), processorHasAvx2());
#else
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx));
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx2));
#endif

    velmora::simd::allowWide (false);
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx));
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx2));
    velmora::simd::allowWide (true);
}
