/*
 * Turns clicks and drags on the strip into files and reports the results. A click on WAV or MIDI
 * goes through saveExport, a dialog, finishSave, confirmReplace if the file exists, and startSave,
 * which hands the job to a background worker. Finished saves are found by polling in update, so
 * their results show only while it keeps being called. A drag gets its job from dragFiles through
 * dragJob, and dragFileDone hears how it went. Both paths export the selected target and share one
 * status line.
 */
#include "editor/ExportStrip.h"

#include "editor/ExportFolders.h"
#include "theme/Theme.h"

namespace velmora
{

const juce::String ExportStrip::idleHint { "Click to save, or drag WAV / MIDI straight into your DAW." };

// Stores snapshotOf without calling it, and has to: the Editor passes one that reads the Editor
// itself, whose other members are still being built at this point.
ExportStrip::ExportStrip (juce::Component& w, SnapshotOf s)
    : window (w), snapshotOf (std::move (s)), dragFiles ([] { return newDragFileFolder(); })
{
    for (size_t k = 0; k < exportTargets.size(); ++k)
    {
        const auto shown = exportTargets[k];
        const auto name = shown.name().toUpperCase();
        auto& button = targetButtons[k];

        button.setButtonText (name);
        button.setTitle ("Export target: " + name);
        button.setTooltip (shown == ExportTarget::wholeLoop()
                               ? juce::String ("Export the whole loop (the parts that are on)")
                               : "Export only the " + name.toLowerCase());
        // The button does not flip itself. selectTarget sets all of them, so a second click on the
        // lit target cannot switch it off.
        button.setClickingTogglesState (false);
        button.setToggleState (shown == target, juce::dontSendNotification);
        button.onClick = [this, shown] { selectTarget (shown); };
        addAndMakeVisible (button);
    }

    wavButton.setTooltip ("Click: save a loop-ready WAV. Drag: drop it straight into your DAW.");
    midiButton.setTooltip ("Click: save a MIDI file. Drag: drop it straight into your DAW.");

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
    {
        auto& button = buttonFor (format);
        button.getProperties().set ("primary", true);
        button.onSave = [this, format] { saveExport (format); };
        button.jobForDrag = [this, format] { return dragJob (format); };
        button.onDragFile = [this] (std::shared_ptr<ExportJob> job, bool started)
        { dragFileDone (std::move (job), started); };
        addAndMakeVisible (button);
    }

    folderButton.setTooltip ("Show the export folder");
    folderButton.onClick = [this] { showFolder(); };
    addAndMakeVisible (folderButton);

    // Counting starts at 1 because JUCE takes a focus order of 0 to mean that none was set.
    int order = 0;
    for (auto& button : targetButtons)
        button.setExplicitFocusOrder (++order);
    for (auto* button : std::initializer_list<juce::Button*> { &wavButton, &midiButton, &folderButton })
        button->setExplicitFocusOrder (++order);
}

ExportStrip::~ExportStrip()
{
    // A question still open would otherwise outlive the strip that acts on its answer.
    delete question.getComponent();
}

// Each removeFrom call shrinks the row, so the order of the calls is the layout. The status line
// gets what is left: the width minus 78 for the caption, 62 per target, 132 for WAV and MIDI with
// their gaps, and 128 on the right, less 16 of margin.
void ExportStrip::resized()
{
    // One row, left to right: the caption, the targets, WAV and MIDI, the status line, SHOW FOLDER.
    auto row = getLocalBounds().withSizeKeepingCentre (getWidth(), 30);

    captionArea = row.removeFromLeft (78).withTrimmedLeft (16).reduced (0, 6);

    for (auto& button : targetButtons)
    {
        button.setBounds (row.removeFromLeft (60));
        row.removeFromLeft (2);
    }

    row.removeFromLeft (8);
    wavButton.setBounds (row.removeFromLeft (60));
    row.removeFromLeft (4);
    midiButton.setBounds (row.removeFromLeft (60));

    row.removeFromRight (14);
    folderButton.setBounds (row.removeFromRight (114));

    statusArea = row.withTrimmedLeft (10).withTrimmedRight (6).expanded (0, 3);
}

void ExportStrip::paint (juce::Graphics& g)
{
    theme::drawEngraved (g, "Export", captionArea.toFloat(), juce::Justification::centredLeft, 10.0f);

    g.setFont (theme::body (11.5f));
    g.setColour (theme::colour::textDim);
    g.drawFittedText (status, statusArea, juce::Justification::centredLeft, 2, 0.85f);
}

// Leaves a report standing; the next update sees that the snapshot differs and clears it. The
// toggles change without notification, as otherwise they would trigger onClick and come back here.
void ExportStrip::selectTarget (ExportTarget chosen)
{
    target = chosen;

    for (size_t k = 0; k < exportTargets.size(); ++k)
        targetButtons[k].setToggleState (exportTargets[k] == chosen, juce::dontSendNotification);
}

juce::String ExportStrip::exportFileName (ExportFormat format, ExportTarget which) const
{
    // Qualified because the member of the same name hides the free function.
    return velmora::exportFileName (snapshotOf (which), format);
}

bool ExportStrip::isExporting() const { return wavButton.isBusy() || midiButton.isBusy(); }

void ExportStrip::update (double nowMs)
{
    const auto current = snapshotOf (target);
    dragFiles.update (current, nowMs);

    if (reportedFor.has_value() && *reportedFor != current)
        clearReport();

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
    {
        // A reference, so that setting it to null below empties the slot and the save is reported
        // once. If both formats finish in the same frame, MIDI comes second and its report is the
        // one that stays.
        auto& job = saving[slot (format)];

        if (job != nullptr && job->isFinished())
        {
            // Only a successful save moves the folder, so a failed write does not change where the
            // next dialog starts.
            if (job->isSaved())
                lastFolder = job->getFile().getParentDirectory();

            const auto name = job->getFile().getFileName();
            report (job->isSaved() ? "Saved " + name : "Could not write " + name);
            job = nullptr;
        }

        // Needed on frames without a save too, since tick also starts a drag that was waiting for
        // its file.
        buttonFor (format).tick();
    }
}

// Called by the button when a drag begins with none waiting. The job may still be rendering; null
// means that no drag follows.
std::shared_ptr<ExportJob> ExportStrip::dragJob (ExportFormat format)
{
    const auto snapshot = snapshotOf (target);
    auto job = dragFiles.claim (snapshot, format);

    if (job == nullptr)
        report ("Could not write " + velmora::exportFileName (snapshot, format));
    else
        clearReport();

    return job;
}

// The name is read before giveBack, which takes the job away. A failed job arrives with
// dragStarted false, so it is both reported and given back.
void ExportStrip::dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted)
{
    // Where a drag ends is the system's business: whether the file was dropped, and where, is never
    // known here, so a drag reports only a file that could not be written.
    if (! job->isSaved())
        report ("Could not write " + job->getFile().getFileName());

    // Released before its file was ready: nothing was dropped, so the file can serve the next drag.
    if (! dragStarted)
        dragFiles.giveBack (std::move (job));
}

