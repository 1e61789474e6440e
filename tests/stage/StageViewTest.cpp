#include "stage/StageView.h"
#include "theme/GuiSession.h"
#include "theme/Pixels.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    class StageViewTest : public ::testing::Test
    {
    protected:
        StageViewTest() { in.on = { true, true, true, true }; }

        juce::ScopedJuceInitialiser_GUI gui;
        StageReadings in; // every part on, FULL lights, stopped

        // Runs the view for `seconds` at 30 frames per second from `startMs`, playing at 124 BPM with
        // every part hitting once per beat. Returns the time after the last frame.
        double play (StageView& view, double startMs, double seconds)
        {
            in.playing = true;
            auto ms = startMs;
            for (int frame = 0; frame < (int) (seconds * 30.0); ++frame)
            {
                const auto beat = in.beatPosition + 124.0 / 60.0 / 30.0;
                if ((int) beat != (int) in.beatPosition)
                    for (auto& counter : in.hits)
                        ++counter;
                in.beatPosition = beat;
                ms += 1000.0 / 30.0;
                view.advance (in, ms);
            }
            return ms;
        }

        // Paints the view into a transparent image of `scale` pixels per view pixel, as on a screen
        // with that scale.
        static juce::Image render (StageView& view, int scale = 1)
        {
            juce::Image image (juce::Image::ARGB, std::max (view.getWidth(), 1) * scale,
                               std::max (view.getHeight(), 1) * scale, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            view.paint (g);
            return image;
        }

        static bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            if (a.getBounds() != b.getBounds())
                return false;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;
            return true;
        }

        static double meanBrightness (const juce::Image& image)
        {
            double sum = 0.0;
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    sum += image.getPixelAt (x, y).getBrightness();
            return sum / ((image.getWidth() + 1) / 2) / ((image.getHeight() + 1) / 2);
        }
    };
} // namespace

TEST_F (StageViewTest, AdvanceShowsWhatItIsHanded)
{
    in.hits[clap] = 7; // notes played before the view opened are not a hit
    StageView view (in);

    in.playing = true;
    in.synced = true;
    in.beatPosition = 2.5;
    in.bpm = 127.0;
    in.currentChord = 2;
    in.chords = 2;
    in.calm = true;
    in.bars = 2;
    in.on[hats] = false;
    ++in.hits[kick];

    view.advance (in, 1000.0);
    const auto& m = view.motion();

    EXPECT_TRUE (m.isPlaying);
    EXPECT_TRUE (m.isSynced);
    EXPECT_TRUE (m.isCalm);
    EXPECT_EQ (m.bars, 2);
    EXPECT_DOUBLE_EQ (m.beatPos, 2.5); // a first reading that far off snaps
    EXPECT_EQ (m.tempo, 127.0f);
    EXPECT_EQ (m.paletteIndex, 4);
    EXPECT_EQ (m.partOn[hats], 0.0f);
    EXPECT_EQ (m.partOn[stabs], 1.0f);
    EXPECT_GT (m.flash[kick], 0.7f);
    EXPECT_EQ (m.flash[clap], 0.0f);
    EXPECT_NEAR (m.energy, 0.82 * (1.0 - std::exp (-1.0 / 30.0 / 1.1)), 1e-5);
}

TEST_F (StageViewTest, ResizeRebuildsTheSameCrowd)
{
    StageView view (in);
    view.setSize (1076, 338);
    const auto first = view.people();
    ASSERT_EQ (first.size(), 46u);

    view.setSize (500, 200);
    view.setSize (1076, 338);
    ASSERT_EQ (view.people().size(), 46u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (view.people()[i].x, first[i].x) << i;

    view.setSize (0, 338);
    for (const auto& p : view.people())
        EXPECT_EQ (p.x, 0.0f);
}

TEST_F (StageViewTest, ClickRunsTheCallback)
{
    StageView view (in);
    view.setSize (100, 100);
    int clicks = 0;
    view.onClick = [&] { ++clicks; };

    const auto* source = juce::Desktop::getInstance().getMouseSource (0);
    ASSERT_NE (source, nullptr);
    const juce::MouseEvent up (*source, { 10.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                               juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    view.mouseUp (up);
    EXPECT_EQ (clicks, 1);
}

TEST_F (StageViewTest, KeyboardFocusShowsARingAroundTheClub)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "keyboard focus needs a display (run under xvfb-run)";

    StageView view (in);
    view.setBounds (0, 0, 400, 200);
    view.addToDesktop (0);
    view.setVisible (true);

    const auto unfocused = render (view).getPixelAt (200, 1);
    EXPECT_FALSE (pixels::closeTo (unfocused, theme::colour::focus, 40)) << unfocused.toDisplayString (true);

    view.grabKeyboardFocus();
    ASSERT_TRUE (view.hasKeyboardFocus (false));
    const auto focused = render (view).getPixelAt (200, 1);
    EXPECT_TRUE (pixels::closeTo (focused, theme::colour::focus, 40)) << focused.toDisplayString (true);
}

TEST_F (StageViewTest, PaintsAtAnySizeAndScaleStoppedAndPlayingInBothLightModes)
{
    struct Size
    {
        int w, h, scale;
    };
    for (const auto size : { Size { 0, 0, 1 }, Size { 1, 1, 1 }, Size { 1076, 338, 1 }, Size { 1076, 338, 2 } })
        for (const auto calm : { false, true })
        {
            SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h) + " at " + juce::String (size.scale)
                          + (calm ? " CALM" : " FULL"));
            in.calm = calm;
            in.playing = false;

            StageView view (in);
            view.setSize (size.w, size.h);
            view.advance (in, 0.0);
            render (view, size.scale);

            // Far enough into the music for raised hands, jumps, phones and the DJ's raised arm.
            play (view, 0.0, 8.0);
            in.beatPosition = 13.7;
            view.advance (in, 9000.0);
            ASSERT_GT (view.motion().energy, 0.9f);
            const auto image = render (view, size.scale);

            // The scene is opaque and covers the whole view, to the last physical pixel.
            const auto right = image.getWidth() - 1, bottom = image.getHeight() - 1;
            for (const auto corner : { juce::Point<int> (0, 0), { right, 0 }, { 0, bottom }, { right, bottom } })
                EXPECT_TRUE (image.getPixelAt (corner.x, corner.y).isOpaque()) << corner.toString();
        }
}

