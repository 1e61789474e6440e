// The factory loops as a host sees them through the VST3 bundle: its program list, and choosing one.

#include "HostedPlugin.h"
#include "params/FactoryLoops.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::testing
{

TEST (FactoryLoopsHost, TheVst3ListsThemAsProgramsAndEachSetsItsLoop)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;
    const auto plugin = loadPlugin (vst3, builtVst3Id());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    ASSERT_EQ (plugin->getNumPrograms(), (int) factoryLoops().size());
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), factoryLoops()[(size_t) i].name);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    for (int i = plugin->getNumPrograms(); --i >= 0;)
    {
        plugin->setCurrentProgram (i);
        EXPECT_EQ (plugin->getCurrentProgram(), i);
        expectHoldsLoop (*plugin, i);
    }

    // A song saved after choosing a loop comes back with that loop chosen.
    plugin->setCurrentProgram (5);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto copy = loadPlugin (vst3, builtVst3Id());
    ASSERT_NE (copy, nullptr);
    copy->prepareToPlay (48000.0, 512);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy->getCurrentProgram(), 5);
    expectHoldsLoop (*copy, 5);
}

} // namespace velmora::testing
