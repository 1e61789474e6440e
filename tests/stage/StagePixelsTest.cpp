/*
 * Draws the same request twice on equal frames and compares the pixels: once with the stage's own
 * loops, once with a juce::Graphics as the reference. Blends that may round differently get a
 * bound of 2 or 3 per channel through maxDifference, while copies and layOver must match byte for
 * byte through samePixels. The last test compares the loops with themselves, with wide vectors
 * allowed and forbidden. simd::allowWide is a switch that outlives a test, so code that turns it
 * off has to turn it on again.
 */
#include "stage/StagePixels.h"

#include "simd/Features.h"
#include "stage/OpaqueFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// The stage blends its light layers and fills its figures with loops of its own; each must draw
// what JUCE's renderer would have drawn for the same request, up to rounding.

namespace velmora
{
namespace
{
    // 61 is no multiple of 4 or 8, so a loop that takes that many pixels at a time is left with a
    // remainder at the end of a full row, and the tests cover that too.
    constexpr int width = 61, height = 43;

    // An opaque frame with something in it, so that blending shows.
    juce::Image patternedFrame()
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xffd0a060),
                                                 (float) width, (float) height, false));
        g.fillAll();
        return image;
    }

    // The values fall from opaque at the left to nothing at the right, which exercises the partial
    // weights; the solid 5 by 5 block adds hard edges, for a 37 by 29 mask at (12, 9).
    juce::Image maskImage (int w, int h)
    {
        juce::Image mask (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (mask);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, 0.0f, juce::Colours::transparentWhite,
                                                 (float) w, 0.0f, false));
        g.fillAll();
        g.setColour (juce::Colours::white);
        g.fillRect (w / 3, h / 3, 5, 5);
        return mask;
    }

    // Walks the size of the first image, so both must be equally large. Alpha counts as well, so a
    // loop that spoils the frame's opacity fails even if its colours are right.
    int maxDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return worst;
    }

    // Blending reads the old pixel before writing the new one, hence readWrite. BitmapData cannot
    // be copied, so the braces build it directly in the return value; passed as a temporary, it
    // lives until the drawing call is over.
    juce::Image::BitmapData writable (juce::Image& image) { return { image, juce::Image::BitmapData::readWrite }; }
    juce::Image::BitmapData readable (const juce::Image& image) { return { image, juce::Image::BitmapData::readOnly }; }

    // Every pixel and mask value drawn at random, so that a pixel or channel blended with another's
    // weight shows.
    juce::Image noise (juce::Image::PixelFormat format, int w, int h, juce::Random& random)
    {
        // The image is not cleared on creation because the loops below write each byte of every
        // pixel.
        juce::Image image (format, w, h, false, juce::SoftwareImageType());
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * data.pixelStride; ++x)
                data.getLinePointer (y)[x] = (juce::uint8) random.nextInt (256);
        // JUCE stores ARGB premultiplied, where no colour channel may exceed alpha. Random bytes
        // would break that, so alpha is raised to 255, which makes all colour values valid and the
        // frame opaque.
        if (format == juce::Image::ARGB)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    data.getPixelPointer (x, y)[juce::PixelARGB::indexA] = 255;
        return image;
    }

    // Rows are compared one at a time because a line may be followed by padding whose bytes mean
    // nothing. Both images must have the same size and format, as the first one's width and pixel
    // stride are used for both.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const auto p = readable (a), q = readable (b);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (p.getLinePointer (y), q.getLinePointer (y), (size_t) (a.getWidth() * p.pixelStride)) != 0)
                return false;
        return true;
    }

} // namespace

