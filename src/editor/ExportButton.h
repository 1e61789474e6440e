#pragma once

#include "export/ExportJob.h"
#include "export/Stems.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora
{

// An export button with two gestures: a plain click saves through a dialog, and pulling the
// pointer 8 pixels or more out of a press drags the export out of the window, so it can be dropped
// straight onto a host's track. A press that became a drag never also saves. An export still being
// rendered when the drag begins shows its progress on the button; the drag then starts when the
// export is done, if the button is still held. While a job runs, the button shows how far it got.
//
// `Job` is what the button renders, and `Dragged` what a drag of it hands the system: an export
// job's file, or a stem job's files, all in one drag.
template <typename Job, typename Dragged>
class ExportButtonOf final : public juce::TextButton
{
public:
    static constexpr int dragThreshold = 8;

    explicit ExportButtonOf (const juce::String& buttonText);

    // The job whose export a drag hands out, finished or still rendering; null when there is none.
    std::function<std::shared_ptr<Job>()> jobForDrag;

    // Told once the export of a drag has finished, and whether the drag could begin with it.
    std::function<void (std::shared_ptr<Job> job, bool dragStarted)> onDragFile;

    // The plain-click action.
    std::function<void()> onSave;

    // Hands a finished export to the system's drag and drop. Tests put their own here.
    std::function<void (const Dragged&)> startDrag;

    // Shows the progress of a job on the button until it has finished.
    void showProgressOf (std::shared_ptr<const Job> job);

    // True while a job shown on the button, or a drag waiting for its export, has not finished.
    bool isBusy() const;

    // Called on every frame of the window: follows the progress shown and starts a waiting drag.
    void tick();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Return, and space as on the system's own buttons, save as a click does.
    bool keyPressed (const juce::KeyPress&) override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void finishDrag();
    float progressShown() const;

    bool dragging = false;
    bool held = false;
    std::shared_ptr<Job> waitingDrag;
    std::shared_ptr<const Job> shownJob;
    float paintedProgress = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButtonOf)
};

// WAV and MIDI: a drag hands out the file.
using ExportButton = ExportButtonOf<ExportJob, juce::File>;

// STEMS: a drag hands out every file of the stem folder at once.
using StemsButton = ExportButtonOf<StemJob, juce::Array<juce::File>>;

extern template class ExportButtonOf<ExportJob, juce::File>;
extern template class ExportButtonOf<StemJob, juce::Array<juce::File>>;

} // namespace velmora