void ExportStrip::startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file)
{
    auto& job = saving[slot (format)];
    job = saves.submit (snapshot, format, file);
    buttonFor (format).showProgressOf (job);
    report ("Saving " + file.getFileName() + " ...");
}

// Remembers what would be exported now, not what the text is about. A save that ends after the
// loop has changed is therefore still reported, and stays until the next change.
void ExportStrip::report (const juce::String& text)
{
    status = text;
    reportedFor = snapshotOf (target);
    repaint (statusArea);
}

void ExportStrip::clearReport()
{
    status = idleHint;
    reportedFor.reset();
    repaint (statusArea);
}

juce::File ExportStrip::currentExportFolder() const
{
    const auto folder = lastFolder.isDirectory() ? lastFolder : exportFolder();
    folder.createDirectory();
    return folder;
}

void ExportStrip::saveExport (ExportFormat format)
{
    // One save of a format at a time: the button shows its progress until it is done.
    if (buttonFor (format).isBusy())
        return;

    clearReport();

    const auto snapshot = snapshotOf (target);
    const auto start = currentExportFolder().getChildFile (velmora::exportFileName (snapshot, format));
    const auto wav = format == ExportFormat::wav;
    const auto pattern = wav ? "*.wav" : "*.mid";
    // The dialog answers later, when the strip may be gone, hence the SafePointer. The snapshot is
    // copied in, so the file matches the name that was offered.
    const auto finish =
        [safeThis = juce::Component::SafePointer<ExportStrip> (this), format, snapshot] (const juce::File& chosen)
    {
        if (safeThis != nullptr)
            safeThis->finishSave (chosen, format, snapshot);
    };

    // Without zenity or kdialog a "native" dialog on Linux never appears; JUCE's own browser then
    // opens inside the window, where a host cannot hide it behind its own. Neither dialog is asked
    // to warn about an existing file: finishSave asks, in one way for both.
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        saveDialog = std::make_unique<SaveDialog> (window, start, pattern,
                                                   [this, finish] (const juce::File& chosen)
                                                   {
                                                       // Only called while the dialog, and so this strip, exists.
                                                       saveDialog.reset();
                                                       finish (chosen);
                                                   });
        return;
    }

    // Kept in a member because launchAsync returns at once and the chooser must outlive the open
    // dialog.
    chooser = std::make_unique<juce::FileChooser> (wav ? "Save the loop as WAV" : "Save the loop as MIDI", start,
                                                   pattern, true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [finish] (const juce::FileChooser& finished) { finish (finished.getResult()); });
}