TEST (StagePixels, TintThroughMaskMatchesAnAlphaMaskFill)
{
    struct Case
    {
        // Where the mask's top-left corner lands in the frame. At (-12, -7) the 37 by 29 mask
        // covers columns 0 to 24 and rows 0 to 21; at (40, 30) it runs past the right and bottom
        // edges; at x 70 it misses the 61 columns, and the frame must stay as it was.
        int x, y;
        float alpha;
    };
    // Inside, hanging over every edge, and entirely outside.
    for (const auto c : { Case { 5, 4, 0.65f }, Case { -12, -7, 1.0f }, Case { 40, 30, 0.3f }, Case { 70, 0, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto mask = maskImage (37, 29);
        const juce::Colour colour (0xff3fd9ff);

        auto ours = patternedFrame();
        tintThroughMask (writable (ours), readable (mask), c.x, c.y, colour, c.alpha);

        auto reference = patternedFrame();
        {
            juce::Graphics g (reference);
            g.setColour (colour.withAlpha (c.alpha));
            // The last argument makes the renderer use the mask's values as coverage for the
            // current colour instead of drawing the mask as a picture.
            g.drawImageAt (mask, c.x, c.y, true);
        }

        EXPECT_LE (maxDifference (ours, reference), 2);
    }
}

// The order matters: the white goes on first, so the shade darkens the flash too. At flash 0 just
// the shade remains, and at 1 the pattern is gone before the shade is applied. The mask has the
// frame's size since the call takes no offset for it.
TEST (StagePixels, FlashAndShadeMatchesAWhiteFillThenBlackThroughTheMask)
{
    for (const auto flash : { 0.0f, 0.17f, 1.0f })
    {
        SCOPED_TRACE (flash);
        const auto shade = maskImage (width, height);

        auto ours = patternedFrame();
        flashAndShade (writable (ours), readable (shade), flash);

        auto reference = patternedFrame();
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colours::white.withAlpha (flash));
            g.setColour (juce::Colours::black);
            g.drawImageAt (shade, 0, 0, true);
        }

        EXPECT_LE (maxDifference (ours, reference), 2);
    }
}

TEST (StagePixels, SilhouetteMatchesRimFillsAtTheirOffsetsThenTheBody)
{
    struct Case
    {
        juce::Point<float> at; // where the shape is moved to
        juce::Colour body;
    };
    // An opaque body, which covers the rims inside it, and a translucent one, which does not; the
    // shape in the frame and hanging over its top-left and bottom-right edges.
    for (const auto c : { Case { {}, juce::Colour (0xff101018) }, Case { {}, juce::Colour (0x80101018) },
                          Case { { -14.0f, -9.0f }, juce::Colour (0xff101018) },
                          Case { { 20.0f, 12.0f }, juce::Colour (0xff101018) } })
    {
        SCOPED_TRACE (c.at.toString() + " " + c.body.toDisplayString (true));
        // Fractional coordinates leave edge pixels partly covered, so antialiased coverage is
        // compared and not just solid spans.
        juce::Path shape;
        shape.addEllipse (10.3f, 6.6f, 25.0f, 18.0f);
        shape.addTriangle (30.0f, 40.0f, 55.2f, 10.0f, 58.0f, 41.5f);
        shape.applyTransform (juce::AffineTransform::translation (c.at));

        // The table is built with a margin so that copies moved up or left still have room in it.
        constexpr int margin = 4;
        const juce::EdgeTable table ({ width + 2 * margin, height + 2 * margin }, shape,
                                     juce::AffineTransform::translation ((float) margin, (float) margin));

        const juce::Colour rim (0x9966ffcc);
        const juce::Point<int> shifts[] = { { 0, -2 }, { -3, 0 }, { 4, 1 } };
        const float alphas[] = { 1.0f, 0.5f, 0.5f };
        const juce::Point<int> origin (margin, margin);

        auto ours = patternedFrame();
        std::vector<juce::uint8> scratch;
        // A layer's point is the place in the table that falls on the frame's pixel (0, 0), so
        // moving a copy by a shift means subtracting it. For the shift (0, -2) the point is (4,
        // 6): the shape, stored 4 down, appears 2 rows higher. The shift (4, 1) gives (0, 3), so
        // the margin of 4 is just enough to keep the points from going negative.
        fillSilhouette (writable (ours), table,
                        { { origin - shifts[0], rim.withMultipliedAlpha (alphas[0]) },
                          { origin - shifts[1], rim.withMultipliedAlpha (alphas[1]) },
                          { origin - shifts[2], rim.withMultipliedAlpha (alphas[2]) } },
                        { origin, c.body }, scratch);

        auto reference = patternedFrame();
        {
            juce::Graphics g (reference);
            // The rims are blended in the same order as they are listed above and the body last;
            // with translucent colours another order would give other pixels.
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (rim.withMultipliedAlpha (alphas[i]));
                g.fillPath (shape, juce::AffineTransform::translation (shifts[i].toFloat()));
            }
            g.setColour (c.body);
            g.fillPath (shape);
        }

        EXPECT_LE (maxDifference (ours, reference), 3);
    }
}

