#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the tests, the thread check and the benchmarks do to the window as a user would: press and
// move the mouse on a control, click through the window, find a button by its text.
namespace velmora::testing
{

// A mouse event on `component` at `position` for a press that began at `pressedAt`.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> pressedAt)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             pressedAt,
             now,
             1,
             position != pressedAt };
}

// A click of the left button at `position` in `window`, which must be on the desktop, delivered
// through its peer as the system delivers one: the keyboard focus, the mouse listeners and all.
inline void clickThroughPeer (juce::Component& window, juce::Point<float> position)
{
    auto* peer = window.getPeer();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys::leftButtonModifier, pressure, 0.0f, now);
    peer->handleMouseEvent (mouse, position, {}, pressure, 0.0f, now + 1);
}

// The first button below `parent` (at any depth) whose text is `text`.
inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

} // namespace velmora::testing
