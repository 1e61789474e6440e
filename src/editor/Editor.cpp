#include "editor/Editor.h"

#include "Names.h"
#include "editor/WindowOnScreen.h"
#include "params/FactoryLoops.h"

#include <VMAssets.h>

namespace velmora
{

namespace
{
    // The window's frames, 30 a second, and how often a hidden window looks whether it shows again.
    constexpr int frameMs = 33;
    constexpr int hiddenTickMs = 250;

    juce::RangedAudioParameter& parameter (Processor& processor, const char* id)
    {
        // getParameter() returns null for an unknown identifier, so callers must pass one the
        // processor has registered, in practice an id from the param tables.
        return *processor.parameters().getParameter (id);
    }

    juce::StringArray factoryLoopNames()
    {
        // The order must stay that of factoryLoops(): the index picked in the list is handed to
        // setCurrentProgram() as the program number.
        juce::StringArray names;
        for (const auto& loop : factoryLoops())
            names.add (loop.name);
        return names;
    }
} // namespace

Editor::Editor (Processor& p, std::optional<StandaloneServices> standaloneServices)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lights (*p.parameters().getRawParameterValue (param::lights.id)),
      tempo (*p.parameters().getRawParameterValue (param::bpm.id)),
      lightsSelector (parameter (p, param::lights.id), { "FULL", "CALM" }),
      barsSelector (parameter (p, param::bars.id), { "1 BAR", "2 BARS", "4 BARS" }),
      fillSelector (parameter (p, param::fill.id), { "OFF", "4", "8" }),
      stage (stageReadings()),
      chordsStepper (parameter (p, param::chords.id), names::listOf (names::chords)),
      keyStepper (parameter (p, param::key.id), names::listOf (names::key)),
      tempoKnob (parameter (p, param::bpm.id), "Tempo", theme::colour::amber, false),
      swingKnob (parameter (p, param::swing.id), "Swing", theme::colour::amber, false),
      pumpKnob (parameter (p, param::pump.id), "Pump", theme::colour::amber, false),
      spaceKnob (parameter (p, param::space.id), "Space", theme::colour::wave, false),
      volumeKnob (parameter (p, param::volume.id), "Volume", theme::colour::accent, false),
      loopStepper ("Factory loop", factoryLoopNames(),
                   [this] (int loop)
                   {
                       processor.setCurrentProgram (loop);
                       updateFactoryLoop();
                       updateLocksAndHistory();
                   }),
      standalone (std::move (standaloneServices)),
      scaler (*this, p, standalone.has_value())
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    // The stand-alone application's own windows (its title bar, its audio settings) take this look
    // too: they draw with the default one.
    if (standalone.has_value())
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    logo = juce::Drawable::createFromImageData (VMAssets::qlmlogo_svg, VMAssets::qlmlogo_svgSize);

    addAndMakeVisible (content);

    playButton.getProperties().set ("primary", true);
    playButton.setTooltip ("Plays the loop while your DAW is stopped. When the DAW plays, Velmora follows it.");
    playButton.onClick = [this] { togglePreview(); };
    randomButton.setTooltip ("Pick random sounds, rhythms and chords");
    randomButton.onClick = [this]
    {
        processor.randomize (random);
        updateLocksAndHistory();
    };
    stage.onClick = [this] { stageClicked(); };
    stage.setTooltip ("Click the club to start or stop the preview");
    stage.setTitle ("Club: start or stop the preview");
    lightsSelector.setHorizontal (true);
    barsSelector.setHorizontal (true);
    fillSelector.setHorizontal (true);

