/*
 * Draws the theme's plate, LED, knob and section title into transparent off-screen images and
 * checks single pixels against expected colours. The sample points are worked out by hand from the
 * geometry the drawing code should follow, so changing a radius, ring width or offset there means
 * changing the numbers here too. Knob tests go through the knob helper, which fills the whole
 * canvas with one knob, and find points on its arc with onCircle. Comparisons are exact where a
 * flat colour is expected and use a tolerance or a range where blending or rounding comes in.
 */
#include <gtest/gtest.h>

#include "theme/Pixels.h"
#include "theme/Theme.h"

using namespace velmora;
using pixels::canvas;
using pixels::closeTo;
using pixels::onCircle;
using pixels::pixelAt;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float start = 1.25f * pi;
constexpr float end = 2.75f * pi;

// The canvas is exactly as large as the knob, so the knob's centre is at side / 2. Sides should be
// whole numbers, since the cast drops any fraction.
juce::Image knob (float side, float value, juce::Colour tint, bool dimmed, bool bipolar)
{
    auto image = canvas (static_cast<int> (side), static_cast<int> (side));
    juce::Graphics g (image);
    theme::drawKnob3D (g, { side, side }, value, start, end, tint, false, dimmed, bipolar);
    return image;
}

// Bounds instead of one exact colour, while the alpha limit still rejects a faint or half-covered
// arc.
bool isReddish (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 150 && c.getGreen() < 140; }
} // namespace

TEST (Primitives, PlateCornersAreAtLeastTenPixelsRound)
{
    struct Case
    {
        // The size asked for; a request of 4 must come out as 10, while 14 is kept.
        float cornerSize;
        int x, y;
        bool covered;
    };

    // (1, 1) lies inside a 4-pixel corner but outside a 10-pixel one; (3, 3) inside 10 but outside 14.
    const Case cases[] = { { 4.0f, 1, 1, false }, { 4.0f, 3, 3, true }, { 14.0f, 3, 3, false }, { 14.0f, 6, 6, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cornerSize) + " at " + juce::String (c.x));
        auto image = canvas (80, 60);
        juce::Graphics g (image);
        theme::drawPlate (g, { 80.0f, 60.0f }, c.cornerSize);
        // Measured from pixel centres, (3, 3) is 9.2 from the centre of a 10-pixel corner and so
        // covered, but 14.8 from that of a 14-pixel corner and so blank.
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getAlpha() > 0, c.covered);
        EXPECT_EQ (image.getPixelAt (40, 30), theme::colour::plate);
    }
}

TEST (Primitives, UnlitLedIgnoresItsColourAndLitLedGlows)
{
    const auto draw = [] (juce::Colour colour, bool on)
    {
        auto image = canvas (40, 40);
        juce::Graphics g (image);
        theme::drawLed (g, { 20.0f, 20.0f }, 5.0f, colour, on);
        return image;
    };

    const auto offRed = draw (juce::Colours::red, false);
    const auto offGreen = draw (juce::Colours::green, false);

    // ASSERT ends the test at the first differing pixel instead of reporting up to 1600 of them.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (offRed.getPixelAt (x, y), offGreen.getPixelAt (x, y)) << x << ", " << y;

    // The canvas starts out transparent, so a translucent fill keeps its own alpha; the tolerance
    // of 2 absorbs 8-bit rounding.
    EXPECT_TRUE (closeTo (offRed.getPixelAt (20, 20), theme::colour::textFaint.withAlpha (0.45f), 2));
    EXPECT_EQ (offRed.getPixelAt (20, 27).getAlpha(), 0); // no halo when off

    const auto on = draw (theme::colour::wave, true);
    EXPECT_EQ (on.getPixelAt (20, 20), theme::colour::wave);
    // The centre of pixel (20, 27) is 7.5 from the LED's, between its edge at 5 and the halo's at
    // 9. Pixel (20, 30) is 10.5 away and must stay blank.
    EXPECT_TRUE (closeTo (on.getPixelAt (20, 27), theme::colour::wave.withAlpha (0.3f), 4)) // halo to 1.8 r
        << on.getPixelAt (20, 27).toDisplayString (true);
    EXPECT_EQ (on.getPixelAt (20, 30).getAlpha(), 0);
}

