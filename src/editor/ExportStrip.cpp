#include "editor/ExportStrip.h"

#include "editor/ExportFolders.h"
#include "theme/Theme.h"

namespace velmora
{

const juce::String ExportStrip::idleHint { "Click to save, or drag straight into your DAW." };

ExportStrip::ExportStrip (juce::Component& w, SnapshotOf s)
    : window (w),
      snapshotOf (std::move (s)),
      dragFiles ([] { return newDragFileFolder(); }),
      dragStems ([] { return newDragFileFolder(); })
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

    // Stems are the whole loop taken apart, so a part chosen as the target does not narrow them: a
    // producer who picked the kick for its WAV still expects every part from STEMS.
    stemsButton.setDescription ("Each part that is on as a WAV of its own, the space, the whole loop and its "
                                "MIDI, in one folder");
    stemsButton.setTooltip ("Click: save the whole loop's stems in a folder. Drag: drop them all into your DAW, "
                            "one track each. Always the whole loop, whichever target is chosen.");
    stemsButton.getProperties().set ("primary", true);
    stemsButton.onSave = [this] { saveStems(); };
    stemsButton.jobForDrag = [this] { return dragStemsJob(); };
    stemsButton.onDragFile = [this] (std::shared_ptr<StemJob> job, bool started)
    { dragStemsDone (std::move (job), started); };
    addAndMakeVisible (stemsButton);

    folderButton.setTooltip ("Show the export folder in your file manager");
    folderButton.onClick = [this] { showFolder(); };
    addAndMakeVisible (folderButton);

    int order = 0;
    for (auto& button : targetButtons)
        button.setExplicitFocusOrder (++order);
    for (auto* button : std::initializer_list<juce::Button*> { &wavButton, &midiButton, &stemsButton, &folderButton })
        button->setExplicitFocusOrder (++order);
}

ExportStrip::~ExportStrip()
{
    // A question still open would otherwise outlive the strip that acts on its answer.
    delete question.getComponent();
}

void ExportStrip::resized()
{
    // One row, left to right: the caption, the targets, WAV, MIDI and STEMS, the status line, SHOW FOLDER.
    auto row = getLocalBounds().withSizeKeepingCentre (getWidth(), 30);

    captionArea = row.removeFromLeft (64).withTrimmedLeft (12).reduced (0, 6);

    for (auto& button : targetButtons)
    {
        button.setBounds (row.removeFromLeft (54));
        row.removeFromLeft (2);
    }

    row.removeFromLeft (8);
    for (auto* button : std::initializer_list<juce::Button*> { &wavButton, &midiButton, &stemsButton })
    {
        button->setBounds (row.removeFromLeft (button == &stemsButton ? 64 : 56));
        row.removeFromLeft (4);
    }

    row.removeFromRight (14);
    folderButton.setBounds (row.removeFromRight (32));

    statusArea = row.withTrimmedLeft (6).withTrimmedRight (6).expanded (0, 3);
}

void ExportStrip::paint (juce::Graphics& g)
{
    theme::drawEngraved (g, "Export", captionArea.toFloat(), juce::Justification::centredLeft, 10.0f);

    g.setFont (statusFont());
    g.setColour (theme::colour::textDim);
    g.drawFittedText (status, statusArea, juce::Justification::centredLeft, 2, 0.85f);
}

juce::Font ExportStrip::statusFont() { return theme::body (11.5f); }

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

bool ExportStrip::isExporting() const { return wavButton.isBusy() || midiButton.isBusy() || stemsButton.isBusy(); }

void ExportStrip::update (double nowMs)
{
    const auto current = snapshotOf (target);
    const auto loop = wholeLoop();
    dragFiles.update (current, nowMs);
    dragStems.update (loop, nowMs);

    if (reportedFor.has_value() && *reportedFor != std::make_pair (current, loop))
        clearReport();

    reportFinishedSaves();

    if (folderOpener.hasFailed())
        reportNoFileManager();

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
        buttonFor (format).tick();
    stemsButton.tick();
}