    // The buttons are short to fit beside the length; screen readers hear the choices in full.
    static constexpr const char* fillTips[] = { "The loop repeats as it is",
                                                "The loop grows into 4-bar phrases whose last bar is a fill",
                                                "The loop grows into 8-bar phrases whose last bar is a fill" };
    for (int i = 0; i < fillSelector.getNumButtons(); ++i)
    {
        auto& button = fillSelector.getButton (i);
        button.setTitle (juce::String ("Fill: ") + names::fill[(size_t) i]);
        button.setTooltip (fillTips[i]);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &randomButton, &lightsSelector, &barsSelector,
                                                             &fillSelector, &stage })
        content.addAndMakeVisible (c);

    for (int part = 0; part < numParts; ++part)
        addPartStrip (part);

    for (auto* c : std::initializer_list<juce::Component*> { &chordsStepper, &keyStepper, &tempoKnob, &swingKnob,
                                                             &pumpKnob, &spaceKnob, &volumeKnob, &meter })
        content.addAndMakeVisible (c);

    content.addAndMakeVisible (exports);
    addMidiOnlyControls();
    loopStepper.getValueButton().setTooltip (
        "Factory loop, marked * once you change it: click for the list, or use the arrows");
    content.addAndMakeVisible (loopStepper);
    updateFactoryLoop();
    addLockAndHistoryControls();
    setReadingOrder();
    addChildComponent (noAudioNotice);
    addMouseListener (this, true);

    scaler.open();
    sendLookAndFeelChange();
    updateTransport();
    updateStandalone();
    startTimer (frameMs);
}

