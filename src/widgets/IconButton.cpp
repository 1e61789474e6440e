/*
 * Paints buttons whose face is a filled vector path instead of text. On each paint the
 * look-and-feel draws the plate first, then a centred square is measured, a colour is chosen from
 * the enabled and toggle states, and the path for the icon is built afresh and filled. The path
 * builders work purely in fractions of the rectangle they are given, so a symbol scales with its
 * button and no state is kept between paints.
 */
#include "widgets/IconButton.h"

#include "theme/Theme.h"

namespace velmora::ui
{
namespace
{
    juce::Path padlock (bool shut, juce::Rectangle<float> a)
    {
        // A body in the lower half and a shackle above it, whose right leg lifts out when open.
        const auto body = a.withTrimmedTop (0.45f * a.getHeight()).reduced (0.1f * a.getWidth(), 0.0f);
        const auto legs = body.reduced (0.2f * body.getWidth(), 0.0f);
        const auto top = a.getY() + (shut ? 0.05f : 0.0f) * a.getHeight();
        // The open shackle rises out of the area: in one 100 units square its arc peaks at -18,
        // and half the stroke takes it to -25. The margin paintButton leaves around the square has
        // room for that.
        const auto lift = shut ? 0.0f : 0.18f * a.getHeight();

        juce::Path shackle;
        shackle.startNewSubPath (legs.getX(), body.getY());
        shackle.lineTo (legs.getX(), top + 0.5f * legs.getWidth() - lift);
        shackle.addArc (legs.getX(), top - lift, legs.getWidth(), legs.getWidth(), -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi);
        // Shut, the right leg reaches the body; open, it ends where the arc does, at 6 of 100 with
        // the body starting at 45.
        shackle.lineTo (legs.getRight(), (shut ? body.getY() : top + 0.5f * legs.getWidth()) - lift);

        juce::Path path;
        // Stroking replaces whatever the destination path held, so the body has to be added
        // afterwards.
        juce::PathStrokeType (0.14f * a.getWidth()).createStrokedPath (path, shackle);
        path.addRoundedRectangle (body, 0.12f * body.getWidth());
        return path;
    }

    juce::Path curvedArrow (bool forward, juce::Rectangle<float> a)
    {
        // A half turn over the top, ending in a head that points down to where it started.
        const auto stroke = 0.13f * a.getWidth();
        const auto turn =
            a.reduced (0.12f * a.getWidth(), 0.2f * a.getHeight()).translated (0.0f, -0.04f * a.getHeight());

        juce::Path arc;
        arc.startNewSubPath (turn.getX(), turn.getBottom());
        arc.lineTo (turn.getX(), turn.getCentreY());
        arc.addArc (turn.getX(), turn.getY(), turn.getWidth(), turn.getHeight(), -juce::MathConstants<float>::halfPi,
                    juce::MathConstants<float>::halfPi, false);
        arc.lineTo (turn.getRight(), turn.getCentreY() + 0.1f * turn.getHeight());

        juce::Path path;
        juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (path, arc);

        const auto tipX = turn.getRight();
        const auto headY = turn.getCentreY() + 0.1f * turn.getHeight();
        const auto head = 0.28f * a.getWidth();
        // The base sits where the shaft ends. In a 100-unit square the head spans 60 to 116, so it
        // overhangs the area on the side it points down.
        path.addTriangle (tipX - head, headY, tipX + head, headY, tipX, headY + head);

        // The back arrow is the forward one mirrored.
        if (! forward)
            path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, a.getCentreX(), a.getCentreY()));
        return path;
    }

    juce::Path folder (juce::Rectangle<float> a)
    {
        // A tab on the back's upper left, and the front a little lower, with a gap between them.
        const auto back = a.reduced (0.02f * a.getWidth(), 0.12f * a.getHeight());
        const auto corner = 0.08f * a.getWidth();

        juce::Path path;
        path.addRoundedRectangle (back.getX(), back.getY(), 0.45f * back.getWidth(), 0.3f * back.getHeight(), corner);
        path.addRoundedRectangle (back.withTrimmedTop (0.15f * back.getHeight()), corner);

        juce::Path front;
        front.addRoundedRectangle (back.withTrimmedTop (0.33f * back.getHeight())
                                       .reduced (0.07f * back.getWidth(), 0.0f)
                                       .withTrimmedBottom (0.07f * back.getHeight()),
                                   corner);
        path.addPath (front);
        // With even-odd filling, whatever two shapes both cover stays empty: the front lies wholly
        // inside the back, so it shows as an opening.
        path.setUsingNonZeroWinding (false);
        return path;
    }
} // namespace

IconButton::IconButton (Icon iconToShow, const juce::String& title) : juce::Button (title), icon (iconToShow)
{
    setTitle (title);
    // Only the padlock flips its state when clicked; the other icons act as plain push buttons.
    setClickingTogglesState (icon == Icon::lock);
}

juce::Path IconButton::shape (Icon icon, bool on, juce::Rectangle<float> area)
{
    switch (icon)
    {
        case Icon::lock: return padlock (on, area);
        case Icon::folder: return folder (area);
        case Icon::back:
        case Icon::forward: break;
    }
    // Both arrows leave the switch to end up here; like the folder, they ignore `on`.
    return curvedArrow (icon == Icon::forward, area);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, theme::colour::plateHi, highlighted, down);

    const auto on = getToggleState();
    // The shorter side decides, so the symbol stays square on an oblong button: 40 by 30 gives
    // 18.6.
    const auto side = 0.62f * static_cast<float> (juce::jmin (getWidth(), getHeight()));
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);

    // Disabled wins over on: a locked padlock that is disabled is still drawn shut, but faint.
    if (! isEnabled())
        g.setColour (theme::colour::textFaint);
    else
        g.setColour (on ? theme::colour::accentHot : theme::colour::textDim);

    g.fillPath (shape (icon, on, area));
}

} // namespace velmora::ui
