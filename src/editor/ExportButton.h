#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

// An export button with two gestures: a plain click saves through a dialog, and pulling the
// pointer 8 pixels or more out of a press renders the file and drags it out of the window, so it
// can be dropped straight onto a host's track. A press that became a drag never also saves.
class ExportButton : public juce::TextButton
{
public:
    static constexpr int dragThreshold = 8;

    explicit ExportButton (const juce::String& buttonText);

    // Produces the file to drag, rendering and writing it first; a file that does not exist
    // afterwards (the write failed) is not dragged.
    std::function<juce::File()> fileForDrag;

    // The plain-click action.
    std::function<void()> onSave;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

protected:
    void clicked() override;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButton)
};

} // namespace velmora
