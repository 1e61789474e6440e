#include "editor/ExportButton.h"

#include "editor/FileUri.h"

#include <cmath>

namespace velmora
{

namespace
{
    // JUCE hands X11 drop targets "file://" plus the raw path, which they misread as soon as the
    // path holds a space or a "#"; a string that already is a URI it passes on unchanged.
    juce::String dragItem (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD
        return fileUri (file);
#else
        return file.getFullPathName();
#endif
    }

    bool isRunning (const std::shared_ptr<const ExportJob>& job) { return job != nullptr && ! job->isFinished(); }
} // namespace

ExportButton::ExportButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    startDrag = [this] (const juce::File& file)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles ({ dragItem (file) }, false, this); };
}

void ExportButton::showProgressOf (std::shared_ptr<const ExportJob> job)
{
    shownJob = std::move (job);
    tick();
}

bool ExportButton::isBusy() const { return isRunning (shownJob) || waitingDrag != nullptr; }

void ExportButton::tick()
{
    if (waitingDrag != nullptr && waitingDrag->isFinished())
        finishDrag();

    if (shownJob != nullptr && shownJob->isFinished())
        shownJob = nullptr;

    // Whole percents are all the eye can tell apart on a 60-pixel button.
    const auto progress = progressShown();
    if (std::round (progress * 100.0f) != std::round (paintedProgress * 100.0f))
        repaint();
}

float ExportButton::progressShown() const
{
    if (waitingDrag != nullptr)
        return waitingDrag->getProgress();

    return isRunning (shownJob) ? shownJob->getProgress() : -1.0f;
}

void ExportButton::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    held = true;
    juce::TextButton::mouseDown (e);
}

// The base button's drag handling is left out on purpose: it would release the pressed look as
// soon as the pointer leaves the button, which is exactly what a drag out to the host does.
void ExportButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < dragThreshold || ! jobForDrag)
        return;

    dragging = true;

    // A drag that still waits for its file from an earlier press is this press's drag too.
    if (waitingDrag == nullptr)
        waitingDrag = jobForDrag();

    if (waitingDrag != nullptr && waitingDrag->isFinished())
        finishDrag();
    else
        tick();
}

void ExportButton::mouseUp (const juce::MouseEvent& e)
{
    held = false;
    juce::TextButton::mouseUp (e);
}

void ExportButton::finishDrag()
{
    auto job = std::move (waitingDrag);
    waitingDrag = nullptr;

    const auto start = job->isSaved() && held;

    if (start && startDrag)
        startDrag (job->getFile());

    if (onDragFile)
        onDragFile (std::move (job), start);
}

void ExportButton::clicked()
{
    if (! dragging && onSave)
        onSave();

    dragging = false;
}

void ExportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    paintedProgress = progressShown();
    if (paintedProgress < 0.0f)
        return;

    // What is still to come is shaded, and a bar along the bottom fills up as the render goes.
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = juce::jmin (0.3f * area.getHeight(), 6.0f);
    const auto doneWidth = area.getWidth() * juce::jlimit (0.0f, 1.0f, paintedProgress);

    juce::Path shape;
    shape.addRoundedRectangle (area, corner);
    g.saveState();
    g.reduceClipRegion (shape);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (area.withTrimmedLeft (doneWidth));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.fillRect (area.withTop (area.getBottom() - 3.0f).withWidth (doneWidth));
    g.restoreState();
}

} // namespace velmora
