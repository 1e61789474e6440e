// Loads the freshly built LV2 bundle through JUCE's own LV2 hosting, the way Linux hosts do, and
// holds it to the VST3 bundle of the same build: the same plug-in, parameters and sound.

#include "HostTransport.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

// JUCE's LV2 host leaks some of what its bundled lilv allocates whenever it scans a folder. The
// code is JUCE's, and only this host test runs it; the leak checker of the checked build is told.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:loadAllPluginsFromPaths\n"; }

namespace velmora::testing
{
namespace
{
    constexpr auto pluginUri = "https://quillmere.example/plugins/velmora";

    // ".../QLM Velmora.lv2/QLM Velmora.so" and ".../QLM Velmora.vst3/Contents/x86_64-linux/QLM Velmora.so"
    const juce::File lv2Bundle = juce::File { VELMORA_LV2_BINARY }.getParentDirectory();
    const juce::File vst3Bundle =
        juce::File { VELMORA_VST3_BINARY }.getParentDirectory().getParentDirectory().getParentDirectory();

    constexpr int blockSize = 512;

    using Transport = HostTransport;

    std::vector<float> render (juce::AudioPluginInstance& plugin, Transport& transport, int blocks)
    {
        std::vector<float> samples;
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                samples.insert (samples.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
            if (transport.isPlaying)
                transport.ppq += blockSize * transport.tempo / 60.0 / 48000.0;
        }
        return samples;
    }

    // Both channels of `blocks` blocks of 512 samples, played from the loop's start at 128 BPM. A few
    // blocks with the host stopped come first: the VST3 wrapper hands new parameter values to the
    // plug-in before the block they arrive with, the LV2 wrapper after it.
    std::vector<float> play (juce::AudioPluginInstance& plugin, int blocks)
    {
        Transport transport;
        plugin.setPlayHead (&transport);
        plugin.prepareToPlay (48000.0, blockSize);

        render (plugin, transport, 4);
        transport.isPlaying = true;
        const auto samples = render (plugin, transport, blocks);

        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
        return samples;
    }

    // One block, so that a plug-in hosted through LV2 takes the values its ports were given.
    void applyParameters (juce::AudioPluginInstance& plugin)
    {
        Transport stopped;
        plugin.setPlayHead (&stopped);
        plugin.prepareToPlay (48000.0, blockSize);
        render (plugin, stopped, 1);
        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
    }

    // A host lists the parameters in an order of its own (JUCE's LV2 host sorts them, and adds a
    // bypass): they are found by name, in the order of the plug-in's own list.
    std::vector<juce::AudioProcessorParameter*> ours (juce::AudioPluginInstance& plugin)
    {
        std::vector<juce::AudioProcessorParameter*> found;
        for (const auto& expected : expectedParameters)
            for (auto* parameter : plugin.getParameters())
                if (parameter->getName (100) == expected.name)
                    found.push_back (parameter);
        return found;
    }
} // namespace

class Lv2Host : public ::testing::Test
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id)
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

    std::unique_ptr<juce::AudioPluginInstance> loadLv2()
    {
        // The bundle as built, not a copy installed under ~/.lv2: the test runs with a home of its own.
        lv2.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false,
                                   false);
        return load (lv2, pluginUri);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3() { return load (vst3, vst3Bundle.getFullPathName()); }

    juce::ScopedJuceInitialiser_GUI juceSession;
    juce::LV2PluginFormat lv2;
    juce::VST3PluginFormat vst3;
};

TEST_F (Lv2Host, LoadsByItsAddressAsTheSameInstrumentWithTheSameParameters)
{
    ASSERT_TRUE (lv2Bundle.getChildFile ("manifest.ttl").existsAsFile()) << lv2Bundle.getFullPathName();

    const auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.name, "QLM Velmora");
    EXPECT_EQ (description.manufacturerName, "Quillmere");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    // The same 24 parameters at the same defaults. JUCE's LV2 host writes the values' texts in a way
    // of its own (numbers without their unit), so the values themselves are compared.
    const auto sameBuild = loadVst3();
    ASSERT_NE (sameBuild, nullptr);
    const auto parameters = ours (*plugin);
    const auto reference = ours (*sameBuild);
    ASSERT_EQ (parameters.size(), 24u);
    ASSERT_EQ (reference.size(), 24u);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        EXPECT_NEAR (parameters[i]->getValue(), reference[i]->getValue(), 1e-6f) << expectedParameters[i].id;
        EXPECT_EQ (parameters[i]->getNumSteps(), reference[i]->getNumSteps()) << expectedParameters[i].id;
    }
}

TEST_F (Lv2Host, PlaysTheSameAudioAsTheVst3ForTheSameSettings)
{
    const auto fromLv2 = loadLv2();
    const auto fromVst3 = loadVst3();
    ASSERT_NE (fromLv2, nullptr);
    ASSERT_NE (fromVst3, nullptr);

    // Every parameter away from its default, the same way in both; all four parts keep playing.
    for (auto* plugin : { fromLv2.get(), fromVst3.get() })
    {
        const auto parameters = ours (*plugin);
        ASSERT_EQ (parameters.size(), 24u);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto isSwitch = juce::String (expectedParameters[i].name).endsWith (" on");
            const auto moved =
                std::fmod (parameters[i]->getDefaultValue() + 0.37f + 0.01f * static_cast<float> (i), 1.0f);
            parameters[i]->setValueNotifyingHost (isSwitch ? 1.0f : moved);
        }
    }

    const auto lv2Parameters = ours (*fromLv2);
    const auto vst3Parameters = ours (*fromVst3);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR (lv2Parameters[i]->getValue(), vst3Parameters[i]->getValue(), 1e-6f) << expectedParameters[i].id;

    const auto lv2Audio = play (*fromLv2, 200);
    const auto vst3Audio = play (*fromVst3, 200);
    ASSERT_EQ (lv2Audio.size(), vst3Audio.size());

    float peak = 0.0f;
    float largestDifference = 0.0f;
    for (size_t i = 0; i < lv2Audio.size(); ++i)
    {
        peak = std::max (peak, std::abs (vst3Audio[i]));
        largestDifference = std::max (largestDifference, std::abs (lv2Audio[i] - vst3Audio[i]));
    }
    EXPECT_GT (peak, 0.005f);
    EXPECT_EQ (largestDifference, 0.0f);
}

TEST_F (Lv2Host, StateSavedByOneInstanceRestoresIntoAFreshOne)
{
    const auto original = loadLv2();
    ASSERT_NE (original, nullptr);

    const auto parameters = ours (*original);
    ASSERT_EQ (parameters.size(), 24u);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto isSwitch = juce::String (expectedParameters[i].name).endsWith (" on");
        const auto moved = std::fmod (parameters[i]->getDefaultValue() + 0.37f + 0.01f * static_cast<float> (i), 1.0f);
        parameters[i]->setValueNotifyingHost (isSwitch ? 1.0f : moved);
    }
    applyParameters (*original);

    juce::MemoryBlock state;
    original->getStateInformation (state);

    const auto copy = loadLv2();
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // The copy plays what the original plays, though its ports were never touched.
    const auto fromOriginal = play (*original, 100);
    const auto fromCopy = play (*copy, 100);
    ASSERT_EQ (fromOriginal.size(), fromCopy.size());
    float largestDifference = 0.0f;
    for (size_t i = 0; i < fromCopy.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (fromCopy[i] - fromOriginal[i]));
    EXPECT_EQ (largestDifference, 0.0f);
}

} // namespace velmora::testing
