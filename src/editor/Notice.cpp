/*
 * Draws a pill-shaped line of news and works out the width it needs. The two texts are kept in the
 * component's own title and description, which the constructor sets and the measuring and painting
 * read back, so the eye and a screen reader get the same strings. Whether the button is visible
 * records whether an action was given, and actionWidth() turns that into the room kept for it.
 */
#include "editor/Notice.h"

#include "theme/Theme.h"

#include <cmath>

namespace velmora
{

namespace
{
    constexpr float textSize = 13.0f;
    constexpr float lightSpace = 30.0f; // the light and the room around it, left of the text
    constexpr float gap = 6.0f; // between the problem and the remedy
    constexpr float rightPadding = 14.0f;
    constexpr int actionPadding = 24; // around the button's text
    constexpr int actionInset = 4; // between the button and the notice's edge

    // Has to use the same font as paint(), since the remedy is drawn from where this width ends.
    float problemWidth (const juce::Component& notice)
    {
        return theme::stringWidth (theme::uiBold (textSize), notice.getTitle());
    }
} // namespace

Notice::Notice (const juce::String& problem, const juce::String& remedy, const juce::String& actionText,
                std::function<void()> action)
    : actionButton (actionText)
{
    setTitle (problem);
    setDescription (remedy);
    setInterceptsMouseClicks (false, true);

    if (action)
    {
        actionButton.onClick = std::move (action);
        addAndMakeVisible (actionButton);
    }
}

int Notice::actionWidth() const
{
    // This is the button's own flag, set in the constructor, so the width can be asked for before
    // the notice is on screen.
    if (! actionButton.isVisible())
        return 0;

    const auto font = theme::uiBold (11.0f);
    return static_cast<int> (std::ceil (theme::stringWidth (font, actionButton.getButtonText()))) + actionPadding;
}

int Notice::getIdealWidth() const
{
    const auto remedy = theme::stringWidth (theme::body (textSize), getDescription());
    // The inset counts only along with a button: a text part of 200.3 rounds up to 201, and a
    // button of 70 brings the total to 201 + 74 = 275.
    const auto action = actionWidth() > 0 ? actionWidth() + actionInset : 0;
    return static_cast<int> (std::ceil (lightSpace + problemWidth (*this) + gap + remedy + rightPadding)) + action;
}

void Notice::resized()
{
    actionButton.setBounds (getLocalBounds().reduced (actionInset).removeFromRight (actionWidth()));
}

void Notice::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = 0.5f * bounds.getHeight();

    // Opaque, so the club moving underneath never shows through the text.
    g.setColour (theme::colour::plateHi);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (theme::colour::amber.withAlpha (0.7f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);

    theme::drawLed (g, { bounds.getX() + 16.0f, bounds.getCentreY() }, 3.5f, theme::colour::amber, true);

    auto text = bounds.withTrimmedLeft (lightSpace);
    const auto problem = text.removeFromLeft (problemWidth (*this) + gap);

    g.setFont (theme::uiBold (textSize));
    g.setColour (theme::colour::text);
    g.drawText (getTitle(), problem, juce::Justification::centredLeft, false);

    g.setFont (theme::body (textSize));
    g.setColour (theme::colour::textDim);
    // In a notice narrower than its ideal width the remedy is cut short with an ellipsis.
    g.drawText (getDescription(), text.withTrimmedRight (static_cast<float> (actionWidth())),
                juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> Notice::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace velmora