TEST (StagePixels, FadingFillMatchesAGradientIntoTransparency)
{
    juce::Path shape;
    shape.addTriangle (5.0f, 2.0f, 58.0f, 20.0f, 12.0f, 41.0f);
    const juce::Colour colour (0xbfff3fa4);
    // The fade depends on how far a pixel lies along this slanted line. The corner (5, 2) lies
    // before its start and gets the full colour, while (58, 20) is (52 * 44 + 16 * 31) / 2897, or
    // 0.96 of the way, and has almost faded out.
    const juce::Point<float> from (6.0f, 4.0f), to (50.0f, 35.0f);

    auto ours = patternedFrame();
    fillTableFading (writable (ours), juce::EdgeTable ({ width, height }, shape, {}), {}, colour, from, to);

    // The transparent stop's colour makes no difference to the renderer.
    for (const auto end : { colour, juce::Colour (0xff5cff8a) })
    {
        auto reference = patternedFrame();
        {
            juce::Graphics g (reference);
            g.setGradientFill (juce::ColourGradient (colour, from, end.withAlpha (0.0f), to, false));
            g.fillPath (shape);
        }

        EXPECT_LE (maxDifference (ours, reference), 3);
    }
}

TEST (StagePixels, RectangleFillMatchesTheRenderersAntiAliasedRectangle)
{
    // The first area has four fractional edges: it ends at x 16.76, so column 16 is covered by
    // 0.76. The second is smaller than a pixel but straddles columns 20 and 21, with coverages of
    // 0.35 and 0.07. The third runs past the left, right and bottom edges.
    for (const auto area :
         { juce::Rectangle<float> (3.3f, 2.8f, 13.46f, 7.24f), juce::Rectangle<float> (20.5f, 9.2f, 0.6f, 0.7f),
           juce::Rectangle<float> (-4.0f, 30.5f, 80.0f, 20.0f) })
    {
        SCOPED_TRACE (area.toString());
        const juce::Colour colour (0x80ffb347);

        auto ours = patternedFrame();
        fillRectangle (writable (ours), area, colour);

        auto reference = patternedFrame();
        {
            juce::Graphics g (reference);
            g.setColour (colour);
            g.fillRect (area);
        }

        EXPECT_LE (maxDifference (ours, reference), 2);
    }
}

TEST (StagePixels, LayOverMatchesDrawingTheImage)
{
    // A translucent image with transparent stretches, shorter than the frame and hanging over its
    // right edge; rows of odd lengths leave tails for the scalar loop.
    juce::Image source (juce::Image::ARGB, width + 6, height - 9, true, juce::SoftwareImageType());
    {
        juce::Graphics g (source);
        g.setColour (juce::Colour (0xc03fd9ff));
        g.fillEllipse (5.5f, 3.2f, 30.0f, 17.0f);
        g.setColour (juce::Colour (0x60ff5a4a));
        g.drawLine (0.0f, 30.0f, (float) width + 6.0f, 2.0f, 2.4f);
        g.setColour (juce::Colours::white);
        g.fillRect (40, 10, 9, 4);
    }

    juce::Random random (3);
    const auto frame = noise (juce::Image::ARGB, width, height, random);
    auto ours = frame.createCopy(), theirs = frame.createCopy();
    layOver (writable (ours), readable (source));
    {
        juce::Graphics g (theirs);
        g.drawImageAt (source, 0, 0);
    }
    // No rounding difference is tolerated here, unlike in the fills above. The second check makes
    // sure that something was drawn at all, since two untouched copies would also be equal.
    EXPECT_TRUE (samePixels (ours, theirs));
    EXPECT_FALSE (samePixels (ours, frame));
}

