#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

// A dark veil over the whole window while one of its dialogs is open, so the dialog stands out from
// the controls it keeps the user from. It lies under whatever is added to the window after it.
class Dimmer final : public juce::Component
{
public:
    Dimmer();

    // Veils `window` (again, if it is already veiled) or lifts the veil.
    void cover (juce::Component& window);
    void uncover();

    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dimmer)
};

} // namespace velmora
