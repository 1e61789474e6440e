/*
 * Paints the window's controls in the theme's palette and sizes slider value boxes and tooltips.
 * The constructor fills JUCE's colour table, which stock drawing and some methods here read; the
 * rest take theme colours directly, so changing a colour id does not reach them. A control states
 * its variant through component properties such as "tint", "dim", "primary" or "destructive",
 * which are looked up at each paint. createSliderTextBox marks its label "lcd", and drawLabel
 * picks that mark up later. Knobs, buttons, toggles and combo boxes draw their focus ring last,
 * when showsFocus agrees.
 */
#include "theme/LookAndFeel.h"

namespace velmora::theme
{

namespace
{
    // A stroke one pixel wide is centred on its path, so the path has to run through pixel centres
    // to stay crisp. An area of 100 x 30 becomes 99 x 29 at (0.5, 0.5), and its outline covers
    // exactly the outermost pixels. The size stops at 0 for areas under a pixel.
    juce::Rectangle<float> onPixelCentres (juce::Rectangle<float> area)
    {
        return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                 juce::jmax (area.getHeight() - 1.0f, 0.0f) };
    }

    // A property that was never set reads as a void value, which converts to false, so controls
    // only set the flags they need.
    bool flag (const juce::Component& component, const juce::Identifier& name)
    {
        return static_cast<bool> (component.getProperties()[name]);
    }

    // The widest line of tooltip text that getTooltipBounds plans for, without the padding.
    constexpr int tooltipWrapWidth = 296;
} // namespace

juce::Colour tintOf (const juce::Component& component, juce::Colour fallback)
{
    const auto& tint = component.getProperties()["tint"];

    // Tested before converting: a void value would turn into 0, which is transparent black rather
    // than the fallback.
    if (tint.isVoid())
        return fallback;

    // An opaque colour stored as a signed 32-bit number is negative; the mask brings its ARGB bits
    // back. 0xff5cff8a may arrive as -10682486 and still comes out as 0xff5cff8a.
    return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (tint) & 0xffffffff));
}

bool showsFocus (const juce::Component& component)
{
    // The argument true also counts focus held by a child, such as the editor opened inside a
    // slider's value box.
    if (! component.hasKeyboardFocus (true))
        return false;

    // A component may run under another look and feel, which has no say on keyboard focus; focus
    // then counts as shown.
    const auto* ours = dynamic_cast<const LookAndFeel*> (&component.getLookAndFeel());
    return ours == nullptr || ours->isKeyboardFocusShown();
}

