#pragma once

#include "editor/ExportButton.h"
#include "editor/Stepper.h"
#include "export/DragFiles.h"
#include "export/ExportJob.h"
#include "plugin/Processor.h"
#include "stage/StageView.h"
#include "theme/LookAndFeel.h"
#include "widgets/IconButton.h"
#include "widgets/Knob.h"
#include "widgets/LedMeter.h"
#include "widgets/Selector.h"

#include <array>
#include <memory>
#include <vector>

namespace velmora
{

// The plug-in window: a header with the transport, the animated club, a deck with the four
// instrument strips and the groove controls, and the export strip. Fixed at 1120 x 744 pixels.
// Tab walks every control in reading order: the header left to right, the club, the deck strip by
// strip (each top to bottom) and the groove knobs row by row, then the export strip.
class Editor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit Editor (Processor&);
    ~Editor() override;

    void resized() override;

    // PLAY / STOP / IN SYNC and the tempo knob's dimming, from what the audio thread last published.
    void updateTransport();

    // The MIDI ONLY buttons as the processor holds them (a host may restore a song while the window is open).
    void updateMidiOnly();

    // The factory loop the song came from, marked with a star once it has been changed.
    void updateFactoryLoop();

    // The padlocks as the processor holds them, and back and forward enabled while there is a step.
    void updateLocksAndHistory();

    // Ctrl+Z steps back to the loop that RANDOM or a factory loop replaced, Ctrl+Shift+Z forward again.
    bool keyPressed (const juce::KeyPress& key) override;

    // 30 times a second: the stage moves on, the transport follows the host, the meter shows the
    // loudest sample since the previous tick.
    void timerCallback() override;

    // What an export of `target` would be made of right now: the settings narrowed to it, the mix,
    // the export tempo and the sample rate.
    ExportSnapshot exportSnapshot (int target) const;

    // Opens the save dialog for the selected target. The export is fixed when the dialog opens:
    // its name and contents do not follow changes made while the dialog is open.
    void saveExport (bool wav);

    // What the save dialog does when it closes: `chosen` is empty when the user cancelled. The
    // extension is made to match the format; when that names a file other than the one the dialog
    // confirmed and such a file exists, the user is asked before it is replaced.
    void finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot);

    // Renders and writes an export in the background; the status line reports it when it is done,
    // and a successful save remembers the folder.
    void startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file);

    // True while a save or a drag's file is being rendered.
    bool isExporting() const;

    // The folder SHOW FOLDER opens and the save dialog starts in: the last folder saved to while it
    // exists, else the default export folder. Created if missing.
    juce::File currentExportFolder() const;

    // The offered export file name, base name plus extension, for the given target.
    juce::String exportFileName (bool wav, int target) const;

    void selectTarget (int target);

    int getExportTarget() const noexcept { return exportTarget; }
    const juce::String& getStatus() const noexcept { return status; }
    const juce::File& getLastFolder() const noexcept { return lastFolder; }

private:
    class Content final : public juce::Component
    {
    public:
        explicit Content (Editor& editor) : owner (editor) { setOpaque (true); }

        void paint (juce::Graphics&) override;

    private:
        Editor& owner;
    };

    // What the club shows now, from what the audio thread published and the parameters.
    StageReadings stageReadings() const;
    void togglePreview();
    void stageClicked();
    void showFolder();
    ExportButton& buttonFor (ExportFormat format) { return format == ExportFormat::wav ? wavButton : midiButton; }
    std::shared_ptr<ExportJob> dragJob (ExportFormat format);
    void dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted);
    void confirmReplace (const juce::File& file, std::function<void()> replace);
    void updateExports (double nowMs);
    void report (bool saved, const juce::String& fileName);
    void addPartStrip (int part);
    void addExportControls();
    void addMidiOnlyControls();
    void addLockAndHistoryControls();
    void stepHistory (bool back);
    void setReadingOrder();

    Processor& processor;
    const std::atomic<float>& lights; // looked up once: the lookup by name costs a string per call
    theme::LookAndFeel lookAndFeel;
    Content content { *this };
    std::unique_ptr<juce::Drawable> logo;
    juce::TextButton playButton { "PLAY" };
    juce::TextButton randomButton { "RANDOM" };
    ui::Selector lightsSelector;
    ui::Selector barsSelector;
    StageView stage;
    std::array<juce::ToggleButton, numParts> partToggles;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> toggleAttachments;
    std::array<std::unique_ptr<Stepper>, numParts> soundSteppers;
    std::array<std::unique_ptr<Stepper>, numParts> patternSteppers;
    std::array<std::unique_ptr<ui::Knob>, numParts> levelKnobs;
    Stepper chordsStepper;
    Stepper keyStepper;
    ui::Knob tempoKnob, swingKnob, spaceKnob, volumeKnob;
    ui::LedMeter meter;
    std::array<ui::ChoiceButton, 5> targetButtons;
    int exportTarget = 0;
    ExportButton wavButton { "WAV" };
    ExportButton midiButton { "MIDI" };
    juce::TextButton folderButton { "SHOW FOLDER" };
    std::array<juce::TextButton, numParts + 1> midiOnlyButtons; // one per part, then the whole loop's
    Stepper loopStepper;
    ui::IconButton backButton { ui::IconButton::Icon::back, "Back to the loop before" };
    ui::IconButton forwardButton { ui::IconButton::Icon::forward, "Forward to the loop after" };
    std::array<std::unique_ptr<ui::IconButton>, numLockables> lockButtons; // in Lockable order
    juce::String status { "Click to save, or drag WAV / MIDI straight into your DAW." };
    juce::File lastFolder;
    std::unique_ptr<juce::FileChooser> chooser;
    ExportWorker saves { "Velmora export", juce::Thread::Priority::normal };
    std::shared_ptr<ExportJob> saving[2]; // the running save of each format, WAV then MIDI
    DragFiles dragFiles;
    juce::Random random;
    juce::TooltipWindow tooltipWindow { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace velmora
