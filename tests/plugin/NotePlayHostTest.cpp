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

// A VST3 host passes no Program Change on as MIDI: it sets the program parameter instead.
TEST (NotePlayHost, AKeyNoteChangesTheLoopFromItsSample)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;
    expectKeyAndLoopChangeOnTheirSample ([&] { return loadPlugin (vst3, builtVst3Id()); }, false);
}

} // namespace velmora::testing
