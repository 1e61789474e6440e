// Loads the freshly built LV2 bundle through JUCE's own LV2 hosting, the way Linux hosts do, and
// holds it to the VST3 bundle of the same build: the same plug-in, parameters and sound.

#include "BlockCases.h"
#include "HostedPlugin.h"
#include "Names.h"
#include "NotePlayCases.h"
#include "SongScript.h"
#include "export/UniqueFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

// JUCE's LV2 host leaks some of what its bundled lilv allocates whenever it scans a folder, and the
// menu entries of every control port it makes a parameter of (its ScalePoints never frees what
// lilv_port_get_scale_points returns). The code is JUCE's, and only this host test runs it; the
// leak checker of the checked build is told.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:loadAllPluginsFromPaths\n"
           "leak:juce::lv2_host::ParameterInfo::getScalePoints\n";
}

namespace velmora::testing
{
namespace
{
    // JUCE's LV2 host also reads ~/.lv2, where an installed copy of an older build may sit: the tests
    // run with an empty home of this process's own.
    class EmptyHome : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            previous = std::getenv ("HOME");
            ASSERT_NE (home, juce::File()) << "no home folder could be made in the temporary folder";
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            ::setenv ("HOME", previous.toRawUTF8(), 1);
            home.deleteRecursively();
        }

    private:
        const juce::File home =
            makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "velmora-lv2-home-");
        juce::String previous;
    };

    ::testing::Environment* const emptyHome = ::testing::AddGlobalTestEnvironment (new EmptyHome);

    constexpr auto pluginUri = "https://quillmere.example/plugins/velmora";

    // ".../QLM Velmora.lv2/QLM Velmora.so"
    const juce::File lv2Bundle = juce::File { VELMORA_LV2_BINARY }.getParentDirectory();
    const juce::File vst3Bundle = builtVst3Bundle();

    // Both channels of the main output, one after the other.
    std::vector<float> play (juce::AudioPluginInstance& plugin, int blocks)
    {
        auto channels = playChannels (plugin, blocks);
        auto samples = channels[0];
        samples.insert (samples.end(), channels[1].begin(), channels[1].end());
        return samples;
    }

    // One block, so that a plug-in hosted through LV2 takes the values its ports were given.
    void applyParameters (juce::AudioPluginInstance& plugin) { playChannels (plugin, 0); }

    // Every parameter away from its default, the same way in any host; all four parts keep playing.
    // JUCE's LV2 host makes a new instance of the plug-in in every prepareToPlay, from a state it
    // takes first, which holds the values the ports were last handed in a block: so the values are
    // set once the host is prepared, and one block hands them over.
    void moveEveryParameter (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 512);
        const auto parameters = ourParameters (plugin);
        ASSERT_EQ (parameters.size(), static_cast<size_t> (numParameters));
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            // Left off: with it on, the parts would wait for notes to hold them.
            if (juce::String (expectedParameters[i].id) == param::midiPlay.id)
                continue;
            const auto isSwitch = juce::String (expectedParameters[i].name).endsWith (" on");
            const auto moved =
                std::fmod (parameters[i]->getDefaultValue() + 0.37f + 0.01f * static_cast<float> (i), 1.0f);
            parameters[i]->setValueNotifyingHost (isSwitch ? 1.0f : moved);
        }

        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        plugin.releaseResources();
    }

} // namespace

class Lv2Host : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> loadLv2()
    {
        // The bundle as built, not a copy installed under ~/.lv2: the test runs with a home of its own.
        lv2.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false,
                                   false);
        return loadPlugin (lv2, pluginUri);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3() { return loadPlugin (vst3, vst3Bundle.getFullPathName()); }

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

    // The same parameters at the same defaults. JUCE's LV2 host writes the values' texts in a way
    // of its own (numbers without their unit), so the values themselves are compared.
    const auto sameBuild = loadVst3();
    ASSERT_NE (sameBuild, nullptr);
    const auto parameters = ourParameters (*plugin);
    const auto reference = ourParameters (*sameBuild);
    ASSERT_EQ (parameters.size(), (size_t) numParameters);
    ASSERT_EQ (reference.size(), (size_t) numParameters);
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

    for (auto* plugin : { fromLv2.get(), fromVst3.get() })
        moveEveryParameter (*plugin);

    const auto lv2Parameters = ourParameters (*fromLv2);
    const auto vst3Parameters = ourParameters (*fromVst3);
    for (size_t i = 0; i < static_cast<size_t> (parameterCount); ++i)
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

