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

    juce::StringArray dragItems (const juce::File& file) { return { dragItem (file) }; }

    juce::StringArray dragItems (const juce::Array<juce::File>& files)
    {
        juce::StringArray items;
        for (const auto& file : files)
            items.add (dragItem (file));
        return items;
    }

    const juce::File& exported (const ExportJob& job) { return job.getFile(); }
    const juce::Array<juce::File>& exported (const StemJob& job) { return job.getFiles(); }

    template <typename Job>
    bool isRunning (const std::shared_ptr<const Job>& job)
    {
        return job != nullptr && ! job->isFinished();
    }
} // namespace

template <typename Job, typename Dragged>
ExportButtonOf<Job, Dragged>::ExportButtonOf (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    startDrag = [this] (const Dragged& dragged)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (dragItems (dragged), false, this); };
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::showProgressOf (std::shared_ptr<const Job> job)
{
    shownJob = std::move (job);
    tick();
}

template <typename Job, typename Dragged>
bool ExportButtonOf<Job, Dragged>::isBusy() const
{
    return isRunning (shownJob) || waitingDrag != nullptr;
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::tick()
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

template <typename Job, typename Dragged>
float ExportButtonOf<Job, Dragged>::progressShown() const
{
    if (waitingDrag != nullptr)
        return waitingDrag->getProgress();

    return isRunning (shownJob) ? shownJob->getProgress() : -1.0f;
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    held = true;
    juce::TextButton::mouseDown (e);
}

// The base button's drag handling is left out on purpose: it would release the pressed look as
// soon as the pointer leaves the button, which is exactly what a drag out to the host does.
template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < dragThreshold || ! jobForDrag)
        return;

    dragging = true;

    // A drag that still waits for its export from an earlier press is this press's drag too.
    if (waitingDrag == nullptr)
        waitingDrag = jobForDrag();

    if (waitingDrag != nullptr && waitingDrag->isFinished())
        finishDrag();
    else
        tick();
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::mouseUp (const juce::MouseEvent& e)
{
    held = false;
    juce::TextButton::mouseUp (e);
}

template <typename Job, typename Dragged>
bool ExportButtonOf<Job, Dragged>::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::spaceKey) && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::finishDrag()
{
    auto job = std::move (waitingDrag);
    waitingDrag = nullptr;

    const auto start = job->isSaved() && held;

    if (start && startDrag)
        startDrag (exported (*job));

    if (onDragFile)
        onDragFile (std::move (job), start);
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::clicked()
{
    if (! dragging && onSave)
        onSave();

    dragging = false;
}

template <typename Job, typename Dragged>
void ExportButtonOf<Job, Dragged>::paintButton (juce::Graphics& g, bool highlighted, bool down)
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

template class ExportButtonOf<ExportJob, juce::File>;
template class ExportButtonOf<StemJob, juce::Array<juce::File>>;

} // namespace velmora