TEST (StagePixels, OpaqueViewShowsTheSamePixelsInEitherTargetFormat)
{
    const auto frame = patternedFrame();
    const auto view = opaqueView (frame);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        // The target starts out cleared, so a pixel the view failed to cover would show up as a
        // difference from the frame.
        juce::Image target (format, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (target);
            g.drawImageAt (view, 0, 0);
        }
        EXPECT_EQ (maxDifference (target, frame), 0) << (format == juce::Image::RGB ? "RGB" : "ARGB");
    }
}

TEST (StagePixels, CopyOntoDrawsWhatTheRendererDrawsOrNothing)
{
    // The frame placed at whole pixels, partly off the target and clipped to two rectangles, at one
    // and two physical pixels per view pixel; at half a pixel the copy declines.
    struct Case
    {
        const char* name;
        float scale;
        juce::Point<float> offset; // in view pixels
        bool copies;
    };
    // The image's scale cancels against the context's, which leaves an offset of offset * scale
    // physical pixels. At scale 2, (-2, 4) becomes (-4, 8), a whole number that can be copied; 0.5
    // at scale 1 stays a fraction.
    constexpr Case cases[] = {
        { "one to one", 1.0f, { 7.0f, -3.0f }, true },
        { "scaled", 2.0f, { -2.0f, 4.0f }, true },
        { "half a pixel off", 1.0f, { 0.5f, 0.0f }, false },
    };

    juce::Random random (11);
    const auto frame = noise (juce::Image::ARGB, 70, 40, random);

    for (const auto wide : { true, false })
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + (format == juce::Image::RGB ? ", RGB" : ", ARGB")
                              + (wide ? "" : ", baseline vectors"));
                // Passing true merely permits the wide forms; whether they run still depends on
                // the processor.
                simd::allowWide (wide);
                const auto before = noise (format, 90, 50, random);
                auto copied = before.createCopy(), drawn = before.createCopy();
                const auto toView = juce::AffineTransform::scale (1.0f / c.scale);

                bool didCopy = false;
                for (auto* target : { &copied, &drawn })
                {
                    juce::Graphics g (*target);
                    juce::RectangleList<int> clip ({ 2, 1, 40, 30 });
                    clip.add ({ 50, 20, 35, 25 });
                    // The clip is set before the transform is added, so its rectangles are in
                    // physical pixels at both scales.
                    g.reduceClipRegion (clip);
                    g.addTransform (juce::AffineTransform::translation (c.offset).scaled (c.scale));
                    if (target == &copied)
                        didCopy = copyOnto (g, frame, toView);
                    else
                        g.drawImageTransformed (opaqueView (frame), toView);
                }

                EXPECT_EQ (didCopy, c.copies);
                // When the copy declines it must leave the target untouched, so that the caller
                // can still draw the image another way.
                EXPECT_TRUE (samePixels (copied, c.copies ? drawn : before));
                // EXPECT failures do not leave the loop body, so the switch is turned back on
                // after a mismatch as well.
                simd::allowWide (true);
            }
}

