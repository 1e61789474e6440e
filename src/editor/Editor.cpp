#include "editor/Editor.h"

#include "editor/ExportFolders.h"
#include "params/FactoryLoops.h"

#include <VMAssets.h>

namespace velmora
{

namespace
{
    const juce::Rectangle<int> stageR { 10, 78, 1100, 362 };
    const juce::Rectangle<int> deckR { 10, 450, 1100, 226 };
    const juce::Rectangle<int> exportR { 10, 686, 1100, 48 };

    // The deck's columns: the kick, clap, hats and stabs strips, then the groove controls.
    constexpr int stripX[] = { 24, 218, 412, 606, 868 };
    constexpr int stripW[] = { 186, 186, 186, 254, 228 };

    // A padlock is a square button beside what it locks, as tall as the smallest target we allow.
    constexpr int lockSide = 24;

    constexpr int numTargets = 5;
    const char* const targetNames[numTargets] = { "LOOP", "KICK", "CLAP", "HATS", "STABS" };

    juce::Rectangle<float> area (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).toFloat(); }

    juce::RangedAudioParameter& parameter (Processor& processor, const char* id)
    {
        return *processor.parameters().getParameter (id);
    }

    juce::StringArray factoryLoopNames()
    {
        juce::StringArray names;
        for (const auto& loop : factoryLoops())
            names.add (loop.name);
        return names;
    }
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lights (*p.parameters().getRawParameterValue (pid::lights)),
      lightsSelector (parameter (p, pid::lights), { "FULL", "CALM" }),
      barsSelector (parameter (p, pid::bars), { "1 BAR", "2 BARS", "4 BARS" }),
      stage (stageReadings()),
      chordsStepper (parameter (p, pid::chords), names::listOf (names::chords)),
      keyStepper (parameter (p, pid::key), names::listOf (names::key)),
      tempoKnob (parameter (p, pid::bpm), "Tempo", theme::colour::amber, false),
      swingKnob (parameter (p, pid::swing), "Swing", theme::colour::amber, false),
      spaceKnob (parameter (p, pid::space), "Space", theme::colour::wave, false),
      volumeKnob (parameter (p, pid::volume), "Volume", theme::colour::accent, false),
      loopStepper ("Factory loop", factoryLoopNames(),
                   [this] (int loop)
                   {
                       processor.setCurrentProgram (loop);
                       updateFactoryLoop();
                       updateLocksAndHistory();
                   }),
      dragFiles ([] { return newDragFileFolder(); })
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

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

    for (auto* c :
         std::initializer_list<juce::Component*> { &playButton, &randomButton, &lightsSelector, &barsSelector, &stage })
        content.addAndMakeVisible (c);

    for (int part = 0; part < numParts; ++part)
        addPartStrip (part);

    for (auto* c : std::initializer_list<juce::Component*> { &chordsStepper, &keyStepper, &tempoKnob, &swingKnob,
                                                             &spaceKnob, &volumeKnob, &meter })
        content.addAndMakeVisible (c);

    addExportControls();
    addMidiOnlyControls();
    loopStepper.getValueButton().setTooltip (
        "Factory loop, marked * once you change it: click for the list, or use the arrows");
    content.addAndMakeVisible (loopStepper);
    updateFactoryLoop();
    addLockAndHistoryControls();
    setReadingOrder();

    setSize (1120, 744);
    sendLookAndFeelChange();
    updateTransport();
    startTimerHz (30);
}

Editor::~Editor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void Editor::addPartStrip (int part)
{
    const juce::String name = names::part[part];

    auto& toggle = partToggles[part];
    toggle.setButtonText (name.toUpperCase());
    toggle.setTitle (name);
    toggle.setTooltip ("Switch the " + name.toLowerCase() + " on or off");
    toggleAttachments.push_back (
        std::make_unique<juce::ButtonParameterAttachment> (parameter (processor, pid::on[part]), toggle));

    auto& sound = soundSteppers[part];
    sound = std::make_unique<Stepper> (parameter (processor, pid::sound[part]), names::sounds (part));

    auto& rhythm = patternSteppers[part];
    rhythm = std::make_unique<Stepper> (parameter (processor, pid::pattern[part]), names::patterns (part));

    auto& level = levelKnobs[part];
    level = std::make_unique<ui::Knob> (parameter (processor, pid::level[part]), "Level",
                                        part == stabs ? theme::colour::wave : theme::colour::accent, false);

    content.addAndMakeVisible (toggle);
    content.addAndMakeVisible (*sound);
    content.addAndMakeVisible (*rhythm);
    content.addAndMakeVisible (*level);
}

