#include "editor/ExportButton.h"

namespace velmora
{

ExportButton::ExportButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

void ExportButton::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    juce::TextButton::mouseDown (e);
}

// The base button's drag handling is left out on purpose: it would release the pressed look as
// soon as the pointer leaves the button, which is exactly what a drag out to the host does.
void ExportButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < dragThreshold || ! fileForDrag)
        return;

    dragging = true;
    const auto file = fileForDrag();

    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
}

void ExportButton::clicked()
{
    if (! dragging && onSave)
        onSave();

    dragging = false;
}

} // namespace velmora
