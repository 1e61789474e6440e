#pragma once

#include "editor/ExportButton.h"
#include "editor/SaveDialog.h"
#include "export/DragFiles.h"
#include "export/ExportJob.h"
#include "widgets/ChoiceButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmora
{

// The strip that makes files of the loop: which of it to export (the whole loop or one part alone),
// WAV and MIDI buttons that save through a dialog or drag the file straight out of the window, SHOW
// FOLDER, and a line that tells how the last export went. Saves render in the background, and the
// files a drag hands out are kept ready ahead, so the window never waits for a render.
// Tab walks the targets, then WAV, MIDI and SHOW FOLDER.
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

    // True while a save or a drag's file is being rendered.
    bool isExporting() const;

    // True while the files a drag would hand out are being rendered ahead.
    bool isRenderingAhead() const { return dragFiles.isRendering(); }

    // The thread that runs saves, one after another.
    ExportWorker& getSaveWorker() noexcept { return saves; }

    // The folder SHOW FOLDER opens and the save dialog starts in: the last folder saved to while it
    // exists, else the default export folder. Created if missing.
    juce::File currentExportFolder() const;

    // The offered export file name, base name plus extension.
    juce::String exportFileName (ExportFormat format, ExportTarget which) const;

    // The status line: the idle hint, or a report of the last export. A report only ever says what
    // happened, and goes as soon as what would be exported changes (RANDOM, a setting, the target)
    // or a new export begins.
    const juce::String& getStatus() const noexcept { return status; }
    static const juce::String idleHint;
    const juce::File& getLastFolder() const noexcept { return lastFolder; }

private:
    static size_t slot (ExportFormat format) { return format == ExportFormat::wav ? 0 : 1; }

    ExportButton& buttonFor (ExportFormat format) { return format == ExportFormat::wav ? wavButton : midiButton; }
    std::shared_ptr<ExportJob> dragJob (ExportFormat format);
    void dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted);
    void confirmReplace (const juce::File& file, std::function<void()> replace);
    void report (const juce::String& text);
    void clearReport();
    void showFolder();

    juce::Component& window;
    const SnapshotOf snapshotOf;
    std::array<ui::ChoiceButton, exportTargets.size()> targetButtons; // in the order of exportTargets
    ExportTarget target;
    ExportButton wavButton { "WAV" };
    ExportButton midiButton { "MIDI" };
    juce::TextButton folderButton { "SHOW FOLDER" };
    juce::Rectangle<int> captionArea, statusArea; // placed with the buttons, drawn by paint
    juce::String status { idleHint };
    std::optional<ExportSnapshot> reportedFor; // what was to be exported when the report was made
    juce::File lastFolder;
    std::unique_ptr<juce::FileChooser> chooser; // the system's save dialog
    std::unique_ptr<SaveDialog> saveDialog; // JUCE's, where the system has none
    juce::Component::SafePointer<juce::AlertWindow> question;
    ExportWorker saves { "Velmora export", juce::Thread::Priority::normal };
    std::shared_ptr<ExportJob> saving[2]; // the running save of each format, WAV then MIDI
    DragFiles dragFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportStrip)
};

} // namespace velmora
