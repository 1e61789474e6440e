#include "editor/ExportStrip.h"

#include "editor/ExportFolders.h"
#include "theme/Theme.h"

namespace velmora
{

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

    int order = 0;
    for (auto& button : targetButtons)
        button.setExplicitFocusOrder (++order);
    for (auto* button : std::initializer_list<juce::Button*> { &wavButton, &midiButton, &folderButton })
        button->setExplicitFocusOrder (++order);
}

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

void ExportStrip::selectTarget (ExportTarget chosen)
{
    target = chosen;

    for (size_t k = 0; k < exportTargets.size(); ++k)
        targetButtons[k].setToggleState (exportTargets[k] == chosen, juce::dontSendNotification);
}

juce::String ExportStrip::exportFileName (ExportFormat format, ExportTarget which) const
{
    return velmora::exportFileName (snapshotOf (which), format);
}

bool ExportStrip::isExporting() const { return wavButton.isBusy() || midiButton.isBusy(); }

void ExportStrip::update (double nowMs)
{
    dragFiles.update (snapshotOf (target), nowMs);

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
    {
        auto& job = saving[slot (format)];

        if (job != nullptr && job->isFinished())
        {
            if (job->isSaved())
                lastFolder = job->getFile().getParentDirectory();

            report (job->isSaved(), job->getFile().getFileName());
            job = nullptr;
        }

        buttonFor (format).tick();
    }
}

std::shared_ptr<ExportJob> ExportStrip::dragJob (ExportFormat format)
{
    const auto snapshot = snapshotOf (target);
    auto job = dragFiles.claim (snapshot, format);

    if (job == nullptr)
        report (false, velmora::exportFileName (snapshot, format));

    return job;
}

void ExportStrip::dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted)
{
    if (dragStarted || ! job->isSaved())
        report (job->isSaved(), job->getFile().getFileName());

    // Released before its file was ready: nothing was dropped, so the file can serve the next drag.
    if (! dragStarted)
        dragFiles.giveBack (std::move (job));
}

void ExportStrip::startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file)
{
    auto& job = saving[slot (format)];
    job = saves.submit (snapshot, format, file);
    buttonFor (format).showProgressOf (job);
}

void ExportStrip::report (bool saved, const juce::String& fileName)
{
    status = (saved ? "Saved " : "Could not write ") + fileName;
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

    const auto snapshot = snapshotOf (target);
    const auto start = currentExportFolder().getChildFile (velmora::exportFileName (snapshot, format));
    const auto wav = format == ExportFormat::wav;

    // Without zenity or kdialog a "native" dialog on Linux never appears; JUCE's own browser then
    // opens inside the window, where a host cannot hide it behind its own.
    const auto native = juce::FileChooser::isPlatformDialogAvailable();

    chooser = std::make_unique<juce::FileChooser> (wav ? "Save the loop as WAV" : "Save the loop as MIDI", start,
                                                   wav ? "*.wav" : "*.mid", native, false, native ? nullptr : &window);

    const auto mode = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (mode,
                          [safeThis = juce::Component::SafePointer<ExportStrip> (this), format,
                           snapshot] (const juce::FileChooser& finished)
                          {
                              if (safeThis != nullptr)
                                  safeThis->finishSave (finished.getResult(), format, snapshot);
                          });
}

void ExportStrip::finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot)
{
    if (chosen == juce::File())
        return;

    const auto file = chosen.withFileExtension (format == ExportFormat::wav ? ".wav" : ".mid");

    // The dialog only warned about the name it was given; a file the extension led to is asked for here.
    if (file != chosen && file.existsAsFile())
        confirmReplace (file, [this, snapshot, format, file] { startSave (snapshot, format, file); });
    else
        startSave (snapshot, format, file);
}

void ExportStrip::confirmReplace (const juce::File& file, std::function<void()> replace)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Replace \"" + file.getFileName() + "\"?")
            .withMessage ("A file of that name already exists in \"" + file.getParentDirectory().getFileName()
                          + "\". Replacing it overwrites its contents.")
            .withButton ("Replace")
            .withButton ("Cancel")
            .withAssociatedComponent (&window);

    juce::AlertWindow::showAsync (
        options,
        [safeThis = juce::Component::SafePointer<ExportStrip> (this), replace = std::move (replace)] (int result)
        {
            if (safeThis != nullptr && result == 1)
                replace();
        });
}

void ExportStrip::showFolder() { currentExportFolder().revealToUser(); }

} // namespace velmora
