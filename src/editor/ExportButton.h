#pragma once

#include "export/ExportJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora
{

// An export button with two gestures: a plain click saves through a dialog, and pulling the
// pointer 8 pixels or more out of a press drags the file out of the window, so it can be dropped
// straight onto a host's track. A press that became a drag never also saves. A file still being
// rendered when the drag begins shows its progress on the button; the drag then starts when the
// file is done, if the button is still held. While a job runs, the button shows how far it got.
class ExportButton final : public juce::TextButton
{
public:
    static constexpr int dragThreshold = 8;

    explicit ExportButton (const juce::String& buttonText);

    // The job whose file a drag hands out, finished or still rendering; null when there is none.
    std::function<std::shared_ptr<ExportJob>()> jobForDrag;

    // Told once the file of a drag has finished, and whether the drag could begin with it.
    std::function<void (std::shared_ptr<ExportJob> job, bool dragStarted)> onDragFile;

    // The plain-click action.
    std::function<void()> onSave;

    // Hands a finished file to the system's drag and drop. Tests put their own here.
    std::function<void (const juce::File&)> startDrag;

    // Shows the progress of a job on the button until it has finished.
    void showProgressOf (std::shared_ptr<const ExportJob> job);

    // True while a job shown on the button, or a drag waiting for its file, has not finished.
    bool isBusy() const;

    // Called on every frame of the window: follows the progress shown and starts a waiting drag.
    void tick();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void finishDrag();
    float progressShown() const;

    bool dragging = false;
    bool held = false;
    std::shared_ptr<ExportJob> waitingDrag;
    std::shared_ptr<const ExportJob> shownJob;
    float paintedProgress = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButton)
};

} // namespace velmora
