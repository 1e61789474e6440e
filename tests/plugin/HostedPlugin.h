#pragma once

#include "HostTransport.h"
#include "ParameterTable.h"
#include "params/FactoryLoops.h"
#include "params/ParameterTable.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora::testing
{

// The plug-in file this build made, ".../QLM Velmora.vst3/Contents/x86_64-linux/QLM Velmora.so" (or
// "x86_64-win/QLM Velmora.vst3"), found from the test program's own folder, which also holds under
// Wine, where build paths are not Windows paths.
inline juce::File builtVst3Binary()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (VELMORA_VST3_FROM_TESTS);
}

// The VST3 bundle around it: ".../QLM Velmora.vst3".
inline juce::File builtVst3Bundle()
{
    return builtVst3Binary().getParentDirectory().getParentDirectory().getParentDirectory();
}

// What JUCE 7.0.5's VST3 host is given to load it: the bundle on Linux, but on Windows the file
// inside it, as the host's own scan of a folder finds it there.
inline juce::String builtVst3Id()
{
#if JUCE_WINDOWS
    return builtVst3Binary().getFullPathName();
#else
    return builtVst3Bundle().getFullPathName();
#endif
}

// The one plug-in a format finds for `id` (a bundle's path, or an LV2 plug-in's address), made for
// 48 kHz and blocks of 512 as a host would.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& id)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, id);
    if (found.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in for " << id << ", found " << found.size();
        return {};
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// A host lists the parameters in an order of its own (JUCE's LV2 host sorts them, and adds a
// bypass): they are found by name, in the order of the plug-in's own list.
inline std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto& expected : expectedParameters)
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == expected.name)
                found.push_back (parameter);
    return found;
}

// Every output channel of `blocks` blocks of 512 samples, played from the loop's start at 128 BPM, one
// vector per channel of the host's buffer. A few blocks with the host stopped come first: the VST3
// wrapper hands new parameter values to the plug-in before the block they arrive with, the LV2
// wrapper after it.
inline std::vector<std::vector<float>> playChannels (juce::AudioPluginInstance& plugin, int blocks)
{
    constexpr int blockSize = 512;
    HostTransport transport;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (48000.0, blockSize);

    std::vector<std::vector<float>> channels (static_cast<size_t> (plugin.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    constexpr int stoppedBlocks = 4;
    for (int b = -stoppedBlocks; b < blocks; ++b)
    {
        transport.isPlaying = b >= 0;
        buffer.clear();
        plugin.processBlock (buffer, midi);
        if (! transport.isPlaying)
            continue;

        for (size_t c = 0; c < channels.size(); ++c)
        {
            const auto* samples = buffer.getReadPointer (static_cast<int> (c));
            channels[c].insert (channels[c].end(), samples, samples + blockSize);
        }
        transport.ppq += blockSize * transport.tempo / 60.0 / 48000.0;
    }

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return channels;
}

// Each parameter a host sees holds what the factory loop gives it, once the host has run a few blocks
// and taken in, on its message thread, what the plug-in told it.
inline void expectHoldsLoop (juce::AudioPluginInstance& plugin, int loop)
{
    const auto expected = factoryLoops()[(size_t) loop].applyTo (ParameterValues());
    const auto parameters = ourParameters (plugin);
    ASSERT_EQ (parameters.size(), (size_t) numParameters);

    const auto wanted = [&expected] (int i) { return parameterTable()[(size_t) i].range.convertTo0to1 (expected[i]); };
    const auto holdsLoop = [&]
    {
        for (int i = 0; i < numParameters; ++i)
            if (! (std::abs (parameters[(size_t) i]->getValue() - wanted (i)) <= 1e-5f))
                return false;
        return true;
    };

    // What the plug-in tells the host comes with the blocks and through messages, some delivered on a
    // thread of the plug-in's own: the host goes on playing blocks and dispatching its messages
    // until it has heard, after a few blocks at least.
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    int blocks = 0;
    const auto heard = dispatchUntil (
        [&]
        {
            if (blocks >= 5 && holdsLoop())
                return true;
            plugin.processBlock (buffer, midi);
            ++blocks;
            return false;
        });
    EXPECT_TRUE (heard) << factoryLoops()[(size_t) loop].name << ": the host never heard the loop's values";

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (parameters[(size_t) i]->getValue(), wanted (i), 1e-5f)
            << factoryLoops()[(size_t) loop].name << ": " << parameterTable()[(size_t) i].id;
}

} // namespace velmora::testing
