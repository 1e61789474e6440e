#include "editor/Editor.h"

#include "editor/ExportFolders.h"
#include "export/ExportTarget.h"
#include "export/MidiExport.h"
#include "export/WavExport.h"

#include <VMAssets.h>

#include <new>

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

    constexpr int numTargets = 5;
    const char* const targetNames[numTargets] = { "LOOP", "KICK", "CLAP", "HATS", "STABS" };

    juce::Rectangle<float> area (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).toFloat(); }
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lightsSelector (p.apvts, pid::lights, { "FULL", "CALM" }),
      barsSelector (p.apvts, pid::bars, { "1 BAR", "2 BARS", "4 BARS" }),
      stage (p),
      chordsStepper (p.apvts, pid::chords, names::listOf (names::chords)),
      keyStepper (p.apvts, pid::key, names::listOf (names::key)),
      tempoKnob (p.apvts, pid::bpm, "Tempo", theme::colour::amber, false),
      swingKnob (p.apvts, pid::swing, "Swing", theme::colour::amber, false),
      spaceKnob (p.apvts, pid::space, "Space", theme::colour::wave, false),
      volumeKnob (p.apvts, pid::volume, "Volume", theme::colour::accent, false)
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    logo = juce::Drawable::createFromImageData (VMAssets::qlmlogo_svg, VMAssets::qlmlogo_svgSize);

    addAndMakeVisible (content);

    playButton.getProperties().set ("primary", true);
    playButton.setTooltip ("Plays the loop while your DAW is stopped. When the DAW plays, Velmora follows it.");
    playButton.onClick = [this] { togglePreview(); };
    randomButton.setTooltip ("Pick random sounds, rhythms and chords");
    randomButton.onClick = [this] { processor.randomize (random); };
    stage.onClick = [this] { stageClicked(); };
    stage.setTooltip ("Click the club to start or stop the preview");
    lightsSelector.horizontal = true;
    barsSelector.horizontal = true;

    for (auto* c :
         std::initializer_list<juce::Component*> { &playButton, &randomButton, &lightsSelector, &barsSelector, &stage })
        content.addAndMakeVisible (c);

    for (int part = 0; part < numParts; ++part)
        addPartStrip (part);

    for (auto* c : std::initializer_list<juce::Component*> { &chordsStepper, &keyStepper, &tempoKnob, &swingKnob,
                                                             &spaceKnob, &volumeKnob, &meter })
        content.addAndMakeVisible (c);

    addExportControls();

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
    toggle.setTooltip ("Switch the " + name.toLowerCase() + " on or off");
    toggleAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, pid::on[part], toggle));

    auto& sound = soundSteppers[part];
    sound = std::make_unique<Stepper> (processor.apvts, pid::sound[part], names::sounds (part));

    auto& rhythm = patternSteppers[part];
    rhythm = std::make_unique<Stepper> (processor.apvts, pid::pattern[part], names::patterns (part));

    auto& level = levelKnobs[part];
    level = std::make_unique<ui::Knob> (processor.apvts, pid::level[part], "Level",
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
        button.setTooltip (k == 0 ? juce::String ("Export the whole loop (the parts that are on)")
                                  : "Export only the " + name.toLowerCase());
        button.setClickingTogglesState (false);
        button.setToggleState (k == 0, juce::dontSendNotification);
        button.onClick = [this, k] { selectTarget (k); };
        content.addAndMakeVisible (button);
    }

    wavButton.setTooltip ("Click: save a loop-ready WAV. Drag: drop it straight into your DAW.");
    wavButton.getProperties().set ("primary", true);
    wavButton.onSave = [this] { saveExport (true); };
    wavButton.fileForDrag = [this] { return dragExport (true); };
    content.addAndMakeVisible (wavButton);

    midiButton.setTooltip ("Click: save a MIDI file. Drag: drop it straight into your DAW.");
    midiButton.getProperties().set ("primary", true);
    midiButton.onSave = [this] { saveExport (false); };
    midiButton.fileForDrag = [this] { return dragExport (false); };
    content.addAndMakeVisible (midiButton);

    folderButton.setTooltip ("Show the export folder");
    folderButton.onClick = [this] { showFolder(); };
    content.addAndMakeVisible (folderButton);
}