void ExportStrip::finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot)
{
    if (chosen == juce::File())
        return;

    // Done before the existence check, so the question concerns the file that will really be
    // written: "loop.mid" chosen for a WAV becomes "loop.wav", and that is the name looked up.
    const auto file = chosen.withFileExtension (format == ExportFormat::wav ? ".wav" : ".mid");

    if (file.existsAsFile())
        confirmReplace (file, [this, snapshot, format, file] { startSave (snapshot, format, file); });
    else
        startSave (snapshot, format, file);
}

void ExportStrip::confirmReplace (const juce::File& file, std::function<void()> replace)
{
    delete question.getComponent();

    // Made by the window's look, so that it looks like the window; Return answers Replace, Escape Cancel.
    question = getLookAndFeel().createAlertWindow (
        "Replace \"" + file.getFileName() + "\"?",
        "A file of that name already exists in \"" + file.getParentDirectory().getFileName()
            + "\". Replacing it overwrites its contents.",
        "Replace", "Cancel", {}, juce::MessageBoxIconType::QuestionIcon, 2, &window);

    // Returns at once; the answer comes through the callback. The last argument makes the window
    // delete itself when dismissed, which is why question is a SafePointer and not an owner.
    question->enterModalState (true,
                               juce::ModalCallbackFunction::create (
                                   [safeThis = juce::Component::SafePointer<ExportStrip> (this),
                                    replace = std::move (replace), name = file.getFileName()] (int result)
                                   {
                                       // Must come first: the replace action from finishSave holds
                                       // a plain pointer to the strip.
                                       if (safeThis == nullptr)
                                           return;
                                       // 1 is the first button, Replace; any other result leaves
                                       // the file alone.
                                       if (result == 1)
                                           replace();
                                       else
                                           safeThis->report ("Cancelled: " + name + " was left as it was");
                                   }),
                               true);
}

void ExportStrip::showFolder() { currentExportFolder().revealToUser(); }

} // namespace velmora
