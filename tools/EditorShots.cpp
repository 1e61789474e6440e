// Renders the whole plug-in window into PNG files: the host stopped with the preview off, and the
// preview of the second factory loop playing, with the stabs left to another instrument (MIDI only)
// and the kick and the chords locked against RANDOM.
// Usage: velmora-editor-shots [OUTPUT_FOLDER] (default: the current folder).

#include "PngFile.h"
#include "editor/Editor.h"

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

bool save (juce::Component& window, const juce::File& file)
{
    return velmora::tools::writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), file);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = velmora::tools::outputFolder (argc, argv);

    velmora::Processor processor;
    processor.prepareToPlay (48000.0, 1600);
    bool ok = true;

    {
        velmora::Editor editor (processor);
        run (processor, 1.0);
        ok &= save (editor, folder.getChildFile ("editor-stopped.png"));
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

    return ok ? 0 : 1;
}
