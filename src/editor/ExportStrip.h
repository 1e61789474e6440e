#pragma once

#include "editor/Dimmer.h"
#include "editor/ExportButton.h"
#include "editor/FolderOpener.h"
#include "editor/SaveDialog.h"
#include "export/DragFiles.h"
#include "export/DragStems.h"
#include "export/ExportJob.h"
#include "export/Stems.h"
#include "widgets/ChoiceButton.h"
#include "widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora
{

// The strip that makes files of the loop: which of it to export (the whole loop or one part alone),
// WAV and MIDI buttons that save through a dialog or drag the file straight out of the window, a
// STEMS button that does the same with the whole loop's stems (whichever target is chosen: stems are
// the loop taken apart), SHOW FOLDER, and a line that tells how the last export went. Saves render in
// the background, and what a drag hands out is kept ready ahead, so the window never waits for a render.
// Tab walks the targets, then WAV, MIDI, STEMS and SHOW FOLDER.
class ExportStrip final : public juce::Component
{
public:
    // What an export of a target would be made of right now.
    using SnapshotOf = std::function<ExportSnapshot (ExportTarget)>;

    // `window` is where JUCE's own save dialog (where the system has none) and the question before a
    // file is replaced open.
    ExportStrip (juce::Component& window, SnapshotOf snapshotOf);
    ~ExportStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // On every frame of the window: keeps the drag files in step with the loop, reports saves that
    // have finished and moves the buttons' progress along.
    void update (double nowMs);

    void selectTarget (ExportTarget target);
    ExportTarget getTarget() const noexcept { return target; }

    // Opens the save dialog for the selected target. The export is fixed when the dialog opens:
    // its name and contents do not follow changes made while the dialog is open.
    void saveExport (ExportFormat format);

    // What the save dialog does when it closes: `chosen` is empty when the user cancelled. The
    // extension is made to match the format; when such a file exists, the user is asked before it
    // is replaced (the dialogs themselves are told not to ask, so the question is always this one).
    void finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot);

    // Renders and writes an export in the background; the status line reports it when it is done,
    // and a successful save remembers the folder.
    void startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file);

    // Opens the save dialog for the whole loop's stems, proposing the stem folder in the current export
    // folder; the user names the folder to make. Fixed when the dialog opens, as saveExport is.
    void saveStems();

    // What the stems' save dialog does when it closes: `chosen` is the folder to make, empty when the
    // user cancelled. When a folder of that name exists, the user is asked before it is replaced.
    void finishStemSave (const juce::File& chosen, const ExportSnapshot& loop);

    // Renders the stems and makes their folder in the background, replacing the folder there only
    // when `replacing` (and only once the new one is complete); reported as startSave reports.
    void startStemSave (const ExportSnapshot& loop, const juce::File& folder, bool replacing);

    // True while a save or a drag's export is being rendered.
    bool isExporting() const;

    // True from SHOW FOLDER until the file manager's opener has ended and been collected.
    bool isShowingFolder() const noexcept { return folderOpener.isOpening(); }

    // True while what a drag would hand out is being rendered ahead.
    bool isRenderingAhead() const { return dragFiles.isRendering() || dragStems.isRendering(); }

    // The threads that run saves, one after another: of files, and of stems.
    ExportWorker& getSaveWorker() noexcept { return saves; }
    StemWorker& getStemSaveWorker() noexcept { return stemSaves; }

    // The files and the stems kept ready for a drag.
    DragFiles& getDragFiles() noexcept { return dragFiles; }
    DragStems& getDragStems() noexcept { return dragStems; }

    // The folder SHOW FOLDER opens and the save dialog starts in: the last folder saved to while it
    // exists, else the default export folder. Created if missing.
    juce::File currentExportFolder() const;

    // The offered export file name, base name plus extension.
    juce::String exportFileName (ExportFormat format, ExportTarget which) const;

    // The status line: the idle hint, or a report of the last export. A report only ever says what
    // happened, and goes as soon as what would be exported changes (RANDOM, a setting, the target)
    // or a new export begins.
    const juce::String& getStatus() const noexcept { return status; }

    // Where the status line is drawn, in two lines at most, and in which font.
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }
    static juce::Font statusFont();
    static const juce::String idleHint;
    const juce::File& getLastFolder() const noexcept { return lastFolder; }

private:
    static size_t slot (ExportFormat format) { return format == ExportFormat::wav ? 0 : 1; }

    ExportButton& buttonFor (ExportFormat format) { return format == ExportFormat::wav ? wavButton : midiButton; }
    ExportSnapshot wholeLoop() const { return snapshotOf (ExportTarget::wholeLoop()); }
    void openSaveDialog (const juce::String& title, const juce::File& start, const juce::String& pattern,
                         std::function<void (const juce::File&)> finish);
    std::shared_ptr<ExportJob> dragJob (ExportFormat format);
    void dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted);
    std::shared_ptr<StemJob> dragStemsJob();
    void dragStemsDone (std::shared_ptr<StemJob> job, bool dragStarted);
    void reportFinishedSaves();
    void confirmReplace (const juce::File& place, const juce::String& consequence, std::function<void()> replace);
    void report (const juce::String& text);
    void clearReport();
    void showFolder();
    void reportNoFileManager();

    juce::Component& window;
    const SnapshotOf snapshotOf;
    std::array<ui::ChoiceButton, exportTargets.size()> targetButtons; // in the order of exportTargets
    ExportTarget target;
    ExportButton wavButton { "WAV" };
    ExportButton midiButton { "MIDI" };
    StemsButton stemsButton { "STEMS" };
    ui::IconButton folderButton { ui::IconButton::Icon::folder, "Show folder" };
    FolderOpener folderOpener;
    juce::File openingFolder; // the one the opener was last given
    juce::Rectangle<int> captionArea, statusArea; // placed with the buttons, drawn by paint
    juce::String status { idleHint };
    // What was to be exported when the report was made: of the target, and of the whole loop (the stems).
    std::optional<std::pair<ExportSnapshot, ExportSnapshot>> reportedFor;
    juce::File lastFolder;
    std::unique_ptr<juce::FileChooser> chooser; // the system's save dialog
    std::unique_ptr<SaveDialog> saveDialog; // JUCE's, where the system has none
    juce::Component::SafePointer<juce::AlertWindow> question;
    Dimmer dimmer; // over the window while a dialog of ours is open
    ExportWorker saves { "Velmora export", juce::Thread::Priority::normal };
    std::shared_ptr<ExportJob> saving[2]; // the running save of each format, WAV then MIDI
    StemWorker stemSaves { "Velmora stems", juce::Thread::Priority::normal };
    std::shared_ptr<StemJob> savingStems;
    DragFiles dragFiles;
    DragStems dragStems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportStrip)
};

} // namespace velmora
