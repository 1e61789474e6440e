#pragma once

#include "HostedPlugin.h"
#include "SongScript.h"
#include "params/FactoryLoops.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velmora::testing
{

// A factory loop played along a script whose blocks are cut the ways hosts cut their cycles.
struct BlockCase
{
    const char* name;
    int loop;
    SongScript script;
};

// Block lengths from 1 to 4096 drawn from `seed`, the same on every system.
inline std::vector<int> randomBlockLengths (uint32_t seed)
{
    std::mt19937 draw (seed);
    std::vector<int> lengths (400);
    for (auto& length : lengths)
        length = 1 + static_cast<int> (draw() % 4096);
    return lengths;
}

// "Deep Night" is the loop whose note-offs and note-ons share a host's cycle most often, at its own
// 121 BPM, where a beat is no whole number of samples.
inline std::vector<BlockCase> blockCases()
{
    const auto deepNight = factoryLoopIndex ("Deep Night");

    SongScript at121;
    at121.tempo = 121.0;

    auto oneSample = at121;
    oneSample.fromBeat = 14.0; // across the loop's wrap at beat 16
    oneSample.totalSamples = 2 * 48000;
    oneSample.blockLengths = { 1 };

    auto primes = at121;
    primes.blockLengths = { 2, 3, 5, 7, 11, 13, 127, 509, 1021, 2039, 4093, 1 };

    auto longest = at121;
    longest.blockLengths = { 4096 };

    auto random = at121;
    random.blockLengths = randomBlockLengths (20240104);

    // Ardour's cycles of 1024 cut in two where automation or a loop point falls.
    auto splitCycles = at121;
    splitCycles.blockLengths = { 437, 587, 11, 1013, 1023, 1, 1, 1023, 512, 512 };

    // The host loops from beat 22 back to 10: the block reaching the loop's end is cut there.
    auto looped = at121;
    looped.loopStart = 10.0;
    looped.loopEnd = 22.0;
    looped.blockLengths = randomBlockLengths (7);

    SongScript defaultLoop;
    defaultLoop.tempo = 124.0;
    defaultLoop.loopStart = 10.0;
    defaultLoop.loopEnd = 22.0;
    defaultLoop.blockLengths = { 1024 };

    // "Piano Anthem" ends its 8-bar phrases in a fill: from its bar 7 across the phrase's wrap at beat 32.
    SongScript anthem;
    anthem.tempo = 126.0;
    anthem.fromBeat = 26.0;
    anthem.blockLengths = randomBlockLengths (38);

    return {
        { "one sample at a time", deepNight, oneSample },
        { "blocks of prime lengths", deepNight, primes },
        { "blocks of 4096", deepNight, longest },
        { "random lengths from 1 to 4096", deepNight, random },
        { "cycles of 1024 split in two", deepNight, splitCycles },
        { "a host loop, random lengths", deepNight, looped },
        { "the default loop, a host loop in cycles of 1024", factoryLoopIndex ("Velmora Default"), defaultLoop },
        { "a phrase's fill and its wrap, random lengths", factoryLoopIndex ("Piano Anthem"), anthem },
    };
}

// Chooses the factory loop as a host's preset menu does, by its name in the host's list, and plays
// until the host holds its values.
inline void chooseFactoryLoop (juce::AudioPluginInstance& plugin, int loop)
{
    plugin.prepareToPlay (SongScript::sampleRate, 512);
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == factoryLoops()[(size_t) loop].name)
            plugin.setCurrentProgram (i);
    expectHoldsLoop (plugin, loop);
}

// Plays the case through a freshly loaded plug-in: every block's MIDI fits the block, every note is
// ended once, and the notes are the loop's MIDI export, to the sample.
template <typename Load>
void expectMidiFitsEveryBlock (const BlockCase& c, Load&& load)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    chooseFactoryLoop (*plugin, c.loop);

    const auto sent = playScript (*plugin, c.script, c.name);
    expectEveryNoteEndedOnce (sent, c.name);
    const auto settings = factoryLoops()[(size_t) c.loop].applyTo (ParameterValues()).settings();
    expectSameNotesToTheSample (sent, notesOfTheExport (c.script, settings), c.name);
}

} // namespace velmora::testing
