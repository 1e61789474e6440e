/*
 * Checks the meter's path from linear level to reading, from reading to lit segments, and from a
 * changed reading to a repaint. Lit segments are found by painting the meter and comparing the
 * middle of each cell with that segment's own colour.
 */
#include <gtest/gtest.h>

#include "theme/Theme.h"
#include "widgets/LedMeter.h"
#include "widgets/WidgetTestSupport.h"

#include <cmath>

using namespace velmora;
using namespace velmora::widgets_test;

namespace
{
// Inverse of the meter's scale: reading 0 is -48 dBFS and 1 is +3 dBFS, so 0.5 gives -22.5 dB, a
// gain of about 0.075.
float levelForReading (float n) { return std::pow (10.0f, (51.0f * n - 48.0f) / 20.0f); }

// A 20 x 146 meter has 10-pixel cells; the centre of segment k is at y = 148 - 10 k.
std::vector<bool> litSegments (ui::LedMeter& meter)
{
    meter.setSize (20, 146);
    juce::Image image (juce::Image::ARGB, 20, 146, true);
    juce::Graphics g (image);
    meter.paint (g);

    std::vector<bool> lit;

    // Segments count from 1 at the bottom: the first is sampled at y = 138, the fourteenth at y =
    // 8.
    for (int k = 1; k <= ui::LedMeter::numSegments; ++k)
        lit.push_back (image.getPixelAt (10, 148 - 10 * k) == ui::LedMeter::segmentColour (k));

    return lit;
}

// The count must not exceed numSegments, or the fill would run past the vector's end.
std::vector<bool> firstLit (int count)
{
    std::vector<bool> lit (ui::LedMeter::numSegments, false);
    std::fill (lit.begin(), lit.begin() + count, true);
    return lit;
}
} // namespace

TEST (LedMeter, MapsMinus48To3DbfsOntoItsSpan)
{
    struct Case
    {
        float level, reading;
        int litCount;
    };

    // Level 0.5 is -6.02 dB, a reading of 41.98 / 51 = 0.823; times 14 that is 11.52, just past
    // the middle of band 12. Levels of zero or less, and those below -48 dB, read 0, and 10.0 (+20
    // dB) is held at 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0 },           { -1.0f, 0.0f, 0 },     { 0.001f, 0.0f, 0 }, { 0.5f, 0.82316f, 12 },
        { 1.0f, 48.0f / 51.0f, 13 }, { 1.2f, 0.97223f, 14 }, { 10.0f, 1.0f, 14 }, { levelForReading (0.04f), 0.04f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        ui::LedMeter meter;
        meter.setLevel (c.level);
        EXPECT_NEAR (meter.getShown(), c.reading, 1e-4);
        EXPECT_EQ (litSegments (meter), firstLit (c.litCount));
    }
}

TEST (LedMeter, SegmentsLightFromTheMiddleOfTheirBand)
{
    struct Case
    {
        int segment;
        float threshold;
        juce::Colour colour;
    };

    // The threshold is (k - 0.5) / 14, for segment 5 4.5 / 14 = 0.3214. The colour changes at
    // segments 11 and 14.
    const Case cases[] = {
        { 1, 0.0357f, theme::colour::wave },   { 5, 0.3214f, theme::colour::wave },
        { 10, 0.6786f, theme::colour::wave },  { 11, 0.75f, theme::colour::amber },
        { 13, 0.8929f, theme::colour::amber }, { 14, 0.9643f, theme::colour::clip },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.segment);
        EXPECT_FALSE (ui::LedMeter::isLit (c.segment, c.threshold - 0.001f));
        EXPECT_TRUE (ui::LedMeter::isLit (c.segment, c.threshold + 0.001f));
        EXPECT_EQ (ui::LedMeter::segmentColour (c.segment), c.colour);
    }
}

TEST (LedMeter, RepaintsOnlyWhenTheReadingMovesMoreThanTheThreshold)
{
    ui::LedMeter meter;
    meter.setSize (20, 146);
    // JUCE ignores repaint requests from a component that is hidden or has no area, so both are
    // set before counting.
    meter.setVisible (true);
    auto& repaints = countRepaints (meter);

    meter.setLevel (levelForReading (0.5f));
    EXPECT_EQ (repaints.count, 1);

    meter.setLevel (levelForReading (0.503f));
    EXPECT_EQ (repaints.count, 1);
    EXPECT_NEAR (meter.getShown(), 0.5f, 1e-5);

    // 0.505 is only 0.002 from the last level sent but 0.005 from the reading on show. The repaint
    // proves that changes are measured against what is shown, so slow drift can't go unnoticed.
    meter.setLevel (levelForReading (0.505f));
    EXPECT_EQ (repaints.count, 2);
    EXPECT_NEAR (meter.getShown(), 0.505f, 1e-5);

    meter.setLevel (0.0f);
    EXPECT_EQ (repaints.count, 3);
    meter.setLevel (0.0f);
    EXPECT_EQ (repaints.count, 3);
}