Editor::~Editor()
{
    stopTimer();
    setLookAndFeel (nullptr);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void Editor::setSizePercent (double percent) { scaler.setPercent (percent); }

double Editor::getSizePercent() const { return scaler.getPercent(); }

void Editor::addPartStrip (int part)
{
    const juce::String name = names::part[part];

    auto& toggle = partToggles[part];
    toggle.setButtonText (name.toUpperCase());
    toggle.setTitle (name);
    toggle.setTooltip ("Switch the " + name.toLowerCase() + " on or off");
    // The attachment refers to the toggle and detaches from it when destroyed, so the attachments
    // must be destroyed before the toggles.
    toggleAttachments.push_back (
        std::make_unique<juce::ButtonParameterAttachment> (parameter (processor, param::on[part].id), toggle));

    auto& sound = soundSteppers[part];
    // The table is chosen by part because lengths differ: the kick has 8 sounds, the clap 4.
    // Assigning through the reference fills the part's slot in the array.
    sound = std::make_unique<Stepper> (parameter (processor, param::sound[part].id), names::sounds (part));

    auto& rhythm = patternSteppers[part];
    rhythm = std::make_unique<Stepper> (parameter (processor, param::pattern[part].id), names::patterns (part));

    auto& level = levelKnobs[part];
    level = std::make_unique<ui::Knob> (parameter (processor, param::level[part].id), "Level",
                                        part == stabs ? theme::colour::wave : theme::colour::accent, false);

    content.addAndMakeVisible (toggle);
    content.addAndMakeVisible (*sound);
    content.addAndMakeVisible (*rhythm);
    content.addAndMakeVisible (*level);
}

void Editor::addMidiOnlyControls()
{
    for (int which = 0; which <= Processor::wholeLoop; ++which)
    {
        auto& button = midiOnlyButtons[static_cast<size_t> (which)];
        const bool whole = which == Processor::wholeLoop;
        const juce::String name = whole ? juce::String ("Whole loop") : names::part[which];

        button.setButtonText ("MIDI ONLY");
        button.setTitle (name + ": MIDI only");
        button.setTooltip (whole
                               ? juce::String ("Silence every built-in sound; the loop's notes keep going out as MIDI")
                               : "Silence the " + name.toLowerCase() + "'s sound; its notes keep going out as MIDI");
        button.setClickingTogglesState (true);
        // Lit in a colour of its own: next to the part's switch and padlock, it says the opposite.
        button.getProperties().set ("tint", static_cast<juce::int64> (theme::colour::wave.getARGB()));
        button.onClick = [this, which, &button] { processor.setMidiOnly (which, button.getToggleState()); };
        content.addAndMakeVisible (button);
    }
    updateMidiOnly();

    midiPlayButton.setTitle ("MIDI play");
    midiPlayButton.setClickingTogglesState (true);
    midiPlayButton.setTooltip ("Play the loop from MIDI notes: hold 36 for the kick, 37 clap, 38 hats, 39 stabs, "
                               "40 all four; 48 to 59 set the key, C to B minor; a Program Change chooses a "
                               "factory loop (0 the first). With the DAW stopped, holding a part starts the loop. "
                               "Velocity does not change the sound.");
    midiPlayAttachment =
        std::make_unique<juce::ButtonParameterAttachment> (parameter (processor, param::midiPlay.id), midiPlayButton);
    content.addAndMakeVisible (midiPlayButton);
}

void Editor::updateNotePlay()
{
    const auto published = processor.published();
    if (published.heldParts == litParts && published.noteKey == noteKeyShown)
        return;

    litParts = published.heldParts;
    noteKeyShown = published.noteKey;
    for (int part = 0; part < numParts; ++part)
        partToggles[part].setDescription (((litParts >> part) & 1u) != 0 ? "held by a note" : "");
    keyStepper.getValueButton().setDescription (
        noteKeyShown >= 0 ? juce::String (names::key[(size_t) noteKeyShown]) + " minor, from a note" : juce::String());
    content.repaint();
}

void Editor::updateMidiOnly()
{
    for (int which = 0; which <= Processor::wholeLoop; ++which)
        midiOnlyButtons[static_cast<size_t> (which)].setToggleState (processor.isMidiOnly (which),
                                                                     juce::dontSendNotification);

    // Where the sound is set, the strip says it is not heard, whichever button silenced it.
    const bool wholeLoop = processor.isMidiOnly (Processor::wholeLoop);
    for (int part = 0; part < numParts; ++part)
    {
        const bool silent = wholeLoop || processor.isMidiOnly (part);
        auto& level = *levelKnobs[part];
        level.setDimmed (silent);
        level.setCaption (silent ? "MIDI only" : "Level");
        level.getSlider().setDescription (silent ? "Silent: MIDI only" : "");
    }
}

void Editor::updateFactoryLoop()
{
    const auto loop = processor.getCurrentProgram();
    loopStepper.show (loop, processor.getProgramName (loop) + (processor.isFactoryLoopChanged() ? " *" : ""));
}

void Editor::addLockAndHistoryControls()
{
    for (int i = 0; i < numLockables; ++i)
    {
        const auto item = static_cast<Lockable> (i);
        // The first numParts values of Lockable stand for the parts in part order, and chords and
        // key follow. The casts here, in resized() and in setReadingOrder() depend on that.
        const bool part = i < numParts;
        const juce::String name = part ? names::part[i] : (item == Lockable::chords ? "Chords" : "Key");
        const auto tooltip = part ? "Lock the " + name.toLowerCase() + "'s sound and rhythm: RANDOM keeps them"
                             : item == Lockable::chords ? juce::String ("Lock the chords: RANDOM keeps them")
                                                        : juce::String ("Lock the key: RANDOM keeps it");

        auto& button = lockButtons[static_cast<size_t> (i)];
        button = std::make_unique<ui::IconButton> (ui::IconButton::Icon::lock, name + ": lock");
        button->setTooltip (tooltip);
        // The capture binds the button itself, not the local reference to its pointer, and the
        // button lives as long as the callback it owns.
        button->onClick = [this, item, &b = *button] { processor.setLocked (item, b.getToggleState()); };
        content.addAndMakeVisible (*button);
    }

    backButton.setTooltip ("Back to the loop that RANDOM or a factory loop replaced (Ctrl+Z)");
    forwardButton.setTooltip ("Forward again (Ctrl+Shift+Z)");
    backButton.onClick = [this] { stepHistory (true); };
    forwardButton.onClick = [this] { stepHistory (false); };
    content.addAndMakeVisible (backButton);
    content.addAndMakeVisible (forwardButton);

    // Ctrl+Z reaches the window from whichever control has the focus.
    setWantsKeyboardFocus (true);
    updateLocksAndHistory();
}

void Editor::updateLocksAndHistory()
{
    for (int i = 0; i < numLockables; ++i)
        lockButtons[static_cast<size_t> (i)]->setToggleState (processor.isLocked (static_cast<Lockable> (i)),
                                                              juce::dontSendNotification);

    backButton.setEnabled (processor.canStepBack());
    forwardButton.setEnabled (processor.canStepForward());
}

// Both the buttons and the shortcuts end here. The shortcuts do not look at canStepBack() or
// canStepForward(), so a call may come when there is no step to take.
void Editor::stepHistory (bool back)
{
    if (back)
        processor.stepBack();
    else
        processor.stepForward();

    updateFactoryLoop();
    updateLocksAndHistory();
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // The window moves the focus once no control has taken the key.
        showFocusRing (true);
        return false;
    }

    // Ctrl with the plus or minus key, Shift or not (plus is a shifted key on many keyboards), or
    // with the number pad's.
    const auto sizing = key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown();
    const auto code = key.getKeyCode();

    if (key == juce::KeyPress ('z', command, 0))
        stepHistory (true);
    else if (key == juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0))
        stepHistory (false);
    else if (key == juce::KeyPress ('q', command, 0) && standalone.has_value())
        standalone->quit();
    else if (sizing && (code == '=' || code == '+' || code == juce::KeyPress::numberPadAdd))
        scaler.step (1);
    else if (sizing && (code == '-' || code == juce::KeyPress::numberPadSubtract))
        scaler.step (-1);
    else
        return false;

    return true;
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    showFocusRing (false);

    // A click away from an open value box closes it with what was typed, as a click on another
    // control does (that one takes the focus, this one lands where nothing takes it).
    if (auto* typing = dynamic_cast<juce::TextEditor*> (getCurrentlyFocusedComponent()))
        if (auto* box = dynamic_cast<juce::Label*> (typing->getParentComponent()))
            if (e.eventComponent != typing && ! typing->isParentOf (e.eventComponent))
                box->hideEditor (false);

    if (e.mods.isPopupMenu() && (e.eventComponent == &content || e.eventComponent == this))
        scaler.showMenu (content);
}

