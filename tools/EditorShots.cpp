// Renders the whole plug-in window into PNG files: the host stopped with the preview off (at 100 %,
// then at the smallest and the largest size), and the
// preview of the second factory loop playing, with the stabs left to another instrument (MIDI only)
// and the kick and the chords locked against RANDOM. Then the window's dialogs at one and two pixels
// per point: JUCE's file browser as it opens where the system has no save dialog, and the question
// before a file is replaced. And the stand-alone application's window while no audio output is open.
// Usage: velmora-editor-shots [OUTPUT_FOLDER] (default: the current folder).

#include "PngFile.h"
#include "editor/Editor.h"
#include "editor/SaveDialog.h"

#include <cstdio>

namespace
{
// Runs the window for `seconds` of real time as a host would: one audio block per frame of the
// editor's 30 Hz timer, so the stage, the meter and the transport see what they would see live.
void run (velmora::Processor& processor, double seconds)
{
    constexpr int blockSize = 1600; // one frame's worth at 48 kHz
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int frame = 0; frame < static_cast<int> (seconds * 30.0); ++frame)
    {
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (33);
    }
}

bool save (juce::Component& window, const juce::File& file, float scale = 1.0f)
{
    return velmora::tools::writePng (window.createComponentSnapshot (window.getLocalBounds(), true, scale), file);
}

bool saveAtBothScales (juce::Component& component, const juce::File& folder, const juce::String& name)
{
    return save (component, folder.getChildFile (name + ".png"))
           && save (component, folder.getChildFile (name + "@2x.png"), 2.0f);
}

juce::AlertWindow* openQuestion()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}

// A folder of earlier exports for the browser to list.
juce::File exampleFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Velmora Exports");
    folder.deleteRecursively();
    folder.createDirectory();
    for (const auto* name : { "QLM Velmora Loop Am 124 BPM.wav", "QLM Velmora Loop C#m 122 BPM.wav",
                              "QLM Velmora Kick 124 BPM.wav", "QLM Velmora Stabs 124 BPM.wav" })
        folder.getChildFile (name).replaceWithText ("an earlier take");
    folder.getChildFile ("Session 2").createDirectory();
    return folder;
}

bool saveDialogs (velmora::Processor& processor, const juce::File& output)
{
    velmora::Editor editor (processor);
    run (processor, 0.2);
    const auto folder = exampleFolder();
    bool ok = true;

    {
        velmora::SaveDialog dialog (editor, "Save WAV: Loop", folder.getChildFile ("QLM Velmora Loop Am 124 BPM.wav"),
                                    "*.wav", [] (const juce::File&) {});
        run (processor, 0.5);
        ok &= saveAtBothScales (editor, output, "save-dialog");
    }

    editor.getExportStrip().finishSave (folder.getChildFile ("QLM Velmora Loop Am 124 BPM.wav"),
                                        velmora::ExportFormat::wav,
                                        editor.exportSnapshot (velmora::ExportTarget::wholeLoop()));
    if (auto* question = openQuestion())
    {
        ok &= saveAtBothScales (*question, output, "replace-question");
        question->triggerButtonClick ("Cancel");
        run (processor, 0.1);
    }
    else
    {
        ok = false;
    }

    folder.deleteRecursively();
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Counting as a stand-alone application makes JUCE install its own X error handlers: a dialog
    // opened on a bare virtual display (no window manager) would otherwise end the program.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = velmora::tools::outputFolder (argc, argv);

    velmora::Processor processor;
    processor.prepareToPlay (48000.0, 1600);
    bool ok = true;

    {
        velmora::Editor editor (processor);
        run (processor, 1.0);
        ok &= save (editor, folder.getChildFile ("editor-stopped.png"));

        // The smallest and the largest size, as the window draws them itself (not scaled afterwards).
        for (const auto percent : { 75, 200 })
        {
            editor.setSizePercent (percent);
            run (processor, 0.2);
            ok &= save (editor, folder.getChildFile ("editor-" + juce::String (percent) + ".png"));
        }
        processor.setWindowPercent (0.0); // the song forgets the size: the windows below open at 100 %
    }

    {
        velmora::Editor editor (processor);
        processor.setCurrentProgram (1);
        processor.setPreview (true);
        processor.setMidiOnly (velmora::PartIndex::stabs, true);
        processor.setLocked (velmora::Lockable::kick, true);
        processor.setLocked (velmora::Lockable::chords, true);
        run (processor, 7.6);
        ok &= save (editor, folder.getChildFile ("editor-playing.png"));
    }

    {
        // As the stand-alone application shows it with no audio output open: nothing plays then.
        processor.setPreview (false);
        velmora::StandaloneServices noOutput { [] { return false; }, [] {} };
        velmora::Editor editor (processor, noOutput);
        run (processor, 2.0); // the last notes ring out
        ok &= save (editor, folder.getChildFile ("standalone-no-output.png"));
    }

    ok &= saveDialogs (processor, folder);

    return ok ? 0 : 1;
}