void Editor::addExportControls()
{
    for (int k = 0; k < numTargets; ++k)
    {
        auto& button = targetButtons[k];
        const juce::String name = targetNames[k];

        button.setButtonText (name);
        button.setTitle ("Export target: " + name);
        button.setTooltip (k == 0 ? juce::String ("Export the whole loop (the parts that are on)")
                                  : "Export only the " + name.toLowerCase());
        button.setClickingTogglesState (false);
        button.setToggleState (k == 0, juce::dontSendNotification);
        button.onClick = [this, k] { selectTarget (k); };
        content.addAndMakeVisible (button);
    }

    wavButton.setTooltip ("Click: save a loop-ready WAV. Drag: drop it straight into your DAW.");
    midiButton.setTooltip ("Click: save a MIDI file. Drag: drop it straight into your DAW.");

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
    {
        auto& button = buttonFor (format);
        button.getProperties().set ("primary", true);
        button.onSave = [this, format] { saveExport (format == ExportFormat::wav); };
        button.jobForDrag = [this, format] { return dragJob (format); };
        button.onDragFile = [this] (std::shared_ptr<ExportJob> job, bool started)
        { dragFileDone (std::move (job), started); };
        content.addAndMakeVisible (button);
    }

    folderButton.setTooltip ("Show the export folder");
    folderButton.onClick = [this] { showFolder(); };
    content.addAndMakeVisible (folderButton);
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
        button.onClick = [this, which, &button] { processor.setMidiOnly (which, button.getToggleState()); };
        content.addAndMakeVisible (button);
    }
    updateMidiOnly();
}

void Editor::updateMidiOnly()
{
    for (int which = 0; which <= Processor::wholeLoop; ++which)
        midiOnlyButtons[static_cast<size_t> (which)].setToggleState (processor.isMidiOnly (which),
                                                                     juce::dontSendNotification);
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
        const bool part = i < numParts;
        const juce::String name = part ? names::part[i] : (item == Lockable::chords ? "Chords" : "Key");
        const auto tooltip = part ? "Lock the " + name.toLowerCase() + "'s sound and rhythm: RANDOM keeps them"
                             : item == Lockable::chords ? juce::String ("Lock the chords: RANDOM keeps them")
                                                        : juce::String ("Lock the key: RANDOM keeps it");

        auto& button = lockButtons[static_cast<size_t> (i)];
        button = std::make_unique<ui::IconButton> (ui::IconButton::Icon::lock, name + ": lock");
        button->setTooltip (tooltip);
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

    if (key == juce::KeyPress ('z', command, 0))
        stepHistory (true);
    else if (key == juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0))
        stepHistory (false);
    else
        return false;

    return true;
}

void Editor::setReadingOrder()
{
    // Tab stays inside the window, and screen readers list its controls in the same order.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    const auto lock = [this] (Lockable item) { return lockButtons[static_cast<size_t> (item)].get(); };

    std::vector<juce::Component*> order { &loopStepper,   &backButton,
                                          &forwardButton, &midiOnlyButtons[Processor::wholeLoop],
                                          &randomButton,  &lightsSelector,
                                          &playButton,    &stage };

    for (int part = 0; part < numParts; ++part)
    {
        order.insert (order.end(),
                      { &partToggles[part], &midiOnlyButtons[static_cast<size_t> (part)],
                        lock (static_cast<Lockable> (part)), soundSteppers[part].get(), patternSteppers[part].get() });

        // The stabs strip holds the chords and the key beside its level knob.
        if (part == stabs)
            order.insert (order.end(), { &chordsStepper, lock (Lockable::chords), &keyStepper, lock (Lockable::key) });

        order.push_back (levelKnobs[part].get());
    }

    order.insert (order.end(), { &tempoKnob, &swingKnob, &spaceKnob, &volumeKnob, &meter, &barsSelector });

    for (auto& button : targetButtons)
        order.push_back (&button);

    order.insert (order.end(), { &wavButton, &midiButton, &folderButton });

    for (size_t k = 0; k < order.size(); ++k)
        order[k]->setExplicitFocusOrder (static_cast<int> (k) + 1);
}