void Editor::showFocusRing (bool shown)
{
    if (lookAndFeel.isKeyboardFocusShown() == shown)
        return;

    lookAndFeel.showKeyboardFocus (shown);

    // isParentOf() is true for a descendant at any depth but false for the window itself. That
    // guarantees the climb below meets this window or content before it runs out of parents.
    auto* control = getCurrentlyFocusedComponent();
    if (control == nullptr || ! isParentOf (control))
        return;

    // A control may draw the ring for a focused part of its own (a knob around its value box), so
    // the whole control is painted again.
    while (control->getParentComponent() != this && control->getParentComponent() != &content)
        control = control->getParentComponent();
    // With the focus in the tempo knob's value box, the climb stops at the knob, whose parent is
    // content, and the knob is repainted whole.
    control->repaint();
}

//==============================================================================
void Editor::updateTransport()
{
    const auto published = processor.published();

    if (published.synced)
    {
        playButton.setButtonText ("IN SYNC");
        playButton.setEnabled (false);
    }
    else if (hasNoOutput())
    {
        // Nothing would be heard: the button does not offer to play.
        playButton.setButtonText ("NO OUTPUT");
        playButton.setEnabled (false);
    }
    else
    {
        playButton.setEnabled (true);
        playButton.setButtonText (processor.isPreviewOn() ? "STOP" : "PLAY");
    }

    // Nor does it look like the window's main action then.
    const auto primary = ! hasNoOutput();
    if (static_cast<bool> (playButton.getProperties()["primary"]) != primary)
    {
        playButton.getProperties().set ("primary", primary);
        playButton.repaint();
    }

    tempoKnob.setDimmed (published.hostBpm > 0.0);
}

