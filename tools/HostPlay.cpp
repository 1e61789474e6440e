// velmora-host-play BUNDLE OUTPUT.wav: loads a VST3 bundle through JUCE's VST3 hosting, as a DAW
// would, chooses a factory loop, plays 8 s in time with a play head (124 BPM, 48 kHz, blocks of 512)
// and writes what it played to OUTPUT.wav as 32-bit float. It then restores the saved state into a
// fresh instance, which must hold the same parameter values and play the same samples.
// Built for Linux and Windows from this one source, so the two builds of the plug-in can be compared.
// Exits 0 when all went as it should; otherwise prints what did not and exits 1.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int playedBlocks = 750; // 8 s
constexpr double tempo = 124.0;
// Not the loop a new instance starts with: only a state that was really restored plays it.
constexpr int chosenLoop = 3;

struct PlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    bool playing = false;
    int64_t samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        info.setIsPlaying (playing);
        return info;
    }
};

struct Failure
{
    juce::String problem;
};

// JUCE 7.0.5's VST3 host takes the bundle on Linux, but on Windows the module file inside it, as its
// own scan of a folder would find it.
juce::String moduleOf (const juce::File& bundle)
{
#if JUCE_WINDOWS
    return bundle.getChildFile ("Contents")
        .getChildFile ("x86_64-win")
        .getChildFile (bundle.getFileName())
        .getFullPathName();
#else
    return bundle.getFullPathName();
#endif
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::File& bundle)
{
    const auto module = moduleOf (bundle);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, module);
    if (found.size() != 1)
        throw Failure { "expected one plug-in in " + module + ", found " + juce::String (found.size()) };

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        throw Failure { "could not load " + module + ": " + error };
    return plugin;
}

// Every output channel for 8 s from the song's start. A few blocks with the host stopped come first,
// with the message loop running between them: the plug-in takes in a program or a restored state and
// tells the host its new parameter values before it plays.
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin)
{
    PlayHead playHead;
    plugin.setPlayHead (&playHead);
    plugin.prepareToPlay (sampleRate, blockSize);

    const auto channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> played (channels, playedBlocks * blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int stopped = 0; stopped < 4; ++stopped)
    {
        block.clear();
        plugin.processBlock (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    playHead.playing = true;
    for (int b = 0; b < playedBlocks; ++b)
    {
        block.clear();
        midi.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            played.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        playHead.samples += blockSize;
        playHead.ppq = (double) playHead.samples / sampleRate * tempo / 60.0;
    }

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return played;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    auto largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

void write (const juce::AudioBuffer<float>& samples, const juce::File& file)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw Failure { "cannot write " + file.getFullPathName() };

    juce::WavAudioFormat wav;
    // With 32 bits JUCE writes IEEE floats: the file holds exactly what the plug-in played.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        throw Failure { "cannot write " + file.getFullPathName() };
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw Failure { "cannot write " + file.getFullPathName() };
}

void run (const juce::File& bundle, const juce::File& output)
{
    juce::VST3PluginFormat vst3;
    const auto original = load (vst3, bundle);
    std::printf ("loaded %s %s: %d outputs, %d parameters\n", original->getName().toRawUTF8(),
                 original->getPluginDescription().version.toRawUTF8(), original->getTotalNumOutputChannels(),
                 original->getParameters().size());

    original->setCurrentProgram (chosenLoop);
    const auto played = play (*original);
    const auto peak = played.getMagnitude (0, played.getNumSamples());
    if (peak == 0.0f)
        throw Failure { "the plug-in played silence" };
    write (played, output);
    std::printf ("played 8 s of \"%s\": peak %.2f dBFS\n", original->getProgramName (chosenLoop).toRawUTF8(),
                 (double) juce::Decibels::gainToDecibels (peak));

    juce::MemoryBlock state;
    original->getStateInformation (state);
    const auto restored = load (vst3, bundle);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    const auto playedAgain = play (*restored);

    if (restored->getCurrentProgram() != chosenLoop)
        throw Failure { "the restored instance has program " + juce::String (restored->getCurrentProgram()) };
    const auto& parameters = original->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (restored->getParameters()[i]->getValue() != parameters[i]->getValue())
            throw Failure { "the restored instance holds " + restored->getParameters()[i]->getCurrentValueAsText()
                            + " for " + parameters[i]->getName (100) + ", not "
                            + parameters[i]->getCurrentValueAsText() };

    const auto difference = largestDifference (played, playedAgain);
    std::printf ("state of %d bytes restored into a fresh instance: the same %d parameter values, "
                 "largest difference in sound %.3g\n",
                 (int) state.getSize(), parameters.size(), (double) difference);
    if (difference > 0.0f)
        throw Failure { "the restored instance plays something else" };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velmora-host-play BUNDLE OUTPUT.wav\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juceSession;
    try
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        run (here.getChildFile (argv[1]), here.getChildFile (argv[2]));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "%s\n", failure.problem.toRawUTF8());
        return 1;
    }
    return 0;
}
