#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{

// One button of a set of which exactly one is chosen, the chosen one lit with setToggleState. Screen
// readers know it as a radio button that is checked while it is lit, and are told when that
// changes; pressing it through them clicks it. Clicks never change its state by themselves.
class ChoiceButton final : public juce::TextButton
{
public:
    ChoiceButton() = default;
    explicit ChoiceButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButton)
};

} // namespace velmora::ui
