// The stabs keep no DC and nothing below hearing, and keep their sound: the high-pass on their bus takes
// off what lies below 20 Hz and leaves everything from 60 Hz up, at every rate.

#include "engine/SubsonicFilter.h"
#include "Names.h"
#include "engine/Engine.h"
#include "engine/LowEnd.h"
#include "engine/StabVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The gain, in dB, that the filter gives a steady sine (a constant at 0 Hz) once it has settled.
double steadyGainDb (double hz, double sampleRate)
{
    dsp::SubsonicFilter filter;
    filter.prepare (sampleRate);

    const int settle = static_cast<int> (sampleRate), measure = static_cast<int> (sampleRate);
    std::vector<float> left (static_cast<size_t> (settle + measure)), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] =
            hz > 0.0 ? static_cast<float> (0.5 * std::sin (2.0 * pi * hz * static_cast<double> (i) / sampleRate))
                     : 0.5f;
    const auto input = left;
    filter.process (left.data(), right.data(), static_cast<int> (left.size()));

    double in = 0.0, out = 0.0;
    for (size_t i = static_cast<size_t> (settle); i < left.size(); ++i)
    {
        in += static_cast<double> (input[i]) * input[i];
        out += static_cast<double> (left[i]) * left[i];
    }
    EXPECT_EQ (left, right);
    return 10.0 * std::log10 (std::max (out, 1e-300) / in);
}
} // namespace

TEST (SubsonicFilter, TakesOutWhatLiesBelowHearingAndLeavesTheRestAtEveryRate)
{
    struct Case
    {
        double hz;
        double lowestDb, highestDb;
    };

    const Case cases[] = {
        { 0.0, -1000.0, -120.0 }, // DC
        { 5.0, -1000.0, -50.0 },  { 10.0, -1000.0, -30.0 },
        { 60.0, -0.1, 0.0 },      { 110.0, -0.1, 0.0 }, // the lowest stab note lies above this
        { 1000.0, -0.1, 0.0 },    { 7000.0, -0.1, 0.0 },
    };

    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const auto& c : cases)
        {
            const double db = steadyGainDb (c.hz, rate);
            EXPECT_GE (db, c.lowestDb) << c.hz << " Hz at " << rate;
            EXPECT_LE (db, c.highestDb + 1e-6) << c.hz << " Hz at " << rate;
        }
}

// Fed nothing, the filter comes to rest and leaves exact zeros; it rings out first, the same however the
// song is cut into blocks.
TEST (SubsonicFilter, RingsOutThenRestsTheSameInAnyBlocks)
{
    constexpr double rate = 48000.0;
    const int length = static_cast<int> (rate);

    auto run = [&] (int block)
    {
        dsp::SubsonicFilter filter;
        filter.prepare (rate);
        std::vector<float> left (static_cast<size_t> (length)), right (left.size());
        for (int i = 0; i < 2400; ++i)
            left[static_cast<size_t> (i)] = 0.5f; // a held offset, then nothing
        bool restedEarly = false;
        for (int done = 0; done < length; done += block)
        {
            filter.process (left.data() + done, right.data() + done, std::min (block, length - done));
            restedEarly = restedEarly || (filter.atRest() && done + block < 7000);
        }
        EXPECT_FALSE (restedEarly);
        EXPECT_TRUE (filter.atRest());
        return left;
    };

    const auto whole = run (length);
    EXPECT_NE (whole[2500], 0.0f) << "it rings out after the offset ends";
    EXPECT_EQ (whole.back(), 0.0f);
    for (const int block : { 64, 333, 4096 })
        EXPECT_EQ (run (block), whole) << block;
}

// Every stab sound held in long chords, without reverb: a loop's mean below -80 dBFS, and its energy below
// 20 Hz at least 36 dB under its whole energy (gated pulse and saw stacks left it at -24 to -30 dB).
TEST (SubsonicFilter, EveryStabSoundsLongChordsKeepNoDcNorInfrasound)
{
    constexpr double rate = 48000.0;
    constexpr double bpm = 124.0;
    constexpr int block = 512;
    constexpr int longChords = 4;

    Settings settings;
    for (int p = 0; p < numParts; ++p)
        settings.on[p] = p == stabs;
    settings.pattern[stabs] = longChords;
    const double beat = rate * 60.0 / bpm;
    const auto loop = static_cast<int> (16 * beat);

    for (int sound = 0; sound < dsp::StabVoice::numShapes; ++sound)
    {
        MixSettings mix;
        mix.space = 0.0f;
        mix.sound[stabs] = sound;

        Engine engine;
        engine.setMix (mix);
        engine.prepare (rate, block);
        engine.setSettings (settings);

        // The second pass of two, as a loop plays on.
        std::vector<float> left (static_cast<size_t> (2 * loop)), right (left.size());
        for (int done = 0; done < 2 * loop; done += block)
            engine.process (left.data() + done, right.data() + done, std::min (block, 2 * loop - done), done / beat,
                            bpm, true);

        for (const auto* channel : { &left, &right })
        {
            const auto low = velmora::testing::lowEndOf (channel->data() + loop, static_cast<size_t> (loop), rate);
            std::printf ("%-10s mean %7.1f dBFS, below 20 Hz %6.1f dB\n", names::stabSound[(size_t) sound],
                         low.meanDbfs, low.below20HzDb);
            EXPECT_LT (low.meanDbfs, -80.0) << names::stabSound[(size_t) sound];
            EXPECT_LT (low.below20HzDb, -36.0) << names::stabSound[(size_t) sound];
        }
    }
}
