/*
 * Turns a click on the window's resize corner into a menu of sizes, leaving drags to JUCE's own
 * corner component. The current size is asked for each time the menu opens, and a pick goes
 * straight to the owner's callback, so no size is stored here.
 */
#include "editor/SizeGrip.h"

#include "editor/WindowSize.h"

#include <cmath>

namespace velmora
{

SizeGrip::SizeGrip (juce::Component& window, juce::ComponentBoundsConstrainer& limits,
                    std::function<double()> percentNowFn, std::function<void (int)> chooseFn)
    : juce::ResizableCornerComponent (&window, &limits),
      percentNow (std::move (percentNowFn)),
      choose (std::move (chooseFn))
{
    setTitle ("Window size");
    setTooltip ("Drag to resize the window, or click for a size");
    setRepaintsOnMouseActivity (true);
}

void SizeGrip::showMenu (juce::Component& target)
{
    const auto now = percentNow();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Window size");

    // The percentage doubles as the item's id, so the menu's result needs no lookup. A listed 100
    // is ticked at 100.4 but not at 101; between listed sizes nothing is ticked.
    for (const auto percent : window::listedPercents)
        menu.addItem (percent, juce::String (percent) + " %", true, std::abs (now - percent) < 0.5);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safeThis = juce::Component::SafePointer<SizeGrip> (this)] (int result)
                        {
                            // The menu closes later, when the grip may be gone; 0 means it was
                            // dismissed.
                            if (safeThis != nullptr && result != 0)
                                safeThis->choose (result);
                        });
}

void SizeGrip::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableCornerComponent::mouseUp (e);

    if (! e.mouseWasDraggedSinceMouseDown())
        showMenu (*this);
}

std::unique_ptr<juce::AccessibilityHandler> SizeGrip::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu, [this] { showMenu (*this); }));
}

} // namespace velmora
