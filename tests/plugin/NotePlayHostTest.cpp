// Notes played into the built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW loads it.

#include "NotePlayCases.h"

#include <gtest/gtest.h>

namespace velmora::testing
{

TEST (NotePlayHost, HeldNotesPlayTheirPartsOnTheirSamplesAndTheSwitchOffIgnoresThem)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;
    expectEveryNotePlayCase ([&] { return loadPlugin (vst3, builtVst3Id()); });
}

} // namespace velmora::testing
