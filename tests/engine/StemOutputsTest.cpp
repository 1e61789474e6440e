#include "engine/Engine.h"
#include "engine/Mixing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

using namespace velmora;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 124.0;
constexpr int preparedBlock = 512;
constexpr int length = 48000 * 3;

using Channel = std::vector<float>;

// Every output of one render: the main mix, each part and the reverb's return, left then right.
struct Render
{
    std::array<Channel, 2> main;
    std::array<std::array<Channel, 2>, numParts> parts;
    std::array<Channel, 2> space;
};

// Plays `length` samples in blocks of `block`, switching from `mix` to `later` at the sample `changeAt`;
// with outputs, every part and the return have one, as copies.
Render render (const Settings& settings, const MixSettings& mix, const MixSettings& later, int changeAt, int block,
               bool outputs, bool clip)
{
    Engine engine;
    engine.setMix (mix);
    engine.prepare (sampleRate, preparedBlock);
    engine.setSettings (settings);

    // Filled with a value no render makes, so a sample left unwritten shows.
    auto channels = [outputs] {
        return std::array<Channel, 2> { Channel (length, outputs ? 2.0f : 0.0f),
                                        Channel (length, outputs ? 2.0f : 0.0f) };
    };
    Render r { channels(), {}, channels() };
    for (auto& part : r.parts)
        part = channels();

    for (int done = 0; done < length; done += block)
    {
        engine.setMix (done < changeAt ? mix : later);

        Engine::PartOutputs out;
        out.leaveMain = false;
        out.clip = clip;
        if (outputs)
        {
            for (size_t p = 0; p < numParts; ++p)
                out.parts[p] = { r.parts[p][0].data() + done, r.parts[p][1].data() + done };
            out.space = { r.space[0].data() + done, r.space[1].data() + done };
        }

        const int n = std::min (block, length - done);
        engine.process (r.main[0].data() + done, r.main[1].data() + done, out, n, done * bpm / (60.0 * sampleRate), bpm,
                        true);
    }
    return r;
}

float peakOf (const std::array<Channel, 2>& stereo)
{
    float peak = 0.0f;
    for (const auto& channel : stereo)
        for (const float x : channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

MixSettings mixWith (float space, float levelDb, float volumeDb, float pump = 0.0f)
{
    MixSettings mix;
    mix.space = space;
    std::fill (std::begin (mix.levelDb), std::end (mix.levelDb), levelDb);
    mix.volumeDb = volumeDb;
    mix.pump = pump;
    return mix;
}
} // namespace

// Unclipped copies of the parts and of the reverb's return add up to the main mix before its soft clip:
// the main mix is the clip of their sum, to float rounding, whatever the glides and block sizes. Where
// the clip is idle that is their sum itself; where it bends the peaks, the sum is left unbent. And the
// copies leave the main mix exactly as it is without them.
TEST (StemOutputs, AddUpToTheMainMixBeforeItsClip)
{
    struct Case
    {
        const char* name;
        MixSettings mix, later;
        int changeAt, block;
        bool clips;
    };

    const auto wet = mixWith (0.6f, -4.0f, -4.0f);
    const Case cases[] = {
        { "the default mix", MixSettings {}, MixSettings {}, length, preparedBlock, false },
        { "levels, space and volume gliding", wet, mixWith (0.2f, -9.0f, -1.0f), 48000 + 100, 100, false },
        { "longer blocks than prepared, played in chunks", wet, wet, length, 1500, false },
        { "pumping, then pumping harder", mixWith (0.6f, -4.0f, -4.0f, 0.6f), mixWith (0.6f, -4.0f, -4.0f, 1.0f),
          48000 + 300, 300, false },
        { "loud enough for the clip to bend the peaks", mixWith (0.8f, 3.0f, 3.0f), mixWith (0.8f, 3.0f, 3.0f), length,
          preparedBlock, true },
    };

    const Settings all;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plain = render (all, c.mix, c.later, c.changeAt, c.block, false, false);
        const auto stems = render (all, c.mix, c.later, c.changeAt, c.block, true, false);

        ASSERT_EQ (stems.main, plain.main) << "the main mix must stay byte for byte as it is";
        for (size_t p = 0; p < numParts; ++p)
            ASSERT_GT (peakOf (stems.parts[p]), 0.01f) << "part " << p;
        ASSERT_GT (peakOf (stems.space), 0.001f);

        float worst = 0.0f, clipWork = 0.0f;
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < static_cast<size_t> (length); ++i)
            {
                float sum = stems.space[channel][i];
                for (const auto& part : stems.parts)
                    sum += part[channel][i];

                const float main = stems.main[channel][i];
                worst = std::max (worst, std::abs (dsp::softClip (sum) - main));
                clipWork = std::max (clipWork, std::abs (sum - main));
            }

        EXPECT_LT (worst, 1e-6f);
        if (c.clips)
            EXPECT_GT (clipWork, 1e-2f) << "the copies must not be clipped";
        else
            EXPECT_LT (clipWork, 1e-6f) << "the clip should have been idle";

        // With the clip on, each output is the clip of what it carries without.
        const auto clipped = render (all, c.mix, c.later, c.changeAt, c.block, true, true);
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < static_cast<size_t> (length); i += 7)
            {
                ASSERT_EQ (clipped.space[channel][i], dsp::softClip (stems.space[channel][i])) << i;
                for (size_t p = 0; p < numParts; ++p)
                    ASSERT_EQ (clipped.parts[p][channel][i], dsp::softClip (stems.parts[p][channel][i])) << i;
            }
    }
}

// Without space, or with nothing the reverb hears, its output holds exact zeros, also in the blocks
// where nothing sounds at all.
TEST (StemOutputs, ReturnWithoutSpaceOrWithoutClapAndStabsIsExactZeros)
{
    Settings drums;
    drums.on[clap] = false;
    drums.on[stabs] = false;

    Settings clapAlone;
    std::fill (std::begin (clapAlone.on), std::end (clapAlone.on), false);
    clapAlone.on[clap] = true;

    struct Case
    {
        const char* name;
        Settings settings;
        float space;
    };

    const Case cases[] = {
        { "no space", Settings {}, 0.0f },
        { "the clap alone without space, silent between claps", clapAlone, 0.0f },
        { "only kick and hats, which stay dry", drums, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mix = mixWith (c.space, -4.0f, -4.0f);
        const auto r = render (c.settings, mix, mix, length, preparedBlock, true, false);

        EXPECT_EQ (peakOf (r.space), 0.0f);
        EXPECT_GT (peakOf (r.main), 0.1f);
    }
}
