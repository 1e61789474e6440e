#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

// The grip in the window's bottom-right corner: dragged, it resizes the window within its
// constrainer's limits; clicked, it offers the listed sizes (as the window's background does on a
// right click). Screen readers know it as a button that opens the menu.
class SizeGrip final : public juce::ResizableCornerComponent, public juce::SettableTooltipClient
{
public:
    // `percentNow` tells which size to tick in the menu; `choose` gets the percentage picked.
    SizeGrip (juce::Component& window, juce::ComponentBoundsConstrainer& limits, std::function<double()> percentNow,
              std::function<void (int percent)> choose);

    // The listed sizes in a menu by `target`, the one nearest to now ticked.
    void showMenu (juce::Component& target);

    void mouseUp (const juce::MouseEvent&) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<double()> percentNow;
    std::function<void (int)> choose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SizeGrip)
};

} // namespace velmora
