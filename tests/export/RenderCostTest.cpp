#include "../../tools/render/RenderCost.h"

#include <gtest/gtest.h>

namespace velmora
{

// What makes a loop slow to render makes its estimate larger: more samples (bars, a slower tempo, a
// higher rate), stabs at all, a costlier method, and notes that ring longer or on more pitches. The
// costliest loops of a pack start first on the strength of it.
TEST (RenderCost, WhatTakesLongerToRenderIsEstimatedCostlier)
{
    constexpr int organ = 0, piano = 1, deepChord = 2, pluck = 4, vocal = 7;
    constexpr int offbeats = 0, longChords = 4;

    struct Loop
    {
        int bars = 4;
        double bpm = 124.0, rate = 48000.0;
        bool stabsOn = true;
        int sound = deepChord, pattern = offbeats;
    };
    const struct
    {
        const char* what;
        Loop costlier, cheaper;
    } cases[] = {
        { "four bars against one", { 4 }, { 1 } },
        { "80 BPM against 160", { 4, 80.0 }, { 4, 160.0 } },
        { "96 kHz against 44.1", { 4, 124.0, 96000.0 }, { 4, 124.0, 44100.0 } },
        { "stabs against none", { 4, 124.0, 48000.0, true }, { 4, 124.0, 48000.0, false } },
        { "a piano against a pluck", { 4, 124.0, 48000.0, true, piano }, { 4, 124.0, 48000.0, true, pluck } },
        { "an organ's long chords against its offbeats",
          { 4, 124.0, 48000.0, true, organ, longChords },
          { 4, 124.0, 48000.0, true, organ, offbeats } },
        { "a piano against a vocal",
          { 4, 124.0, 48000.0, true, piano, longChords },
          { 4, 124.0, 48000.0, true, vocal, longChords } },
    };

    auto snapshot = [] (const Loop& loop)
    {
        Settings settings;
        settings.bars = loop.bars;
        settings.on[stabs] = loop.stabsOn;
        settings.pattern[stabs] = loop.pattern;
        MixSettings mix;
        mix.sound[stabs] = loop.sound;
        return takeSnapshot (settings, mix, ExportTarget::wholeLoop(), loop.bpm, loop.rate);
    };

    for (const auto& c : cases)
        EXPECT_GT (render::renderCost (snapshot (c.costlier)), render::renderCost (snapshot (c.cheaper))) << c.what;
}

} // namespace velmora
