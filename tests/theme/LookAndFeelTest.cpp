/*
 * Checks the theme's look-and-feel, mostly by drawing one control into an image and reading pixels
 * back; slider layouts and tooltip bounds are compared as plain rectangles. Most tests call a
 * drawing method directly, and the control just carries state, such as its toggle state and the
 * `tint`, `dim` and `primary` properties. The two focus tests need a real window and skip
 * themselves without a display. One of them paints whole controls, which find the look-and-feel
 * through their parent window.
 */
#include <gtest/gtest.h>

#include "theme/GuiSession.h"
#include "theme/LookAndFeel.h"
#include "theme/Pixels.h"

using namespace velmora;
using pixels::canvas;
using pixels::closeTo;
using pixels::onCircle;
using pixels::pixelAt;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The most opaque pixel of an image: the inside of a glyph stem when only text was drawn.
juce::Colour strongestPixel (const juce::Image& image)
{
    // Starts fully transparent, so a blank image gives a transparent colour. The comparison is
    // strict, so the first of several equally opaque pixels stays.
    juce::Colour strongest;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    return strongest;
}

// Draws the knob at `value`, a share from 0 to 1 of the sweep that is independent of the slider's
// own value. The sweep runs clockwise from 1.25 pi at the lower left to 2.75 pi at the lower
// right, so 0.5 ends at 2 pi, straight up.
juce::Image paintKnob (theme::LookAndFeel& lookAndFeel, juce::Slider& slider, int side, float value)
{
    auto image = canvas (side, side);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, side, side, value, 1.25f * pi, 2.75f * pi, slider);
    return image;
}

// A real window on the (virtual) display, so that keyboard focus can be taken.
struct Window : juce::Component
{
    Window()
    {
        setBounds (0, 0, 200, 200);
        addToDesktop (0);
        // The window has to be showing before a control in it asks for keyboard focus, as JUCE
        // gives focus to showing components only.
        setVisible (true);
    }

    ~Window() override { removeFromDesktop(); }
};
} // namespace

