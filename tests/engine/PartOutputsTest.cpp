#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 124.0;
constexpr int preparedBlock = 512;
constexpr int length = 48000 * 3;

using Channel = std::vector<float>;

// The main mix and the four part outputs of one render; a part without an output keeps empty channels.
struct Render
{
    Channel left, right;
    std::array<Channel, numParts> partLeft, partRight;
};

// Only the given parts heard, the others at their floor, where they are switched off. The loop stays
// whole, so what the parts play (the kick follows the chords, for one) does not change.
MixSettings heard (std::initializer_list<int> parts, float space)
{
    MixSettings mix;
    mix.space = space;
    std::fill (std::begin (mix.levelDb), std::end (mix.levelDb), -60.0f);
    for (const int p : parts)
        mix.levelDb[p] = MixSettings {}.levelDb[p];
    return mix;
}

Settings onlyParts (std::initializer_list<int> parts)
{
    Settings s;
    std::fill (std::begin (s.on), std::end (s.on), false);
    for (const int p : parts)
        s.on[p] = true;
    return s;
}

Render render (const Settings& settings, const MixSettings& mix, std::initializer_list<int> ownOutputs = {},
               bool leaveMain = true, int block = preparedBlock)
{
    Engine engine;
    engine.setMix (mix);
    engine.prepare (sampleRate, preparedBlock);
    engine.setSettings (settings);

    Render r;
    r.left.resize (length);
    r.right.resize (length);
    // Filled with a value no render makes, so a sample left unwritten shows.
    for (const int p : ownOutputs)
    {
        r.partLeft[static_cast<size_t> (p)].assign (length, 2.0f);
        r.partRight[static_cast<size_t> (p)].assign (length, 2.0f);
    }

    for (int done = 0; done < length; done += block)
    {
        Engine::PartOutputs outputs;
        outputs.leaveMain = leaveMain;
        for (const int p : ownOutputs)
        {
            const auto i = static_cast<size_t> (p);
            outputs.parts[i] = { r.partLeft[i].data() + done, r.partRight[i].data() + done };
        }

        const int n = std::min (block, length - done);
        engine.process (r.left.data() + done, r.right.data() + done, outputs, n, done * bpm / (60.0 * sampleRate), bpm,
                        true);
    }
    return r;
}

float peakOf (const Channel& c)
{
    float peak = 0.0f;
    for (const float x : c)
        peak = std::max (peak, std::abs (x));
    return peak;
}

MixSettings withSpace (float space)
{
    MixSettings mix;
    mix.space = space;
    return mix;
}
} // namespace

// Moving parts to their own outputs takes them out of the main mix and out of the reverb: the main mix
// plus the part outputs is the whole loop without the reverb of the moved parts. Kept under the soft
// clip's knee, where every step of the mix is linear.
TEST (PartOutputs, MovedPartsLeaveTheMainMixAndTheReverb)
{
    struct Case
    {
        std::initializer_list<int> moved;
        int block;
    };
    const Case cases[] = {
        { { kick }, preparedBlock },
        { { clap, stabs }, preparedBlock },
        { { hats }, 100 },
        { { kick, clap, hats, stabs }, 1500 }, // longer than prepared: played in chunks
    };

    const auto mix = withSpace (0.6f);
    const Settings all;
    const auto whole = render (all, mix);
    ASSERT_LT (std::max (peakOf (whole.left), peakOf (whole.right)), 0.9f);

    for (const auto& c : cases)
    {
        const auto routed = render (all, mix, c.moved, true, c.block);
        const auto movedWet = render (all, heard (c.moved, mix.space));
        const auto movedDry = render (all, heard (c.moved, 0.0f));

        for (const int p : c.moved)
        {
            // On its own output a part sounds exactly as it would heard alone, dry.
            const auto alone = render (all, heard ({ p }, 0.0f));
            ASSERT_EQ (routed.partLeft[static_cast<size_t> (p)], alone.left) << "part " << p;
            ASSERT_EQ (routed.partRight[static_cast<size_t> (p)], alone.right) << "part " << p;
            ASSERT_GT (peakOf (alone.left), 0.01f);
        }

        float worst = 0.0f;
        for (size_t i = 0; i < static_cast<size_t> (length); ++i)
        {
            float left = routed.left[i], right = routed.right[i];
            for (const int p : c.moved)
            {
                left += routed.partLeft[static_cast<size_t> (p)][i];
                right += routed.partRight[static_cast<size_t> (p)][i];
            }
            const float expectedLeft = whole.left[i] - (movedWet.left[i] - movedDry.left[i]);
            const float expectedRight = whole.right[i] - (movedWet.right[i] - movedDry.right[i]);
            worst = std::max ({ worst, std::abs (left - expectedLeft), std::abs (right - expectedRight) });
        }
        EXPECT_LT (worst, 2e-6f) << "moved " << c.moved.size() << " parts";
    }
}

// Copies on the part outputs leave the main mix exactly as it is without them.
TEST (PartOutputs, CopiesLeaveTheMainMixUntouched)
{
    const auto mix = withSpace (0.6f);
    const Settings all;
    const auto whole = render (all, mix);
    const auto copied = render (all, mix, { clap, stabs }, false);

    EXPECT_EQ (copied.left, whole.left);
    EXPECT_EQ (copied.right, whole.right);
    EXPECT_EQ (copied.partLeft[stabs], render (all, heard ({ stabs }, 0.0f)).left);
}

// A part with nothing to play writes exact zeros on its output.
TEST (PartOutputs, SilentPartGivesExactZeros)
{
    const auto routed = render (onlyParts ({ kick, hats }), withSpace (0.6f), { clap, stabs });

    EXPECT_EQ (peakOf (routed.partLeft[clap]), 0.0f);
    EXPECT_EQ (peakOf (routed.partRight[stabs]), 0.0f);
    EXPECT_GT (peakOf (routed.left), 0.1f);
}