//==============================================================================
void Editor::resized()
{
    content.setBounds (getLocalBounds());

    loopStepper.setBounds (292, 14, 228, 28);
    backButton.setBounds (528, 12, 32, 32);
    forwardButton.setBounds (564, 12, 32, 32);
    midiOnlyButtons[Processor::wholeLoop].setBounds (604, 12, 104, 32);
    randomButton.setBounds (716, 12, 104, 32);
    lightsSelector.setBounds (828, 12, 140, 32);
    playButton.setBounds (976, 12, 130, 32);

    stage.setBounds (stageR.reduced (12));

    for (int i = 0; i < numParts; ++i)
    {
        partToggles[i].setBounds (stripX[i], 460, 90, 24);
        midiOnlyButtons[static_cast<size_t> (i)].setBounds (stripX[i] + 94, 460, 64, 24);
        lockButtons[static_cast<size_t> (i)]->setBounds (stripX[i] + 162, 460, lockSide, lockSide);
        soundSteppers[i]->setBounds (stripX[i], 504, stripW[i], 28);
        patternSteppers[i]->setBounds (stripX[i], 552, stripW[i], 28);
    }

    levelKnobs[kick]->setBounds (stripX[kick] + 46, 584, 94, 92);
    levelKnobs[clap]->setBounds (stripX[clap] + 46, 584, 94, 92);
    levelKnobs[hats]->setBounds (stripX[hats] + 46, 584, 94, 92);
    levelKnobs[stabs]->setBounds (782, 584, 78, 92);

    chordsStepper.setBounds (606, 600, 144, 28);
    keyStepper.setBounds (606, 646, 100, 28);
    lockButtons[static_cast<size_t> (Lockable::chords)]->setBounds (754, 602, lockSide, lockSide);
    lockButtons[static_cast<size_t> (Lockable::key)]->setBounds (710, 648, lockSide, lockSide);

    tempoKnob.setBounds (868, 484, 100, 92);
    swingKnob.setBounds (972, 484, 100, 92);
    spaceKnob.setBounds (868, 582, 100, 92);
    volumeKnob.setBounds (972, 582, 100, 92);
    meter.setBounds (1080, 490, 14, 176);

    const auto stripY = exportR.getY() + 9;
    barsSelector.setBounds (72, stripY, 230, 30);

    for (int k = 0; k < numTargets; ++k)
        targetButtons[k].setBounds (380 + 62 * k, stripY, 60, 30);

    wavButton.setBounds (698, stripY, 60, 30);
    midiButton.setBounds (762, stripY, 60, 30);
    folderButton.setBounds (exportR.getRight() - 128, stripY, 114, 30);
}

void Editor::Content::paint (juce::Graphics& g)
{
    g.fillAll (theme::colour::bg);
    theme::drawHeader (g, getWidth(), owner.logo.get(), "Velmora", "Kicks, stabs & a dancefloor");

    for (const auto& plate : { stageR, deckR, exportR })
        theme::drawPlate (g, plate.toFloat(), 8.0f);

    const auto captions = [&g] (int column)
    {
        theme::drawEngraved (g, "Sound", area (stripX[column], 488, stripW[column], 14),
                             juce::Justification::centredLeft, 9.5f);
        theme::drawEngraved (g, "Rhythm", area (stripX[column], 536, stripW[column], 14),
                             juce::Justification::centredLeft, 9.5f);
    };

    captions (kick);

    const auto dividerTop = 464.0f;
    const auto dividerBottom = static_cast<float> (deckR.getBottom() - 12);

    for (int j = 1; j <= numParts; ++j)
    {
        const auto x = static_cast<float> (stripX[j]);

        g.setColour (theme::colour::groove);
        g.fillRect (juce::Rectangle<float> (x - 5.0f, dividerTop, 1.0f, dividerBottom - dividerTop));
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> (x - 4.0f, dividerTop, 1.0f, dividerBottom - dividerTop));

        if (j < numParts)
            captions (j);
    }

    theme::drawEngraved (g, "Chords", area (606, 584, 150, 14), juce::Justification::centredLeft, 9.5f);
    theme::drawEngraved (g, "Key (minor)", area (606, 630, 150, 14), juce::Justification::centredLeft, 9.5f);

    theme::drawSectionTitle (g, "Groove", area (868, 462, 228, 18));

    const auto ey = exportR.getY();
    theme::drawEngraved (g, "Loop", area (26, ey + 15, 50, 18), juce::Justification::centredLeft, 10.0f);
    theme::drawEngraved (g, "Export", area (318, ey + 15, 60, 18), juce::Justification::centredLeft, 10.0f);

    g.setFont (theme::body (11.5f));
    g.setColour (theme::colour::textDim);
    g.drawFittedText (owner.status, { 832, ey + 6, 144, 36 }, juce::Justification::centredLeft, 2, 0.85f);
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
    else
    {
        playButton.setEnabled (true);
        playButton.setButtonText (processor.isPreviewOn() ? "STOP" : "PLAY");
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

    for (int part = 0; part < numParts; ++part)
    {
        readings.hits[part] = published.hits[part];
        readings.on[part] = settings.on[part];
    }

    return readings;
}