//==============================================================================
void Editor::resized()
{
    content.setBounds (getLocalBounds());

    randomButton.setBounds (716, 12, 104, 32);
    lightsSelector.setBounds (828, 12, 140, 32);
    playButton.setBounds (976, 12, 130, 32);

    stage.setBounds (stageR.reduced (12));

    for (int i = 0; i < numParts; ++i)
    {
        partToggles[i].setBounds (stripX[i], 460, 120, 24);
        soundSteppers[i]->setBounds (stripX[i], 504, stripW[i], 28);
        patternSteppers[i]->setBounds (stripX[i], 552, stripW[i], 28);
    }

    levelKnobs[kick]->setBounds (stripX[kick] + 46, 584, 94, 92);
    levelKnobs[clap]->setBounds (stripX[clap] + 46, 584, 94, 92);
    levelKnobs[hats]->setBounds (stripX[hats] + 46, 584, 94, 92);
    levelKnobs[stabs]->setBounds (766, 584, 94, 92);

    chordsStepper.setBounds (606, 600, 152, 28);
    keyStepper.setBounds (606, 646, 100, 28);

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
    if (processor.synced.load())
    {
        playButton.setButtonText ("IN SYNC");
        playButton.setEnabled (false);
    }
    else
    {
        playButton.setEnabled (true);
        playButton.setButtonText (processor.previewOn.load() ? "STOP" : "PLAY");
    }

    tempoKnob.setDimmed (processor.hostBpm.load() > 0.0);
}

void Editor::timerCallback()
{
    stage.advance (juce::Time::getMillisecondCounterHiRes());
    updateTransport();
    meter.setLevel (processor.peak.exchange (0.0f));
}

void Editor::togglePreview()
{
    processor.previewOn.exchange (! processor.previewOn.load());
    updateTransport();
}

void Editor::stageClicked()
{
    if (! processor.synced.load())
        togglePreview();
}

//==============================================================================
void Editor::selectTarget (int target)
{
    exportTarget = target;

    for (int k = 0; k < numTargets; ++k)
        targetButtons[k].setToggleState (k == target, juce::dontSendNotification);
}

double Editor::exportTempo() const
{
    const auto hostTempo = processor.hostBpm.load();
    return hostTempo > 0.0 ? hostTempo : static_cast<double> (processor.apvts.getRawParameterValue (pid::bpm)->load());
}

juce::String Editor::exportFileName (bool wav, int target) const
{
    return exportBaseName (processor.currentSettings(), target, exportTempo()) + (wav ? ".wav" : ".mid");
}

juce::File Editor::writeExport (const juce::File& file, bool wav, int target)
{
    const auto settings = exportSettings (processor.currentSettings(), target);
    const auto bpm = exportTempo();
    bool ok = false;

    if (wav)
    {
        const auto sampleRate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;

        // A render too long for the memory left must not take the host down with it.
        try
        {
            ok = writeWav (file, renderLoop (settings, processor.currentMix(), bpm, sampleRate), sampleRate);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }
    }
    else
    {
        ok = writeMidi (file, buildMidi (settings, bpm));
    }

    report (ok, file.getFileName());
    return ok ? file : juce::File();
}

juce::File Editor::dragExport (bool wav)
{
    const auto name = exportFileName (wav, exportTarget);
    const auto folder = dragFolder();

    if (folder == juce::File())
    {
        report (false, name);
        return {};
    }

    return writeExport (folder.getChildFile (name), wav, exportTarget);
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
    const auto start = currentExportFolder().getChildFile (exportFileName (wav, exportTarget));

    // Without zenity or kdialog a "native" dialog on Linux never appears; JUCE's own browser then
    // opens inside this window, where a host cannot hide it behind its own.
    const auto native = juce::FileChooser::isPlatformDialogAvailable();

    chooser = std::make_unique<juce::FileChooser> (wav ? "Save the loop as WAV" : "Save the loop as MIDI", start,
                                                   wav ? "*.wav" : "*.mid", native, false, native ? nullptr : this);

    const auto mode = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (mode,
                          [safeThis = juce::Component::SafePointer<Editor> (this), wav,
                           target = exportTarget] (const juce::FileChooser& finished)
                          {
                              if (safeThis != nullptr)
                                  safeThis->finishSave (finished.getResult(), wav, target);
                          });
}

void Editor::finishSave (const juce::File& chosen, bool wav, int target)
{
    if (chosen == juce::File())
        return;

    const auto written = writeExport (chosen.withFileExtension (wav ? ".wav" : ".mid"), wav, target);

    if (written.existsAsFile())
        lastFolder = chosen.getParentDirectory();
}

void Editor::showFolder() { currentExportFolder().revealToUser(); }

} // namespace velmora