void ExportStrip::reportFinishedSaves()
{
    const auto finished = [this] (const juce::File& place, bool saved)
    {
        if (saved)
            lastFolder = place.getParentDirectory();

        report ((saved ? "Saved " : "Could not write ") + place.getFileName());
    };

    for (auto& job : saving)
        if (job != nullptr && job->isFinished())
        {
            finished (job->getFile(), job->isSaved());
            job = nullptr;
        }

    if (savingStems != nullptr && savingStems->isFinished())
    {
        finished (savingStems->getFolder(), savingStems->isSaved());
        savingStems = nullptr;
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

std::shared_ptr<StemJob> ExportStrip::dragStemsJob()
{
    const auto loop = wholeLoop();
    auto job = dragStems.claim (loop);

    if (job == nullptr)
        report ("Could not write " + stemFolderName (loop));
    else
        clearReport();

    return job;
}

void ExportStrip::dragStemsDone (std::shared_ptr<StemJob> job, bool dragStarted)
{
    // As for a file: only stems that could not be written are reported.
    if (! job->isSaved())
        report ("Could not write " + job->getFolder().getFileName());

    if (! dragStarted)
        dragStems.giveBack (std::move (job));
}

void ExportStrip::startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file)
{
    auto& job = saving[slot (format)];
    job = saves.submit (snapshot, format, file);
    buttonFor (format).showProgressOf (job);
    report ("Saving " + file.getFileName() + " ...");
}

void ExportStrip::startStemSave (const ExportSnapshot& loop, const juce::File& folder, bool replacing)
{
    savingStems = stemSaves.submit (loop, folder, replacing);
    stemsButton.showProgressOf (savingStems);
    report ("Saving " + folder.getFileName() + " ...");
}

void ExportStrip::report (const juce::String& text)
{
    status = text;
    reportedFor = std::make_pair (snapshotOf (target), wholeLoop());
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

    openSaveDialog (
        juce::String (wav ? "Save WAV: " : "Save MIDI: ") + target.name(), start, wav ? "*.wav" : "*.mid",
        [safeThis = juce::Component::SafePointer<ExportStrip> (this), format, snapshot] (const juce::File& chosen)
        {
            if (safeThis != nullptr)
                safeThis->finishSave (chosen, format, snapshot);
        });
}

void ExportStrip::saveStems()
{
    if (stemsButton.isBusy())
        return;

    clearReport();

    const auto loop = wholeLoop();
    openSaveDialog ("Save stems: " + ExportTarget::wholeLoop().name(),
                    currentExportFolder().getChildFile (stemFolderName (loop)), {},
                    [safeThis = juce::Component::SafePointer<ExportStrip> (this), loop] (const juce::File& chosen)
                    {
                        if (safeThis != nullptr)
                            safeThis->finishStemSave (chosen, loop);
                    });
}

void ExportStrip::openSaveDialog (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                  std::function<void (const juce::File&)> finish)
{
    // An empty pattern names a folder.
    const auto folder = pattern.isEmpty();

    // Without zenity or kdialog a "native" dialog on Linux never appears; JUCE's own browser then
    // opens inside the window, where a host cannot hide it behind its own. Neither dialog is asked
    // to warn about an existing file: finishing the save asks, in one way for both.
    dimmer.cover (window);

    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        const auto done = [this, finish = std::move (finish)] (const juce::File& chosen)
        {
            // Only called while the dialog, and so this strip, exists.
            saveDialog.reset();
            dimmer.uncover();
            finish (chosen);
        };
        saveDialog = folder ? std::make_unique<SaveDialog> (window, title, start, done)
                            : std::make_unique<SaveDialog> (window, title, start, pattern, done);
        return;
    }

    // The system's dialogs open inside a folder they are given and leave the name empty, so a stem
    // folder that exists already is not proposed: the dialog starts beside it for a name to be typed.
    const auto proposed = folder && start.isDirectory() ? start.getParentDirectory() : start;

    chooser = std::make_unique<juce::FileChooser> (title, proposed, folder ? "*" : pattern, true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis = juce::Component::SafePointer<ExportStrip> (this),
                           finish = std::move (finish)] (const juce::FileChooser& finished)
                          {
                              if (safeThis != nullptr)
                                  safeThis->dimmer.uncover();
                              finish (finished.getResult());
                          });
}

void ExportStrip::finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot)
{
    if (chosen == juce::File())
        return;

    const auto file = chosen.withFileExtension (format == ExportFormat::wav ? ".wav" : ".mid");

    if (file.existsAsFile())
        confirmReplace (file,
                        "A file of that name already exists in \"" + file.getParentDirectory().getFileName()
                            + "\". Replacing it overwrites its contents.",
                        [this, snapshot, format, file] { startSave (snapshot, format, file); });
    else
        startSave (snapshot, format, file);
}

void ExportStrip::finishStemSave (const juce::File& chosen, const ExportSnapshot& loop)
{
    if (chosen == juce::File())
        return;

    // The old folder goes only once the new one is complete, so a render that fails or is cancelled
    // leaves it as it was.
    if (chosen.isDirectory())
        confirmReplace (chosen,
                        "A folder of that name already exists in \"" + chosen.getParentDirectory().getFileName()
                            + "\". Replacing it deletes that folder and everything in it.",
                        [this, loop, chosen] { startStemSave (loop, chosen, true); });
    else
        startStemSave (loop, chosen, false);
}

void ExportStrip::confirmReplace (const juce::File& place, const juce::String& consequence,
                                  std::function<void()> replace)
{
    delete question.getComponent();

    // Made by the window's look, so that it looks like the window; Return answers Replace, Escape Cancel.
    question = getLookAndFeel().createAlertWindow ("Replace \"" + place.getFileName() + "\"?", consequence, "Replace",
                                                   "Cancel", {}, juce::MessageBoxIconType::QuestionIcon, 2, &window);

    // Replacing cannot be undone: Cancel is the default, the one Return chooses, and Replace is drawn
    // as the destructive choice.
    for (auto* child : question->getChildren())
    {
        auto* button = dynamic_cast<juce::TextButton*> (child);
        if (button == nullptr)
            continue;

        if (button->getButtonText() == "Replace")
        {
            button->clearShortcuts();
            button->getProperties().set ("destructive", true);
        }
        else
        {
            button->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
            button->getProperties().set ("primary", true);
        }
    }

    dimmer.cover (window);
    question->enterModalState (true,
                               juce::ModalCallbackFunction::create (
                                   [safeThis = juce::Component::SafePointer<ExportStrip> (this),
                                    replace = std::move (replace), name = place.getFileName()] (int result)
                                   {
                                       if (safeThis == nullptr)
                                           return;
                                       safeThis->dimmer.uncover();
                                       if (result == 1)
                                           replace();
                                       else
                                           safeThis->report ("Cancelled: " + name + " was left as it was");
                                   }),
                               true);
}

void ExportStrip::showFolder()
{
    openingFolder = currentExportFolder();
    if (! folderOpener.open (openingFolder))
        reportNoFileManager();
}

void ExportStrip::reportNoFileManager() { report ("No file manager could show " + openingFolder.getFileName()); }

} // namespace velmora
