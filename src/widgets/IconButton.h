#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{

// A small button that shows a drawn symbol instead of a label, on the same face as the text buttons:
// a padlock, open, or shut and lit while the button is on, a curved arrow back or forward, or a folder.
// Screen readers know it by its title; a padlock is checked while it is on.
class IconButton final : public juce::Button
{
public:
    enum class Icon
    {
        lock,
        back,
        forward,
        folder
    };

    IconButton (Icon icon, const juce::String& title);

    // The symbol drawn into `area` (a padlock shut when `on`).
    static juce::Path shape (Icon icon, bool on, juce::Rectangle<float> area);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    const Icon icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace velmora::ui