namespace
{
    // A figure with rims at three offsets, hanging over the frame's left edge.
    void silhouette (juce::Image& frame, juce::Colour body)
    {
        juce::Path shape;
        shape.addEllipse (-6.0f, 3.0f, 40.0f, 22.0f);
        shape.addRectangle (20.0f, 10.0f, 33.0f, 17.5f);
        // The shape is stored 4 right and 4 down, so the body's point is (4, 4) and the rims'
        // points (6, 4), (2, 4) and (4, 6) move them 2 left, 2 right and 2 up. The table is 70
        // wide and the frame drawn on is 77, so the last columns of the frame have no table behind
        // them.
        const juce::EdgeTable table ({ 0, 0, 70, 40 }, shape, juce::AffineTransform::translation (4.0f, 4.0f));
        const juce::Colour rim (0xc05cff8a);
        std::vector<juce::uint8> coverage;
        fillSilhouette (writable (frame), table,
                        { { { 6, 4 }, rim }, { { 2, 4 }, rim.withAlpha (0.5f) }, { { 4, 6 }, rim } },
                        { { 4, 4 }, body }, coverage);
    }

    // A beam-like triangle fading out along a slant, over pixels where the fade has not begun,
    // runs and is done.
    void fading (juce::Image& frame)
    {
        juce::Path shape;
        shape.addTriangle (-5.0f, 2.0f, 90.0f, 8.0f, 30.0f, 40.0f);
        // The table cuts off the triangle's tip below row 31, where the frame ends too, but it is
        // 80 wide against the frame's 77, so the fill has to stop at the frame's right edge by
        // itself.
        const juce::EdgeTable table ({ 0, 0, 80, 31 }, shape, {});
        fillTableFading (writable (frame), table, {}, juce::Colour (0xb0ff3fa4), { 10.0f, 3.0f }, { 70.0f, 25.0f });
    }
} // namespace

TEST (StagePixels, WideVectorsDrawTheSamePixelsAsTheBaseline)
{
    // Rows of odd lengths leave tails for the narrower loops; the masks hang over the frame's edges.
    struct Case
    {
        const char* name;
        std::function<void (juce::Image& frame, const juce::Image& mask)> draw;
    };
    const Case cases[] = {
        { "tint", [] (juce::Image& f, const juce::Image& m)
          { tintThroughMask (writable (f), readable (m), -3, 2, juce::Colour (0xff3fd9ff), 0.7f); } },
        { "tint full", [] (juce::Image& f, const juce::Image& m)
          { tintThroughMask (writable (f), readable (m), 9, -5, juce::Colour (0xffff5a4a), 1.0f); } },
        { "shade", [] (juce::Image& f, const juce::Image& m) { flashAndShade (writable (f), readable (m), 0.0f); } },
        { "flash and shade",
          [] (juce::Image& f, const juce::Image& m) { flashAndShade (writable (f), readable (m), 0.17f); } },
        { "fading fill", [] (juce::Image& f, const juce::Image&) { fading (f); } },
        { "silhouette", [] (juce::Image& f, const juce::Image&) { silhouette (f, juce::Colour (0xff110d18)); } },
        { "translucent silhouette",
          [] (juce::Image& f, const juce::Image&) { silhouette (f, juce::Colour (0x80221b2e)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Seeded afresh for each case, so all of them start from the same frame and mask and a
        // failure can be repeated.
        juce::Random random (5);
        const auto frame = noise (juce::Image::ARGB, 77, 31, random);
        const auto mask = noise (juce::Image::SingleChannel, 83, 29, random);

        auto wide = frame.createCopy();
        // Relies on wide vectors being allowed at this point. Had an earlier test left them off,
        // this would compare the baseline with itself and pass without checking anything.
        c.draw (wide, mask);

        auto narrow = frame.createCopy();
        simd::allowWide (false);
        c.draw (narrow, mask);
        simd::allowWide (true);

        EXPECT_TRUE (samePixels (wide, narrow));
        // Guards against a case that draws nothing, for which the wide and narrow results would
        // agree trivially.
        EXPECT_FALSE (samePixels (wide, frame));
    }
}

} // namespace velmora
