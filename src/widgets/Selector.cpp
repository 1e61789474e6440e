/*
 * Keeps a set of buttons in step with one parameter. A click only writes the choice to the
 * parameter; the lighting follows when the attachment reports the value back, so host changes and
 * clicks take the same path.
 */
#include "widgets/Selector.h"

namespace velmora::ui
{

Selector::Selector (juce::RangedAudioParameter& parameter, juce::StringArray choices)
    : attachment (parameter, [this] (float value) { valueChanged (value); })
{
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = buttons.add (std::make_unique<ChoiceButton> (choices[i]));
        button->setClickingTogglesState (false);
        button->setWantsKeyboardFocus (true);
        button->setTitle (parameter.getName (64) + ": " + choices[i]);
        button->onClick = [this, i] { attachment.setValueAsCompleteGesture (static_cast<float> (i)); };
        addAndMakeVisible (button);
    }

    // Must follow the loop, as it lights one of the buttons just made. No onChange can be set yet,
    // so this first value is not announced.
    attachment.sendInitialUpdate();
}

void Selector::valueChanged (float value)
{
    current = juce::roundToInt (value);

    // Without notification, so that lighting a button is not taken for a click.
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setToggleState (i == current, juce::dontSendNotification);

    if (onChange != nullptr)
        onChange (current);
}

void Selector::setHorizontal (bool sideBySide)
{
    horizontal = sideBySide;
    // The bounds have not changed, so the layout has to be run by hand.
    resized();
}

void Selector::resized()
{
    const auto n = juce::jmax (buttons.size(), 1);
    auto area = getLocalBounds();

    if (horizontal)
    {
        // Whole pixels: three buttons in a width of 100 get 33 each, and the last pixel stays
        // empty.
        const auto cell = area.getWidth() / n;

        for (auto* button : buttons)
        {
            const auto slot = area.removeFromLeft (juce::jmin (cell, area.getWidth()));
            button->setBounds (slot.getX() + 1, slot.getY(), juce::jmax (slot.getWidth() - 2, 0), slot.getHeight());
        }
    }
    else
    {
        const auto cell = area.getHeight() / n;

        for (auto* button : buttons)
        {
            const auto slot = area.removeFromTop (juce::jmin (cell, area.getHeight()));
            button->setBounds (slot.getX(), slot.getY() + 1, slot.getWidth(), juce::jmax (slot.getHeight() - 2, 0));
        }
    }
}

} // namespace velmora::ui