TEST (Primitives, KnobCapShadowAndPointerFollowItsSize)
{
    struct Case
    {
        float side;
        bool cap;
        // How far the shadow is moved down, and how far it reaches beyond the cap's radius.
        float shadowDrop, shadowGrow;
    };

    // 20 px: r = 8, C < 5, ring only.  40 px: r = 18, C = 11.5.  140 px: r = 68, C = 54.2.
    const Case cases[] = { { 20.0f, false, 0.0f, 0.0f }, { 40.0f, true, 2.0f, 1.0f }, { 140.0f, true, 4.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        const auto image = knob (c.side, 0.0f, theme::colour::accent, false, false);
        const auto centre = c.side / 2.0f;
        const auto r = (c.side - 4.0f) / 2.0f;
        const auto ring = r > 60.0f ? 6.0f : juce::jlimit (2.5f, 3.4f, 0.09f * r);
        // This is C in the tests' comments. For 40 px: r = 18, the ring is held at its minimum of
        // 2.5, and 18 - 2.5 - 1 - 3 leaves 11.5.
        const auto cap = r - ring - 1.0f - juce::jmax (0.1f * r, 3.0f);

        EXPECT_EQ (image.getPixelAt (static_cast<int> (centre), static_cast<int> (centre)).getAlpha() == 255, c.cap);

        // For 40 px the sample lies 11.5 + 2 + 1 - 1 = 13.5 below the centre: past the cap, and
        // one pixel inside the shadow's lower edge at 14.5.
        if (c.cap)
        {
            // Just below the cap, inside the grown shadow, there is only the shadow.
            const auto below = pixelAt (image, { centre, centre + cap + c.shadowDrop + c.shadowGrow - 1.0f });
            EXPECT_TRUE (closeTo (below, juce::Colours::black.withAlpha (0.35f), 3)) << below.toDisplayString (true);
        }
    }
}

TEST (Primitives, LargeKnobPointsWithATintedDotSmallKnobWithALine)
{
    const auto tint = theme::colour::wave;

    // At the top (value 0.5) the large knob's dot sits at C - 12 = 42.2; a line would reach 0.35 C = 19.
    const auto large = knob (140.0f, 0.5f, tint, false, false);
    EXPECT_TRUE (closeTo (pixelAt (large, { 70.0f, 70.0f - 42.2f }), tint, 2));
    // 30 above the centre lies between 0.35 C = 19 and 0.85 C = 46, where a line pointer would
    // have to show.
    EXPECT_FALSE (closeTo (pixelAt (large, { 70.0f, 70.0f - 30.0f }), theme::colour::text, 40));

    // The 41 px knob (C = 12) has a line from 0.35 C to 0.85 C above the centre, in the text colour.
    const auto small = knob (41.0f, 0.5f, tint, false, false);
    // The line spans 4.2 to 10.2 above the centre, so 7 is near its middle. An odd side puts the
    // centre in the middle of a pixel column, which an upright line then covers.
    EXPECT_TRUE (closeTo (pixelAt (small, { 20.5f, 20.5f - 7.0f }), theme::colour::text, 6));
}

TEST (Primitives, BipolarArcGrowsFromTheMiddle)
{
    const auto tint = theme::colour::accent;
    const juce::Point<float> centre { 50.0f, 50.0f };
    const auto arcRadius = 48.0f - 1.7f - 1.0f; // r - t/2 - 1 with t = 3.4
    const auto justRightOfTop = onCircle (centre, arcRadius, 0.3f);
    const auto nineOClock = onCircle (centre, arcRadius, 1.5f * pi);

    // Value 0.75 ends the arc at 2.375 pi, 67.5 degrees past the top. Starting from the middle it
    // covers the point 0.3 rad right of the top but leaves nine o'clock bare; starting from the
    // left it covers nine o'clock.
    const auto bipolar = knob (100.0f, 0.75f, tint, false, true);
    EXPECT_TRUE (isReddish (pixelAt (bipolar, justRightOfTop)));
    EXPECT_EQ (pixelAt (bipolar, nineOClock), theme::colour::groove);

    const auto unipolar = knob (100.0f, 0.75f, tint, false, false);
    EXPECT_TRUE (isReddish (pixelAt (unipolar, nineOClock)));

    // A centred bipolar knob and a unipolar one at zero both show the bare track.
    for (const auto& bare : { knob (100.0f, 0.5f, tint, false, true), knob (100.0f, 0.0f, tint, false, false) })
    {
        EXPECT_EQ (pixelAt (bare, justRightOfTop), theme::colour::groove);
        EXPECT_EQ (pixelAt (bare, nineOClock), theme::colour::groove);
    }
}

TEST (Primitives, DimmedKnobDrawsAFaintArc)
{
    const juce::Point<float> centre { 50.0f, 50.0f };
    const auto onArc = onCircle (centre, 48.0f - 1.7f - 1.0f, 1.5f * pi);

    // The undimmed knob proves that the sample point lies on the lit arc, so the dimmed check
    // below can't pass by missing it.
    EXPECT_TRUE (isReddish (pixelAt (knob (100.0f, 1.0f, theme::colour::accent, false, false), onArc)));

    // Track, then glow at 0.22 x 0.35, then the arc at 0.35, all in the faint text colour (up to 0.35 brighter).
    const auto faintArc = [] (juce::Colour c)
    { return theme::colour::groove.overlaidWith (c.withAlpha (0.077f)).overlaidWith (c.withAlpha (0.35f)); };
    const auto darkest = faintArc (theme::colour::textFaint);
    const auto brightest = faintArc (theme::colour::textFaint.brighter (0.35f));

    const auto dimmed = pixelAt (knob (100.0f, 1.0f, theme::colour::accent, true, false), onArc);
    // The arc is translucent but lies on the opaque track, so the result stays opaque.
    EXPECT_EQ (dimmed.getAlpha(), 255);
    EXPECT_GE (dimmed.getRed(), darkest.getRed() - 3);
    EXPECT_LE (dimmed.getRed(), brightest.getRed() + 3);
    EXPECT_GE (dimmed.getBlue(), darkest.getBlue() - 3);
    EXPECT_LE (dimmed.getBlue(), brightest.getBlue() + 3);
}

TEST (Primitives, SectionTitleRulesStopShortOfTheText)
{
    auto image = canvas (300, 16);
    juce::Graphics g (image);
    theme::drawSectionTitle (g, "drums", { 300.0f, 16.0f });

    EXPECT_EQ (image.getPixelAt (2, 8), theme::colour::groove);
    EXPECT_EQ (image.getPixelAt (297, 8), theme::colour::groove);
    // The middle holds either lettering or the gap around it; a rule running straight through
    // would give the groove colour here.
    EXPECT_NE (image.getPixelAt (150, 8), theme::colour::groove);
    EXPECT_EQ (image.getPixelAt (2, 7).getAlpha(), 0); // one pixel thin
}
