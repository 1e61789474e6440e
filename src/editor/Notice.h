#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

// A line of news laid over the window: an amber light, what is wrong in bold, what to do about it
// and, given an action, a button at its end that does it. Clicks beside the button pass through to
// whatever lies underneath. Screen readers read it as text, its title being what is wrong and its
// description what to do, and reach the button as any other.
class Notice final : public juce::Component
{
public:
    Notice (const juce::String& problem, const juce::String& remedy, const juce::String& actionText = {},
            std::function<void()> action = {});

    juce::TextButton& getActionButton() noexcept { return actionButton; }

    // How wide the notice must be to show its whole line.
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int actionWidth() const;

    juce::TextButton actionButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notice)
};

} // namespace velmora