// Through the fill bar the lights build towards the next phrase; the bar before it looks as it would
// without a fill.
TEST_F (StageViewTest, TheLightsBuildThroughTheFillBar)
{
    in.bars = 1;
    auto withFill = in;
    withFill.fill = 2;

    StageView plain (in), filled (withFill);
    for (auto* view : { &plain, &filled })
        view->setSize (540, 170);

    // 124 BPM from beat 0: 13.5 s reach bar 7, 15 s three quarters into the fill, bar 8.
    double brightness[2][2] {};
    for (int v = 0; v < 2; ++v)
    {
        auto& view = v == 0 ? plain : filled;
        in = v == 0 ? in : withFill;
        in.beatPosition = 0.0;
        auto ms = play (view, 0.0, 13.5);
        brightness[v][0] = meanBrightness (render (view));
        play (view, ms, 1.5);
        brightness[v][1] = meanBrightness (render (view));
    }

    EXPECT_NEAR (brightness[1][0], brightness[0][0], 0.003) << "bar 7";
    EXPECT_GT (brightness[1][1] - brightness[0][1], 0.01) << "the fill bar";
}

TEST_F (StageViewTest, ClapsStrobeTheRoomOnlyInFull)
{
    for (const auto calm : { false, true })
    {
        SCOPED_TRACE (calm ? "CALM" : "FULL");
        in.calm = calm;
        in.beatPosition = 0.0;

        StageView view (in);
        view.setSize (540, 170);
        auto ms = play (view, 0.0, 4.0);

        // Let every flash die away, then compare a frame without and with a clap.
        for (int i = 0; i < 15; ++i)
            view.advance (in, ms += 1000.0 / 30.0);
        const auto before = meanBrightness (render (view));

        ++in.hits[clap];
        view.advance (in, ms += 1000.0 / 30.0);
        const auto after = meanBrightness (render (view));

        if (calm)
            EXPECT_LT (after - before, 0.01);
        else
            EXPECT_GT (after - before, 0.04);
    }
}

TEST_F (StageViewTest, AtRestEveryFrameShowsWhatAFullRepaintWouldAndTheSceneStillMoves)
{
    // A window left open paints the club every frame. Each frame must be what a view painting that
    // moment from scratch shows, pixel for pixel, and the dancers and beams must go on moving.
    constexpr int w = 538, h = 169;
    const auto wall = juce::Rectangle<float>::leftTopRightBottom (0.22f * w - 4.0f, 0.12f * h - 4.0f, 0.78f * w + 4.0f,
                                                                  0.46f * h + 4.0f);

    for (const auto scale : { 1, 2 })
        for (const auto playedFirst : { false, true })
        {
            SCOPED_TRACE (juce::String (scale) + "x" + (playedFirst ? ", after playing" : ", never played"));
            in = {};
            in.on = { true, true, true, true };

            // Painted every frame; painted only at the last frame but one; only at the last frame.
            StageView open (in), lastButOne (in), last (in);
            for (auto* view : { &open, &lastButOne, &last })
                view->setSize (w, h);

            // Four seconds of music first or none, then stopped long enough for its energy to die away.
            const int playing = playedFirst ? 120 : 0, frames = playing + 360;
            juce::Image previous, current;
            for (int frame = 1; frame <= frames; ++frame)
            {
                in.playing = frame <= playing;
                if (in.playing)
                {
                    const auto beat = in.beatPosition + 124.0 / 60.0 / 30.0;
                    if ((int) beat != (int) in.beatPosition)
                        for (auto& counter : in.hits)
                            ++counter;
                    in.beatPosition = beat;
                }
                for (auto* view : { &open, &lastButOne, &last })
                    view->advance (in, frame * 1000.0 / 30.0);

                previous = current;
                current = render (open, scale);
                if (frame == frames - 1)
                {
                    EXPECT_TRUE (samePixels (current, render (lastButOne, scale)));
                }
            }
            EXPECT_LT (open.motion().energy, 0.01f);
            EXPECT_TRUE (samePixels (current, render (last, scale)));

            // The frame moved on outside the LED wall too.
            bool movedOutsideTheWall = false;
            for (int y = 0; y < current.getHeight() && ! movedOutsideTheWall; ++y)
                for (int x = 0; x < current.getWidth() && ! movedOutsideTheWall; ++x)
                    movedOutsideTheWall = current.getPixelAt (x, y) != previous.getPixelAt (x, y)
                                          && ! wall.contains ((float) x / (float) scale, (float) y / (float) scale);
            EXPECT_TRUE (movedOutsideTheWall);
        }
}

} // namespace velmora