// An LV2 host cannot switch a plug-in's outputs on or off, only leave them unconnected, so there the
// part outputs carry copies of the parts, as dry as a VST3's part outputs, and the main output stays
// the whole loop, as a VST3's does with its part outputs off.
TEST_F (Lv2Host, PartOutputsCarryCopiesAndTheMainOutputStaysWhole)
{
    const auto fromLv2 = loadLv2();
    const auto fromVst3 = loadVst3();
    const auto mainOnly = loadVst3();
    ASSERT_NE (fromLv2, nullptr);
    ASSERT_NE (fromVst3, nullptr);
    ASSERT_NE (mainOnly, nullptr);

    const char* const names[] = { "Output", "Kick", "Clap", "Hats", "Stabs" };
    ASSERT_EQ (fromLv2->getBusCount (false), 5);
    for (auto* plugin : { fromLv2.get(), fromVst3.get() })
    {
        auto layout = plugin->getBusesLayout();
        for (int bus = 0; bus < 5; ++bus)
        {
            EXPECT_EQ (plugin->getBus (false, bus)->getName(), names[bus]);
            layout.getChannelSet (false, bus) = juce::AudioChannelSet::stereo();
        }
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        ASSERT_EQ (plugin->getTotalNumOutputChannels(), 10);
    }

    const auto lv2Audio = playChannels (*fromLv2, 200);
    const auto vst3Audio = playChannels (*fromVst3, 200);
    const auto wholeLoop = playChannels (*mainOnly, 200);

    EXPECT_GT (*std::max_element (wholeLoop[0].begin(), wholeLoop[0].end()), 0.05f);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (lv2Audio[c], wholeLoop[c]) << "main channel " << c;
    for (size_t c = 2; c < 10; ++c)
    {
        EXPECT_EQ (lv2Audio[c], vst3Audio[c]) << "part channel " << c;
        EXPECT_GT (*std::max_element (lv2Audio[c].begin(), lv2Audio[c].end()), 0.01f) << "part channel " << c;
    }
}

// The loop's notes leave through the LV2 MIDI output as they leave the VST3's.
TEST_F (Lv2Host, SendsTheExportsNotesWhereTheSongPlaysThem)
{
    SongScript looped;
    looped.loopStart = 10.0;
    looped.loopEnd = 22.0;
    const ParameterValues defaults;
    for (const auto& script : { SongScript {}, looped })
    {
        const auto plugin = loadLv2();
        ASSERT_NE (plugin, nullptr);
        expectSameNotes (playScript (*plugin, script), notesOfTheExport (script, defaults.settings()),
                         script.loopEnd < 100.0 ? "a host loop" : "8 s from beat 7.5");
    }
}

// However a host cuts its cycles, the LV2's MIDI lies inside each block, as the VST3's does.
TEST_F (Lv2Host, EveryBlocksMidiLiesInsideItInTimeOrderWhateverTheBlockLengths)
{
    for (const auto& c : blockCases())
        expectMidiFitsEveryBlock (c, [&] { return loadLv2(); });
}

// Notes reach the LV2 on their samples and play the loop as they play the VST3.
TEST_F (Lv2Host, HeldNotesPlayTheirPartsOnTheirSamplesAndTheSwitchOffIgnoresThem)
{
    expectEveryNotePlayCase ([&] { return loadLv2(); });
}

TEST_F (Lv2Host, AKeyNoteOrAProgramChangeChangesTheLoopFromItsSample)
{
    expectKeyAndLoopChangeOnTheirSample ([&] { return loadLv2(); }, true);
}

// The factory loops are the bundle's presets: a host lists them by name, and loading one sets its loop.
TEST_F (Lv2Host, ListsTheFactoryLoopsAsPresetsAndEachSetsItsLoop)
{
    const auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    ASSERT_EQ (plugin->getNumPrograms(), (int) factoryLoops().size());
    std::set<juce::String> listed;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        listed.insert (plugin->getProgramName (i));
    for (const auto& loop : factoryLoops())
        EXPECT_EQ (listed.count (loop.name), 1u) << loop.name;

    // A host lists presets in an order of its own: each is checked by its name.
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        plugin->setCurrentProgram (i);
        expectHoldsLoop (*plugin, factoryLoopIndex (plugin->getProgramName (i)));
    }
}

TEST_F (Lv2Host, StateSavedByOneInstanceRestoresIntoAFreshOne)
{
    const auto original = loadLv2();
    ASSERT_NE (original, nullptr);

    const auto parameters = ourParameters (*original);
    ASSERT_EQ (parameters.size(), (size_t) numParameters);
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

// The bundle tells LV2 hosts that its window may be resized (the host asks through ui:resize and
// the window keeps its own limits and proportions), not that it must keep one size.
TEST_F (Lv2Host, TellsHostsItsWindowMayBeResized)
{
    const auto ui = lv2Bundle.getChildFile ("ui.ttl").loadFileAsString();
    ASSERT_TRUE (ui.isNotEmpty());

    // Both names are always listed as extension data; the optional features say which one holds.
    const auto features =
        ui.fromFirstOccurrenceOf ("lv2:optionalFeature", false, false).upToFirstOccurrenceOf (";", false, false);
    EXPECT_TRUE (features.contains ("ui:resize")) << features;
    EXPECT_FALSE (features.contains ("ui:noUserResize")) << features;
}

} // namespace velmora::testing
