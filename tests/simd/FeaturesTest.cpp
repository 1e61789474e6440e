#include "simd/Features.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using velmora::simd::Wide;

// The wide forms are chosen at run time from what the processor says it has, on every system the
// plug-in is built for: checked against JUCE's own reading of the processor.
TEST (Simd, WideFormsAreUsedWhereTheProcessorHasThem)
{
#if VELMORA_SIMD_WIDE
    EXPECT_EQ (velmora::simd::useWide (Wide::avx), juce::SystemStats::hasAVX());
    EXPECT_EQ (velmora::simd::useWide (Wide::avx2), juce::SystemStats::hasAVX2());
#else
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx));
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx2));
#endif

    velmora::simd::allowWide (false);
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx));
    EXPECT_FALSE (velmora::simd::useWide (Wide::avx2));
    velmora::simd::allowWide (true);
}
