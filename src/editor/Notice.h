#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

// A line of news laid over the window: an amber light, what is wrong in bold and what to do about
// it. Clicks pass through to whatever lies underneath. Screen readers read it as text, its title
// being what is wrong and its description what to do.
class Notice final : public juce::Component
{
public:
    Notice (const juce::String& problem, const juce::String& remedy);

    // How wide the notice must be to show its whole line.
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notice)
};

} // namespace velmora
