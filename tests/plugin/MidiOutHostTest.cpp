// The VST3 bundle's MIDI output, as a host receives it: the loop's notes as its MIDI file has them,
// sent where the song plays them.

#include "HostedPlugin.h"
#include "SongScript.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::testing
{

TEST (MidiOutHost, SendsTheExportsNotesWhereTheSongPlaysThem)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;
    const auto bundle = builtVst3Bundle();

    // 8 s at 128 BPM from beat 7.5, across the 4-bar loop's wrap at beat 16.
    SongScript looped;
    looped.loopStart = 10.0;
    looped.loopEnd = 22.0;
    const struct
    {
        const char* name;
        SongScript script;
    } cases[] = {
        { "blocks of 64", { 128.0, 7.5, 64 } },
        { "blocks of 512", { 128.0, 7.5, 512 } },
        { "blocks of 1500", { 128.0, 7.5, 1500 } },
        { "a host loop from beat 22 back to 10", looped },
    };

    const ParameterValues defaults;
    for (const auto& c : cases)
    {
        const auto plugin = loadPlugin (vst3, bundle.getFullPathName());
        ASSERT_NE (plugin, nullptr);
        expectSameNotes (playScript (*plugin, c.script), notesOfTheExport (c.script, defaults.settings()), c.name);
    }
}

} // namespace velmora::testing