LookAndFeel::LookAndFeel()
{
    // Runs first, so for a colour id set in both places the value below wins.
    setDialogColours();

    const auto clear = juce::Colours::transparentBlack;

    setColour (juce::ResizableWindow::backgroundColourId, colour::bg);
    setColour (juce::Label::textColourId, colour::text);
    setColour (juce::Slider::textBoxTextColourId, colour::text);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxHighlightColourId, colour::focus.withAlpha (0.3f));
    setColour (juce::TextEditor::textColourId, colour::text);
    setColour (juce::TextEditor::backgroundColourId, colour::plateHi);
    setColour (juce::TextEditor::highlightColourId, colour::accent.withAlpha (0.4f));
    setColour (juce::TextEditor::focusedOutlineColourId, colour::accent);
    setColour (juce::CaretComponent::caretColourId, colour::accent);
    setColour (juce::ComboBox::backgroundColourId, colour::plateHi);
    setColour (juce::ComboBox::textColourId, colour::text);
    setColour (juce::ComboBox::outlineColourId, colour::groove);
    setColour (juce::ComboBox::arrowColourId, colour::textDim);
    setColour (juce::PopupMenu::backgroundColourId, colour::plate);
    setColour (juce::PopupMenu::textColourId, colour::text);
    setColour (juce::PopupMenu::headerTextColourId, colour::textFaint);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colour::plateHi.brighter (0.15f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, colour::text);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TooltipWindow::backgroundColourId, colour::plateHi);
    setColour (juce::TooltipWindow::textColourId, colour::text);
    setColour (juce::TooltipWindow::outlineColourId, colour::groove);
    setColour (juce::ListBox::backgroundColourId, clear);
    setColour (juce::ScrollBar::thumbColourId, colour::plateHi);
    setColour (juce::AlertWindow::backgroundColourId, colour::plate);
    setColour (juce::AlertWindow::textColourId, colour::text);
    setColour (juce::AlertWindow::outlineColourId, colour::groove);

    // Text that asks for JUCE's default sans-serif font is drawn with this face.
    setDefaultSansSerifTypeface (faces().interRegular);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<int> bounds { x, y, width, height };

    // The knob's variants come from the slider's properties: without a "tint" it uses the accent
    // colour, and missing flags count as false.
    drawKnob3D (g, bounds.toFloat(), sliderPos, startAngle, endAngle, tintOf (slider, colour::accent),
                slider.isMouseOverOrDragging(), flag (slider, "dim"), flag (slider, "bipolar"));

    // A circle rather than the knob's own outline, so that knobs too small for a cap still show focus.
    // It lies on the plate around the arc, and a dark line inside it would hide the arc.
    if (showsFocus (slider))
    {
        // The ring's square takes the shorter side, and half of it as corner radius makes a
        // circle: a 60 x 48 slider gets a 48 pixel square with a radius of 24.
        const auto side = static_cast<float> (juce::jmin (width, height));
        const auto square = bounds.toFloat().withSizeKeepingCentre (side, side);
        drawFocusRing (g, square, 0.5f * side, false);
    }
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Starts from the stock label and only restyles it. The caller takes ownership of the returned
    // pointer, as JUCE expects from this method.
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    const auto clear = juce::Colours::transparentBlack;

    box->setFont (display (13.0f));
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, clear);
    box->setColour (juce::Label::outlineColourId, clear);
    // The editor's colours are set on the label because a JUCE label copies its explicit colours
    // to the editor it opens.
    box->setColour (juce::TextEditor::backgroundColourId, colour::plateHi);
    box->setColour (juce::TextEditor::outlineColourId, colour::accent);
    box->setColour (juce::TextEditor::focusedOutlineColourId, colour::accent);
    // drawLabel looks for this flag; without it the value would go through the stock label
    // drawing.
    box->getProperties().set ("lcd", true);
    box->setTooltip ("Click to type a value");

    // JUCE opens the box with its text selected and the caret before it ("|124 BPM"). Selecting from
    // the start to the end instead leaves the caret after the text, where typing goes, and typing
    // still replaces the whole value. Centred, the text stays where it was before the box opened.
    box->onEditorShow = [box]
    {
        // The callback is stored in the box, so the captured pointer lasts as long as the callback
        // does. The editor exists only while the box is open, hence the null test.
        if (auto* editor = box->getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->moveCaretToTop (false);
            editor->moveCaretToEnd (true);
        }
    };
    return box;
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While a value is being typed the editor shows the text, so the label goes to the stock
    // drawing, which leaves its own text out then.
    if (! flag (label, "lcd") || label.isBeingEdited())
    {
        LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // A slider's value box greys out with its slider.
    const auto* owner = label.getParentComponent();
    // The flag sits on the slider, not on the label, so it is read from the parent, which a
    // detached label does not have.
    const auto dim = owner != nullptr && flag (*owner, "dim");

    g.setFont (getLabelFont (label));
    g.setColour (dim ? colour::textFaint : label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), label.getLocalBounds().reduced (2, 0), juce::Justification::centred, 1, 0.9f);
}

// Puts the value box along the bottom and gives the knob the rest. A slider of 120 x 80 gets a 90
// x 20 box at (15, 60), with 58 pixels of height above it for the knob and a gap of 2.
juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    const auto boxWidth = juce::jmin (w, 90);
    const auto strip = juce::jmin (h, 20);
    // Limited to what is left under the strip, so the knob's height never goes below 0: at a
    // height of 15 the strip takes 15, and gap and knob get 0.
    const auto gap = juce::jmin (h - strip, 2);

    juce::Slider::SliderLayout layout;
    // The box stays 20 high even in a shorter slider; the last term then centres it on the strip,
    // so both edges overhang about equally.
    layout.textBoxBounds = { x + (w - boxWidth) / 2, y + h - strip + (strip - 20) / 2, boxWidth, 20 };
    layout.sliderBounds = { x, y, w, h - strip - gap };
    return layout;
}