TEST (LookAndFeel, SliderLayoutPutsAValueBoxUnderTheKnobWithoutOverlap)
{
    theme::LookAndFeel lookAndFeel;

    // The sizes run from roomy to barely tall enough: at 120 x 21, a box of at least 18 pixels
    // leaves the knob 3 at most.
    for (const auto& [w, h] : { std::pair { 100, 76 }, { 60, 40 }, { 120, 21 }, { 200, 160 }, { 44, 90 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        juce::Slider slider;
        slider.setSize (w, h);
        // A slider made without arguments is linear, with its text box on the left, so putting the
        // box below is the look-and-feel's doing.
        const auto layout = lookAndFeel.getSliderLayout (slider);
        const auto box = layout.textBoxBounds;
        const auto knob = layout.sliderBounds;

        // A box that holds a line of text, on the bottom edge and centred, inside the control.
        EXPECT_EQ (box.getBottom(), h);
        EXPECT_GE (box.getHeight(), 18);
        EXPECT_LE (std::abs (box.getCentreX() - w / 2), 1);
        EXPECT_TRUE (slider.getLocalBounds().contains (box));

        // The knob takes the control's width above the box and never reaches into it.
        EXPECT_TRUE (slider.getLocalBounds().contains (knob));
        EXPECT_EQ (knob.getWidth(), w);
        EXPECT_LE (knob.getBottom(), box.getY());
        EXPECT_GE (knob.getBottom(), box.getY() - 2);
    }

    // Too short for its box: the knob gets nothing rather than a sliver under the text.
    juce::Slider tooShort;
    tooShort.setSize (60, 15);
    EXPECT_TRUE (lookAndFeel.getSliderLayout (tooShort).sliderBounds.isEmpty());
}

TEST (LookAndFeel, TooltipWrapsAt296PixelsAndOpensAwayFromTheNearerEdge)
{
    theme::LookAndFeel lookAndFeel;
    const auto font = theme::body (12.5f);

    juce::String text;
    // A text between 600 and 888 pixels wide needs more than two lines of 296 (592) and could fill
    // three, which is what the expected height of 63 rests on.
    while (theme::stringWidth (font, text) < 600.0f)
        text << "drag, scroll or type a value ";
    ASSERT_LT (theme::stringWidth (font, text), 888.0f);

    const juce::Rectangle<int> parent { 0, 0, 1120, 744 };

    // The width is 296 for the text plus 24 around it. In the right half the box ends 12 pixels
    // left of the given point, so x = 468; in the left half it starts 18 to the right. Both open
    // 18 below.
    const auto rightHalf = lookAndFeel.getTooltipBounds (text, { 800, 300 }, parent);
    EXPECT_EQ (rightHalf, juce::Rectangle<int> (800 - 320 - 12, 318, 320, 63));

    const auto leftHalf = lookAndFeel.getTooltipBounds (text, { 200, 300 }, parent);
    EXPECT_EQ (leftHalf, juce::Rectangle<int> (218, 318, 320, 63));

    const auto atCentre = lookAndFeel.getTooltipBounds ("Tempo", { 560, 300 }, parent);
    // The exact centre, 1120 / 2 = 560, counts as the left half, so x = 560 + 18. One line makes
    // 29 and three make 63, so each further line adds 17.
    EXPECT_EQ (atCentre.getX(), 578);
    EXPECT_EQ (atCentre.getHeight(), 29);
    EXPECT_EQ (atCentre.getWidth(), static_cast<int> (theme::stringWidth (font, "Tempo")) + 24);

    // Opening at 730 + 18 would put the bottom edge at 811, past the parent's 744, so the box has
    // to move up and keep its full height.
    const auto nearBottom = lookAndFeel.getTooltipBounds (text, { 200, 730 }, parent);
    EXPECT_TRUE (parent.contains (nearBottom));
    EXPECT_EQ (nearBottom.getHeight(), 63);
}

TEST (LookAndFeel, KnobArcFollowsTintAndDimProperties)
{
    theme::LookAndFeel lookAndFeel;
    // The angle lies a sixth of the way along the sweep, (1.5 - 1.25) / 1.5, so with a value of
    // 1.0 the lit arc passes over this point.
    const auto onArc = onCircle ({ 50.0f, 50.0f }, 45.3f, 1.5f * pi);

    juce::Slider plain;
    EXPECT_TRUE (closeTo (pixelAt (paintKnob (lookAndFeel, plain, 100, 1.0f), onArc), theme::colour::accent, 60));

    juce::Slider teal;
    teal.getProperties().set ("tint", static_cast<juce::int64> (0xff5fe0bdu));
    const auto tealArc = pixelAt (paintKnob (lookAndFeel, teal, 100, 1.0f), onArc);
    EXPECT_TRUE (closeTo (tealArc, theme::colour::wave, 60)) << tealArc.toDisplayString (true);

    // The tint is still set on this slider, so `dim` has to win over it.
    teal.getProperties().set ("dim", true);
    const auto dimArc = pixelAt (paintKnob (lookAndFeel, teal, 100, 1.0f), onArc);
    EXPECT_LT (dimArc.getGreen(), 120); // faint grey, no longer teal
    EXPECT_LT (std::abs (dimArc.getGreen() - dimArc.getRed()), 20);
}

TEST (LookAndFeel, ValueBoxTextGreysOutWithItsSlider)
{
    theme::LookAndFeel lookAndFeel;

    for (const bool dim : { false, true })
    {
        SCOPED_TRACE (dim ? "dimmed" : "lit");
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.getProperties().set ("dim", dim);

        const std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
        // As a child, the box can reach the slider and its look-and-feel through its parent. It
        // need not be visible, since drawLabel is called directly.
        slider.addChildComponent (*box);
        box->setBounds (0, 0, 90, 20);
        box->setText ("124.0 BPM", juce::dontSendNotification);

        auto image = canvas (90, 20);
        juce::Graphics g (image);
        lookAndFeel.drawLabel (g, *box);
        const auto text = strongestPixel (image);
        EXPECT_TRUE (closeTo (text, dim ? theme::colour::textFaint : theme::colour::text, 3))
            << text.toDisplayString (true);

        slider.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, FocusedKnobShowsARingEvenWithoutACap)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "keyboard focus needs a display (run under xvfb-run)";

    theme::LookAndFeel lookAndFeel;
    Window window;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (10, 10, 20, 20);
    slider.setWantsKeyboardFocus (true);
    window.addAndMakeVisible (slider);

    // At 0.3 the value arc ends at 1.25 pi + 0.3 x 1.5 pi = 1.7 pi, short of the top at 2 pi, so
    // the middle of the top row stays empty until the focus ring is drawn there.
    EXPECT_EQ (paintKnob (lookAndFeel, slider, 20, 0.3f).getPixelAt (10, 0).getAlpha(), 0);

    // showKeyboardFocus is not called in this test, so the ring depends on the state a new
    // look-and-feel starts in.
    slider.grabKeyboardFocus();
    ASSERT_TRUE (slider.hasKeyboardFocus (true));
    const auto ring = paintKnob (lookAndFeel, slider, 20, 0.3f).getPixelAt (10, 0);
    EXPECT_GT (ring.getAlpha(), 100);
    EXPECT_GT (ring.getBlue(), ring.getRed());
}

// WCAG's measure of a focus indicator: the pixels that focus changes must change with a contrast of
// at least 3:1, over at least the area of a 2-pixel line around the control. Lit and bright controls
// are where a ring of one colour fades into the fill. The ring shows only while the look-and-feel
// shows keyboard focus.
TEST (LookAndFeel, FocusRingStandsOutOnEveryControlLitOrNot)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "keyboard focus needs a display (run under xvfb-run)";

    theme::LookAndFeel lookAndFeel;
    lookAndFeel.showKeyboardFocus (true);
    Window window;
    window.setSize (400, 200);
    window.setLookAndFeel (&lookAndFeel);

    juce::TextButton plain ("RANDOM"), primary ("PLAY"), choice ("FULL");
    primary.getProperties().set ("primary", true);
    choice.setToggleState (true, juce::dontSendNotification);
    juce::ToggleButton toggle ("Kick");
    toggle.setToggleState (true, juce::dontSendNotification);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setValue (0.7 * knob.getMaximum());
    knob.getProperties().set ("tint", static_cast<juce::int64> (theme::colour::amber.getARGB()));

    const struct
    {
        const char* what;
        juce::Component& control;
        juce::Rectangle<int> bounds;
        float perimeter;
    } cases[] = {
        { "plain button", plain, { 10, 10, 104, 32 }, 2.0f * (104 + 32) },
        { "lit toggle", toggle, { 10, 50, 90, 24 }, 2.0f * (90 + 24) },
        { "primary button", primary, { 130, 10, 130, 32 }, 2.0f * (130 + 32) },
        { "lit selector choice", choice, { 130, 50, 68, 32 }, 2.0f * (68 + 32) },
        { "knob", knob, { 280, 10, 72, 72 }, pi * 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.control.setBounds (c.bounds);
        c.control.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (c.control);

        // As the control looks on the plate it sits on.
        const auto render = [&c]
        {
            // The image is opaque and filled first, so a half-transparent edge or ring is measured
            // in the blended colour that shows on the plate.
            juce::Image image (juce::Image::RGB, c.bounds.getWidth(), c.bounds.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (theme::colour::plate);
            c.control.paintEntireComponent (g, false);
            return image;
        };

        // Has to be drawn before the control takes focus, since both counts below compare against
        // it.
        const auto unfocused = render();
        const auto clearlyChanged = [&unfocused] (const juce::Image& image)
        {
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (pixels::contrast (image.getPixelAt (x, y), unfocused.getPixelAt (x, y)) >= 3.0)
                        ++count;
            return count;
        };

        c.control.grabKeyboardFocus();
        ASSERT_TRUE (c.control.hasKeyboardFocus (true));
        // Asks for two changed pixels per pixel of outline: the plain button, with 2 x (104 + 32)
        // = 272, needs 544, and the knob, with pi x 72 or about 226, needs 453.
        EXPECT_GE (static_cast<float> (clearlyChanged (render())), 2.0f * c.perimeter);

        // The control keeps its focus and the flag alone has to hide the ring. A count of 0 still
        // allows changes below 3:1. The flag is set back afterwards because the next control's
        // ring depends on it.
        lookAndFeel.showKeyboardFocus (false);
        EXPECT_EQ (clearlyChanged (render()), 0) << "focused, but not by the keyboard";
        lookAndFeel.showKeyboardFocus (true);
    }

    // Detaches the window, and through it the controls, while everything is still alive; JUCE
    // expects a look-and-feel to be out of use when it is destroyed.
    window.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, ButtonTextColourFollowsStateAndPrimary)
{
    struct Case
    {
        const char* name;
        bool enabled, primary, on;
        juce::Colour expected;
    };

    // Disabled text turns faint grey except on a primary button, which stays white and loses a
    // quarter of its opacity.
    const Case cases[] = {
        { "plain", true, false, false, theme::colour::textDim },
        { "toggled", true, false, true, juce::Colours::white },
        { "primary", true, true, false, juce::Colours::white },
        { "disabled", false, false, false, theme::colour::textFaint },
        { "disabled primary", false, true, false, juce::Colours::white.withAlpha (0.75f) },
    };

    theme::LookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("PLAY");
        button.setSize (90, 28);
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.getProperties().set ("primary", c.primary);

        auto image = canvas (90, 28);
        juce::Graphics g (image);
        lookAndFeel.drawButtonText (g, button, false, false);
        const auto text = strongestPixel (image);
        EXPECT_TRUE (closeTo (text, c.expected, 3)) << text.toDisplayString (true);
    }
}

TEST (LookAndFeel, ToggledButtonGetsATintWashUnlessPrimary)
{
    theme::LookAndFeel lookAndFeel;
    const auto teal = static_cast<juce::int64> (theme::colour::wave.getARGB());

    const auto background = [&lookAndFeel, teal] (bool primary, bool on)
    {
        juce::TextButton button ("FULL");
        button.setSize (80, 24);
        button.getProperties().set ("tint", teal);
        button.getProperties().set ("primary", primary);
        button.setToggleState (on, juce::dontSendNotification);

        auto image = canvas (80, 24);
        juce::Graphics g (image);
        // The background colour passed in is transparent, so the fill has to come from the theme
        // and the button's properties.
        lookAndFeel.drawButtonBackground (g, button, {}, false, false);
        return image;
    };

    EXPECT_EQ (background (false, false).getPixelAt (40, 12), theme::colour::plateHi);
    EXPECT_TRUE (closeTo (background (false, true).getPixelAt (40, 12),
                          theme::colour::plateHi.overlaidWith (theme::colour::wave.withAlpha (0.2f)), 2));
    // The top row is the button's edge, where the tint is expected at 0.75 instead of the 0.2 in
    // the middle; the wide tolerance leaves room for an edge that covers the row only in part.
    EXPECT_TRUE (closeTo (background (false, true).getPixelAt (40, 0), theme::colour::wave.withAlpha (0.75f), 70));

    const auto primaryOff = background (true, false);
    const auto primaryOn = background (true, true);
    // Rows near the top, in the middle and near the bottom of the 24 are compared, so a fill that
    // changes on the way down is covered too, and the match has to be exact.
    for (const auto y : { 2, 12, 21 })
        EXPECT_EQ (primaryOff.getPixelAt (40, y), primaryOn.getPixelAt (40, y));
}