StageReadings Editor::stageReadings() const
{
    const auto published = processor.published();
    const auto settings = processor.currentSettings();

    StageReadings readings;
    readings.playing = published.playing;
    readings.synced = published.synced;
    readings.beatPosition = published.beatPosition;
    readings.bpm = published.bpm;
    readings.currentChord = published.currentChord;
    readings.calm = lights.load() > 0.5f;
    readings.chords = settings.chords;
    readings.bars = settings.bars;
    readings.fill = settings.fill;

    for (int part = 0; part < numParts; ++part)
    {
        readings.hits[part] = published.hits[part];
        readings.on[part] = settings.on[part];
    }

    return readings;
}

StageSound Editor::stageSound() const
{
    if (hasNoOutput())
        return StageSound::noOutput;

    bool everyPart = true;
    for (int part = 0; part < numParts; ++part)
        everyPart = everyPart && processor.isMidiOnly (part);

    return everyPart || processor.isMidiOnly (Processor::wholeLoop) ? StageSound::midiOnly : StageSound::heard;
}

bool Editor::hasNoOutput() const { return standalone.has_value() && ! standalone->audioOutputOpen(); }

void Editor::timerCallback()
{
    // Nothing is drawn for nobody: while the window is on the screen but cannot be seen (minimised,
    // hidden by its host, or unmapped: on another workspace, closed to a host's tray, or inside a
    // window the host unmapped), only the loudest sample is let go, so that the meter starts afresh
    // when it shows again. The club then picks up the music where it is (see stageStep). A window on
    // no screen at all is being drawn into images, and goes on. Asking the display whether the window
    // is mapped costs a round trip to the X server on every tick, some 50 microseconds against the
    // frame it spares.
    if (auto* peer = getPeer(); peer != nullptr && ! (isShowing() && isWindowOnScreen (*peer)))
    {
        processor.takePeak();
        // Waking up 30 times a second only to find nothing to do is not free either.
        if (getTimerInterval() != hiddenTickMs)
            startTimer (hiddenTickMs);
        return;
    }

    if (getTimerInterval() != frameMs)
        startTimer (frameMs);

    const auto now = juce::Time::getMillisecondCounterHiRes();
    auto readings = stageReadings();
    readings.sound = stageSound();
    stage.advance (readings, now);
    updateTransport();
    updateMidiOnly();
    updateNotePlay();
    updateFactoryLoop();
    updateLocksAndHistory();
    meter.setLevel (processor.takePeak());
    exports.update (now);
    updateStandalone();
}

void Editor::updateStandalone()
{
    if (! standalone.has_value())
        return;

    if (const auto noOutput = hasNoOutput(); noAudioNotice.isVisible() != noOutput)
    {
        noAudioNotice.setVisible (noOutput);
        stage.setTooltip (noOutput ? "No audio output is open: choose one in the audio settings"
                                   : "Click the club to start or stop the preview");
    }

    // The application's window takes the keys itself when it becomes active, and they never reach
    // this one: Ctrl+Q and Ctrl+Z would do nothing until a control is clicked. Only while that
    // window is the active one, so as not to pull the keys away from another.
    const auto* focused = getCurrentlyFocusedComponent();
    if (isShowing() && getPeer()->isFocused() && (focused == nullptr || focused->isParentOf (this)))
        grabKeyboardFocus();
}

void Editor::togglePreview()
{
    processor.setPreview (! processor.isPreviewOn());
    updateTransport();
}

void Editor::stageClicked()
{
    if (! processor.published().synced && ! hasNoOutput())
        togglePreview();
}

//==============================================================================
ExportSnapshot Editor::exportSnapshot (ExportTarget target) const
{
    // Gathers the settings, mix, tempo and sample rate as they are at the call. The host's tempo
    // and the knob's both go to exportTempo(), which settles the one to use.
    return takeSnapshot (processor.currentSettings(), processor.currentMix(), target,
                         exportTempo (processor.published().hostBpm, static_cast<double> (tempo.load())),
                         exportSampleRate (processor.getSampleRate()));
}

} // namespace velmora