void Editor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    stage.advance (stageReadings(), now);
    updateTransport();
    updateMidiOnly();
    updateFactoryLoop();
    updateLocksAndHistory();
    meter.setLevel (processor.takePeak());
    updateExports (now);
}

void Editor::togglePreview()
{
    processor.setPreview (! processor.isPreviewOn());
    updateTransport();
}

void Editor::stageClicked()
{
    if (! processor.published().synced)
        togglePreview();
}

//==============================================================================
void Editor::selectTarget (int target)
{
    exportTarget = target;

    for (int k = 0; k < numTargets; ++k)
        targetButtons[k].setToggleState (k == target, juce::dontSendNotification);
}

ExportSnapshot Editor::exportSnapshot (int target) const
{
    const auto tempoParameter = static_cast<double> (processor.parameters().getRawParameterValue (pid::bpm)->load());

    return takeSnapshot (processor.currentSettings(), processor.currentMix(), exportTargets[(size_t) target],
                         exportTempo (processor.published().hostBpm, tempoParameter),
                         exportSampleRate (processor.getSampleRate()));
}

juce::String Editor::exportFileName (bool wav, int target) const
{
    return velmora::exportFileName (exportSnapshot (target), wav ? ExportFormat::wav : ExportFormat::midi);
}

bool Editor::isExporting() const { return wavButton.isBusy() || midiButton.isBusy(); }

void Editor::updateExports (double nowMs)
{
    dragFiles.update (exportSnapshot (exportTarget), nowMs);

    for (const auto format : { ExportFormat::wav, ExportFormat::midi })
    {
        auto& job = saving[format == ExportFormat::wav ? 0 : 1];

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

std::shared_ptr<ExportJob> Editor::dragJob (ExportFormat format)
{
    const auto snapshot = exportSnapshot (exportTarget);
    auto job = dragFiles.claim (snapshot, format);

    if (job == nullptr)
        report (false, velmora::exportFileName (snapshot, format));

    return job;
}

void Editor::dragFileDone (std::shared_ptr<ExportJob> job, bool dragStarted)
{
    if (dragStarted || ! job->isSaved())
        report (job->isSaved(), job->getFile().getFileName());

    // Released before its file was ready: nothing was dropped, so the file can serve the next drag.
    if (! dragStarted)
        dragFiles.giveBack (std::move (job));
}

void Editor::startSave (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file)
{
    auto& job = saving[format == ExportFormat::wav ? 0 : 1];
    job = saves.submit (snapshot, format, file);
    buttonFor (format).showProgressOf (job);
}

void Editor::report (bool saved, const juce::String& fileName)
{
    status = (saved ? "Saved " : "Could not write ") + fileName;
    content.repaint (exportR);
}

juce::File Editor::currentExportFolder() const
{
    const auto folder = lastFolder.isDirectory() ? lastFolder : exportFolder();
    folder.createDirectory();
    return folder;
}

void Editor::saveExport (bool wav)
{
    const auto format = wav ? ExportFormat::wav : ExportFormat::midi;

    // One save of a format at a time: the button shows its progress until it is done.
    if (buttonFor (format).isBusy())
        return;

    const auto snapshot = exportSnapshot (exportTarget);
    const auto start = currentExportFolder().getChildFile (velmora::exportFileName (snapshot, format));

    // Without zenity or kdialog a "native" dialog on Linux never appears; JUCE's own browser then
    // opens inside this window, where a host cannot hide it behind its own.
    const auto native = juce::FileChooser::isPlatformDialogAvailable();

    chooser = std::make_unique<juce::FileChooser> (wav ? "Save the loop as WAV" : "Save the loop as MIDI", start,
                                                   wav ? "*.wav" : "*.mid", native, false, native ? nullptr : this);

    const auto mode = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (
        mode,
        [safeThis = juce::Component::SafePointer<Editor> (this), format, snapshot] (const juce::FileChooser& finished)
        {
            if (safeThis != nullptr)
                safeThis->finishSave (finished.getResult(), format, snapshot);
        });
}

void Editor::finishSave (const juce::File& chosen, ExportFormat format, const ExportSnapshot& snapshot)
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

void Editor::confirmReplace (const juce::File& file, std::function<void()> replace)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Replace \"" + file.getFileName() + "\"?")
            .withMessage ("A file of that name already exists in \"" + file.getParentDirectory().getFileName()
                          + "\". Replacing it overwrites its contents.")
            .withButton ("Replace")
            .withButton ("Cancel")
            .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (
        options,
        [safeThis = juce::Component::SafePointer<Editor> (this), replace = std::move (replace)] (int result)
        {
            if (safeThis != nullptr && result == 1)
                replace();
        });
}

void Editor::showFolder() { currentExportFolder().revealToUser(); }

} // namespace velmora
