#include "stage/StageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// What the club looks like, kept by reference frames under frames/: a few moments at one and two
// physical pixels per view pixel, rendered when every layer was still drawn at full resolution.
// Layers drawn more cheaply (cached, at lower resolution and scaled up) must stay within a small
// difference of them. Setting VELMORA_UPDATE_STAGE_FRAMES writes the current renders as the new
// references instead, for a deliberate change of the look.
//
// Windows keeps frames of its own (frames/windows). There JUCE draws letters from GDI's outlines
// instead of FreeType's: the text has the same size, baseline and advances, but the antialiased
// edges of its letters differ by up to 171 of 255 at 1x and 30 at 2x. Everything else in the club
// is drawn alike (here at most 6 of 255 apart, in 4 pixels at 2x), which is checked against the
// Linux frames with the letters left out, within the same bounds as above.

namespace velmora
{
namespace
{
    constexpr int viewWidth = 538, viewHeight = 169;

    // Channel differences up to `small` are rounding; a few more pixels may differ by up to `most`
    // (the edges of soft layers scaled up), and none by more than `largest`.
    constexpr int small = 3, largest = 12;
    constexpr double mostPixelsShare = 0.995;

    struct Moment
    {
        const char* name;
        bool playing;
        bool calm;
    };

    // Playing: 124 BPM with a hit on every part each beat, a frame just after the hit on beat 15,
    // where the DJ's arm is up, hands are raised and the clap strobes (in FULL). Stopped: idling.
    constexpr Moment moments[] = { { "full", true, false }, { "calm", true, true }, { "stopped", false, false } };

    juce::Image render (const Moment& moment, int scale)
    {
        StageReadings in;
        in.on = { true, true, true, true };
        in.calm = moment.calm;
        in.playing = moment.playing;

        StageView view (in);
        view.setSize (viewWidth, viewHeight);

        constexpr auto beatsPerFrame = 124.0 / 60.0 / 30.0;
        for (int frame = 1; frame <= 219; ++frame)
        {
            if (moment.playing)
            {
                const auto beat = frame * beatsPerFrame;
                if ((int) beat != (int) (beat - beatsPerFrame))
                    for (auto& counter : in.hits)
                        ++counter;
                in.beatPosition = beat;
            }
            view.advance (in, frame * 1000.0 / 30.0);
        }

        juce::Image image (juce::Image::ARGB, viewWidth * scale, viewHeight * scale, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            view.paint (g);
        }
        return image.convertedToFormat (juce::Image::RGB);
    }

    juce::File referenceFile (const Moment& moment, int scale, const char* system = "")
    {
        return juce::File (VELMORA_STAGE_FRAMES_DIR)
            .getChildFile (system)
            .getChildFile (juce::String (moment.name) + "-" + juce::String (scale) + "x.png");
    }

#if JUCE_WINDOWS
    constexpr const char* frameSystem = "windows";
#else
    constexpr const char* frameSystem = "";
#endif

    // Where the club has letters, in view pixels: the status line, the bar count, the booth's name.
    const juce::Rectangle<int> texts[] = { { 30, 12, 240, 22 }, { viewWidth - 172, 12, 160, 22 }, { 236, 84, 66, 16 } };

    void save (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    struct Difference
    {
        int largest = 0;
        double shareWithinSmall = 1.0;
    };

    Difference compare (const juce::Image& a, const juce::Image& b, bool withoutTexts = false)
    {
        const auto scale = a.getWidth() / viewWidth;
        const auto left = [&] (int x, int y)
        {
            return withoutTexts
                   && std::any_of (std::begin (texts), std::end (texts),
                                   [&] (const auto& area) { return (area * scale).contains (x, y); });
        };

        Difference d;
        long beyondSmall = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (left (x, y))
                    continue;

                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto worst =
                    std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
                d.largest = std::max (d.largest, worst);
                beyondSmall += worst > small ? 1 : 0;
            }
        d.shareWithinSmall = 1.0 - (double) beyondSmall / ((double) a.getWidth() * a.getHeight());
        return d;
    }
} // namespace

TEST (StageFrames, LookLikeTheReferenceFrames)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto update = std::getenv ("VELMORA_UPDATE_STAGE_FRAMES") != nullptr;

    for (const auto& moment : moments)
        for (const auto scale : { 1, 2 })
        {
            const auto file = referenceFile (moment, scale, frameSystem);
            SCOPED_TRACE (file.getFileName());
            const auto image = render (moment, scale);

            if (update)
            {
                save (image, file);
                continue;
            }

            const auto reference = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (reference.isValid());
            ASSERT_EQ (reference.getBounds(), image.getBounds());

            const auto d = compare (image, reference);
            EXPECT_LE (d.largest, largest);
            EXPECT_GE (d.shareWithinSmall, mostPixelsShare);

            if (juce::String (frameSystem).isNotEmpty())
            {
                const auto linuxFrame = juce::ImageFileFormat::loadFrom (referenceFile (moment, scale));
                ASSERT_TRUE (linuxFrame.isValid());
                const auto outsideLetters = compare (image, linuxFrame, true);
                EXPECT_LE (outsideLetters.largest, largest) << "outside the letters";
                EXPECT_GE (outsideLetters.shareWithinSmall, mostPixelsShare) << "outside the letters";
            }

            // Keep the render to look at.
            if (d.largest > largest || d.shareWithinSmall < mostPixelsShare)
                save (image,
                      juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (file.getFileName()));
        }
}

TEST (StageFrames, TheComparisonSeesASmallChangeInTheScene)
{
    // A faint dot of light added to a reference must not pass as the same frame.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto reference = render (moments[0], 1);

    auto changed = reference.createCopy();
    {
        juce::Graphics g (changed);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillEllipse (200.0f, 60.0f, 6.0f, 6.0f);
    }

    const auto d = compare (changed, reference);
    EXPECT_GT (d.largest, largest);
}

} // namespace velmora
