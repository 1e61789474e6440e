#pragma once

#include "editor/ExportStrip.h"
#include "editor/Notice.h"
#include "editor/StandaloneServices.h"
#include "editor/Stepper.h"
#include "editor/WindowScaler.h"
#include "plugin/Processor.h"
#include "stage/StageView.h"
#include "theme/LookAndFeel.h"
#include "widgets/IconButton.h"
#include "widgets/Knob.h"
#include "widgets/LedMeter.h"
#include "widgets/Selector.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{

// The plug-in window: a header with the transport, the animated club, a deck with the four
// instrument strips and the groove controls, and a bottom plate with the loop's length and the
// export strip. Laid out at 1120 x 744 and shown scaled as a whole, from 75 % to 200 % of that
// (see WindowSize.h): by the corner grip, its menu, Ctrl+plus and Ctrl+minus, or the host.
// Tab walks every control in reading order: the header left to right, the club, the deck strip by
// strip (each top to bottom) and the groove knobs row by row, then the loop's length and the export strip.
// The focused control shows a ring once Tab has moved the focus, until the next mouse press.
// In the Standalone, the window also says when no audio output is open, and Ctrl+Q quits.
class Editor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // `standalone` only when the window runs in the stand-alone application.
    explicit Editor (Processor&, std::optional<StandaloneServices> standalone = std::nullopt);
    ~Editor() override;

    void resized() override;

    // PLAY / STOP / IN SYNC and the tempo knob's dimming, from what the audio thread last published.
    void updateTransport();

    // The MIDI ONLY buttons as the processor holds them (a host may restore a song while the window is
    // open), and each part that is not heard so: its level knob dimmed and captioned MIDI ONLY.
    void updateMidiOnly();

    // While MIDI play is on, the strips of the parts that notes hold are lit, and the key caption
    // names the key a note set.
    void updateNotePlay();

    // The factory loop the song came from, marked with a star once it has been changed.
    void updateFactoryLoop();

    // The padlocks as the processor holds them, and back and forward enabled while there is a step.
    void updateLocksAndHistory();

    // Ctrl+Z steps back to the loop that RANDOM or a factory loop replaced, Ctrl+Shift+Z forward again;
    // Ctrl+Q quits the Standalone (a host keeps the key); Ctrl+plus and Ctrl+minus step through the
    // window sizes. Tab, passed on, shows the focus ring.
    bool keyPressed (const juce::KeyPress& key) override;

    // Any press of the mouse in the window hides the focus ring; a right click on the window's
    // background offers its sizes.
    void mouseDown (const juce::MouseEvent&) override;

    // Shows the window at `percent` of its design size (clamped to the listed range), as the user's choice.
    void setSizePercent (double percent);
    double getSizePercent() const;

    // 30 times a second: the stage moves on, the transport follows the host, the meter shows the
    // loudest sample since the previous tick, and the Standalone's notice follows its audio device;
    // all of it only while the window can be seen.
    void timerCallback() override;

    // What an export of `target` would be made of right now: the settings narrowed to it, the mix,
    // the export tempo and the sample rate.
    ExportSnapshot exportSnapshot (ExportTarget target) const;

    ExportStrip& getExportStrip() noexcept { return exports; }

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
    StageSound stageSound() const;
    bool hasNoOutput() const;
    void togglePreview();
    void stageClicked();
    void addPartStrip (int part);
    void addMidiOnlyControls();
    void placeLock (Lockable item, const juce::Component& locked); // beside it, to its right
    void addLockAndHistoryControls();
    void stepHistory (bool back);
    void setReadingOrder();
    void showFocusRing (bool shown);
    void updateStandalone();

    Processor& processor;
    // Looked up once: the lookup by name costs a string per call.
    const std::atomic<float>& lights;
    const std::atomic<float>& tempo;
    theme::LookAndFeel lookAndFeel;
    Content content { *this };
    std::unique_ptr<juce::Drawable> logo;
    juce::TextButton playButton { "PLAY" };
    juce::TextButton randomButton { "RANDOM" };
    ui::Selector lightsSelector;
    ui::Selector barsSelector;
    ui::Selector fillSelector;
    StageView stage;
    std::array<juce::ToggleButton, numParts> partToggles;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> toggleAttachments;
    std::array<std::unique_ptr<Stepper>, numParts> soundSteppers;
    std::array<std::unique_ptr<Stepper>, numParts> patternSteppers;
    std::array<std::unique_ptr<ui::Knob>, numParts> levelKnobs;
    Stepper chordsStepper;
    Stepper keyStepper;
    ui::Knob tempoKnob, swingKnob, pumpKnob, spaceKnob, volumeKnob;
    ui::LedMeter meter;
    ExportStrip exports { *this, [this] (ExportTarget target) { return exportSnapshot (target); } };
    std::array<juce::TextButton, numParts + 1> midiOnlyButtons; // one per part, then the whole loop's
    juce::TextButton midiPlayButton { "MIDI PLAY" };
    std::unique_ptr<juce::ButtonParameterAttachment> midiPlayAttachment;
    uint32_t litParts = 0; // the held parts the deck shows
    int noteKeyShown = -1;
    Stepper loopStepper;
    ui::IconButton backButton { ui::IconButton::Icon::back, "Back to the loop before" };
    ui::IconButton forwardButton { ui::IconButton::Icon::forward, "Forward to the loop after" };
    std::array<std::unique_ptr<ui::IconButton>, numLockables> lockButtons; // in Lockable order
    juce::Random random;
    std::optional<StandaloneServices> standalone;
    Notice noAudioNotice { "No audio output is open.", "Choose a device to play through.", "AUDIO SETTINGS",
                           [this] { standalone->openAudioSettings(); } };
    juce::TooltipWindow tooltipWindow { this, 600 };
    WindowScaler scaler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace velmora