// "destructive" is tested before "primary", so it wins when both are set. The toggle state changes
// the look of plain buttons alone.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                        bool down)
{
    const auto b = onPixelCentres (button.getLocalBounds().toFloat());
    const auto tint = tintOf (button, colour::accent);
    // Buttons from 21 pixels high get the full radius of 6; a 16 pixel one gets 0.3 * 15 = 4.5, so
    // that small buttons do not turn into pills.
    const auto corner = juce::jmin (0.3f * b.getHeight(), 6.0f);

    if (flag (button, "destructive"))
    {
        // What cannot be undone: outlined in the clip colour, never filled like a default choice.
        g.setColour (highlighted ? colour::clip.withAlpha (down ? 0.3f : 0.2f) : colour::plateHi);
        g.fillRoundedRectangle (b, corner);
        g.setColour (colour::clip.withAlpha (0.85f));
        g.drawRoundedRectangle (b, corner, 1.2f);
    }
    else if (flag (button, "primary"))
    {
        // Hovering lightens the top colour and pressing darkens the bottom one, so the two states
        // can show together.
        g.setGradientFill (juce::ColourGradient (tint.brighter (highlighted ? 0.2f : 0.08f), b.getX(), b.getY(),
                                                 tint.darker (down ? 0.45f : 0.3f), b.getX(), b.getBottom(), false));
        g.fillRoundedRectangle (b, corner);

        g.setColour (juce::Colours::white.withAlpha (0.18f));
        // Inset by the corner radius at both ends, so the light line stays on the straight part of
        // the top edge.
        g.drawLine (b.getX() + corner, b.getY() + 0.8f, b.getRight() - corner, b.getY() + 0.8f, 1.0f);
    }
    else
    {
        auto base = colour::plateHi;

        if (highlighted)
            base = base.brighter (0.08f);

        if (down)
            base = base.darker (0.1f);

        g.setColour (base);
        g.fillRoundedRectangle (b, corner);

        auto outline = colour::groove;

        // The tint is a thin wash over the base, so hovering and pressing still show through on a
        // button that is switched on.
        if (button.getToggleState())
        {
            g.setColour (tint.withAlpha (0.2f));
            g.fillRoundedRectangle (b, corner);
            outline = tint.withAlpha (0.75f);
        }

        g.setColour (outline);
        g.drawRoundedRectangle (b, corner, 1.0f);
    }

    // The ring uses the full bounds, not the inset rectangle, and comes last so that the fill
    // cannot cover it.
    if (showsFocus (button))
        drawFocusRing (g, button.getLocalBounds().toFloat(), corner);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Grows with the button up to a cap reached at about 27 pixels: a 20 pixel button gets 9.2.
    return uiBold (juce::jmin (0.46f * static_cast<float> (buttonHeight), 12.5f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto primary = flag (button, "primary");

    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Follows the same priority as drawButtonBackground. That method paints a disabled primary
    // button with its usual fill, so its text stays white, only fainter, instead of turning grey.
    if (flag (button, "destructive"))
        g.setColour (button.isEnabled() ? colour::clip.brighter (0.3f) : colour::textFaint);
    else if (button.isEnabled())
        g.setColour (button.getToggleState() || primary ? juce::Colours::white : colour::textDim);
    else
        g.setColour (primary ? juce::Colours::white.withAlpha (0.75f) : colour::textFaint);

    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 0), juce::Justification::centred, 1,
                      0.85f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto b = onPixelCentres (button.getLocalBounds().toFloat());
    const auto on = button.getToggleState();
    const auto tint = tintOf (button, colour::accent);
    // Half the height makes the ends round, and also serves as the vertical centre for the LED
    // below.
    const auto corner = 0.5f * b.getHeight();

    g.setColour (highlighted ? colour::plateHi.brighter (0.05f) : colour::plateHi);
    g.fillRoundedRectangle (b, corner);

    if (on)
    {
        g.setColour (tint.withAlpha (0.16f));
        g.fillRoundedRectangle (b, corner);
        // This colour is left set for the outline drawn after the branch; the other case sets its
        // own.
        g.setColour (tint.withAlpha (0.7f));
    }
    else
    {
        g.setColour (colour::groove);
    }

    g.drawRoundedRectangle (b, corner, 1.0f);

    drawLed (g, { b.getX() + 13.0f, b.getY() + corner }, 3.5f, tint, on);

    g.setFont (caption (juce::jmin (0.42f * b.getHeight(), 10.5f)));
    g.setColour (on ? colour::text : colour::textDim);
    // The caption starts at 24, clear of the LED, which spans 9.5 to 16.5, and leaves 6 free on
    // the right. The width stops at 0 for very narrow buttons.
    const juce::Rectangle<int> captionArea { juce::roundToInt (b.getX() + 24.0f), juce::roundToInt (b.getY()),
                                             juce::roundToInt (
                                                 juce::jmax (juce::jmax (b.getWidth() - 24.0f, 0.0f) - 6.0f, 0.0f)),
                                             juce::roundToInt (b.getHeight()) };
    // Upper case applies to the drawn copy only; the button's own text stays as it was set.
    g.drawFittedText (button.getButtonText().toUpperCase(), captionArea, juce::Justification::centredLeft, 1, 0.8f);

    if (showsFocus (button))
        drawFocusRing (g, button.getLocalBounds().toFloat(), corner);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = onPixelCentres ({ 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });

    g.setColour (colour::plateHi);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (colour::groove);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    // Placed from the right edge; the button area JUCE passes in is ignored. The arrow is 8 wide
    // and 5 high.
    const auto ax = r.getRight() - 14.0f;
    const auto ay = r.getCentreY();
    juce::Path arrow;
    arrow.addTriangle (ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (colour::textDim);
    g.fillPath (arrow);

    if (showsFocus (box))
        drawFocusRing (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) }, 6.0f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return body (13.5f, true); }

juce::Font LookAndFeel::getPopupMenuFont() { return body (13.5f, false); }

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (colour::plateHi.brighter (0.1f));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (colour::plateHi);
    // The same rectangle and radius as in drawTextEditorOutline, so the outline runs along the
    // edge of the fill; change both together.
    g.fillRoundedRectangle (onPixelCentres ({ 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) }),
                            4.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus is shown by the outline's colour alone, without the focus ring other controls get.
    g.setColour (editor.hasKeyboardFocus (true) ? colour::accent : colour::groove);
    g.drawRoundedRectangle (onPixelCentres ({ 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) }),
                            4.0f, 1.0f);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (colour::plateHi);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (colour::groove.brighter (0.2f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

    g.setFont (body (12.5f, false));
    g.setColour (colour::text);
    // These insets take 20 of the width and 10 of the height, and getTooltipBounds adds 24 and 12,
    // so its padding has to grow with them. Text is held to four lines.
    g.drawFittedText (text, { 10, 5, juce::jmax (width - 20, 0), juce::jmax (height - 10, 0) },
                      juce::Justification::centredLeft, 4, 0.0f);
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Must measure with the font drawTooltip draws with, or the planned lines do not match the
    // text.
    const auto textWidth = stringWidth (body (12.5f, false), text);
    // Text 700 pixels wide needs 700 / 296 = 2.36, so 3 lines: the tip becomes 320 x 63. Empty
    // text still counts as one line.
    const auto lines = juce::jmax (1, static_cast<int> (std::ceil (textWidth / static_cast<float> (tooltipWrapWidth))));
    const auto height = 17 * lines + 12;
    const auto width = juce::jmin (static_cast<int> (textWidth), tooltipWrapWidth) + 24;

    // Open away from the nearer edge of the window, so the tip stays clear of the pointer.
    const auto pointerOnLeftHalf = parentArea.getX() + parentArea.getWidth() / 2 >= screenPos.x;
    // On the right half the tip ends 12 pixels before the pointer: at x = 900 a 144 wide tip
    // starts at 744. The final constraint can still move it to fit the parent area.
    const auto x = pointerOnLeftHalf ? screenPos.x + 18 : screenPos.x - width - 12;

    return juce::Rectangle<int> { x, screenPos.y + 18, width, height }.constrainedWithin (parentArea);
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (isMouseOver || isMouseDragging ? colour::accent : colour::textDim);

    // Three ridges across the corner, spread over the grip whatever its size.
    const auto side = static_cast<float> (juce::jmin (w, h));
    // The ridges stop 1.5 short of the edges, leaving room for their thickness. In a 16 x 16 grip
    // the longest runs from (1.7, 14.5) to (14.5, 1.7).
    const auto right = static_cast<float> (w) - 1.5f;
    const auto bottom = static_cast<float> (h) - 1.5f;
    for (const auto d : { 0.3f, 0.55f, 0.8f })
        g.drawLine (right - d * side, bottom, right, bottom - d * side, 1.5f);
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    // thumbStart is already a position along the bar, so x or y is added only across it, with 2
    // pixels left free on each side. No track is painted behind the thumb.
    const auto thumb = isVertical ? juce::Rectangle<int> { x + 2, thumbStart, width - 4, thumbSize }
                                  : juce::Rectangle<int> { thumbStart, y + 2, thumbSize, height - 4 };

    g.setColour (isMouseOver ? colour::textFaint : colour::plateHi.brighter (0.1f));
    g.fillRoundedRectangle (thumb.toFloat(), 2.5f);
}

} // namespace velmora::theme
