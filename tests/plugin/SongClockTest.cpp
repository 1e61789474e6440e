#include "plugin/SongClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace velmora
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    double beatsIn (int64_t samples, double tempo) { return samples * tempo / 60.0 / rate; }

    // What Ardour reports: the beat to the nearest 1/1920.
    double roundedToTicks (double beat) { return std::round (beat * 1920.0) / 1920.0; }

    HostPosition roundingHost (int64_t sample, double tempo, bool withSample = true)
    {
        return { roundedToTicks (beatsIn (sample, tempo)), tempo,
                 withSample ? std::optional<int64_t> (sample) : std::nullopt };
    }
} // namespace

TEST (SongClock, KeepsTheExactPositionUnderAHostThatRounds)
{
    for (const bool withSample : { true, false })
        for (const double tempo : { 124.0, 100.0, 97.3 })
        {
            SongClock clock;
            clock.prepare (rate);
            double largestError = 0.0;
            for (int64_t b = 0; b < 2000; ++b)
            {
                const auto start = clock.startBlock (roundingHost (b * block, tempo, withSample), block);
                largestError = std::max (largestError, std::abs (start - beatsIn (b * block, tempo)));
            }
            EXPECT_LT (largestError, 1e-9) << tempo << " BPM, sample position given: " << withSample;
        }
}

TEST (SongClock, FollowsTheHostAtOnceWhenItJumps)
{
    struct Case
    {
        const char* what;
        HostPosition afterTenBlocks; // the host plays at 124 BPM from 0, then reports this
        double expectedStart;
    };

    const auto tempo = 124.0;
    const auto tenBlocks = int64_t { 10 } * block;
    const auto expectedHere = beatsIn (tenBlocks, tempo);
    const Case cases[] = {
        { "locate forward", roundingHost (1000000, tempo), beatsIn (1000000, tempo) },
        { "loop wrap to the start", { 0.0, tempo, 0 }, 0.0 },
        { "locate without sample positions", { 8.5, tempo, std::nullopt }, 8.5 },
        // Within the rounding on the beat, but the host's own sample count says it moved.
        { "small jump the samples show", roundingHost (tenBlocks + 7, tempo), beatsIn (tenBlocks + 7, tempo) },
        { "rounded beat where it was expected", roundingHost (tenBlocks, tempo), expectedHere },
    };

    for (const auto& c : cases)
    {
        SongClock clock;
        clock.prepare (rate);
        for (int64_t b = 0; b < 10; ++b)
            clock.startBlock (roundingHost (b * block, tempo), block);

        EXPECT_NEAR (clock.startBlock (c.afterTenBlocks, block), c.expectedStart, 1e-12) << c.what;

        // And counts on from there.
        const auto next = clock.startBlock (
            { c.afterTenBlocks.beat + beatsIn (block, tempo), tempo,
              c.afterTenBlocks.sample ? std::optional<int64_t> (*c.afterTenBlocks.sample + block) : std::nullopt },
            block);
        EXPECT_NEAR (next, c.expectedStart + beatsIn (block, tempo), 1e-12) << c.what;
    }
}

TEST (SongClock, ANewTempoContinuesFromWhereTheOldOneGotTo)
{
    SongClock clock;
    clock.prepare (rate);
    for (int64_t b = 0; b < 7; ++b)
        clock.startBlock (roundingHost (b * block, 124.0), block);

    // The host's song now runs at 100 BPM from the beat it reached.
    const auto changedAt = beatsIn (7 * block, 124.0);
    for (int64_t b = 0; b < 100; ++b)
    {
        const auto exact = changedAt + beatsIn (b * block, 100.0);
        const auto start = clock.startBlock ({ roundedToTicks (exact), 100.0, (7 + b) * block }, block);
        ASSERT_NEAR (start, exact, 1e-9) << "block " << b << " after the change";
    }
}

TEST (SongClock, StartsFromTheExactBeatItsSamplePositionGives)
{
    // Play pressed at an arbitrary point: Ardour's beat is rounded, its sample position is not.
    const int64_t playhead = 1234567;
    {
        SongClock clock;
        clock.prepare (rate);
        EXPECT_NEAR (clock.startBlock (roundingHost (playhead, 124.0), block), beatsIn (playhead, 124.0), 1e-12);
    }

    // A song whose tempo changed earlier has its beat elsewhere than one tempo from its start: the
    // host's beat is all there is.
    {
        SongClock clock;
        clock.prepare (rate);
        EXPECT_EQ (clock.startBlock ({ 40.25, 124.0, playhead }, block), 40.25);
    }

    // After a stop the host's word counts again, even where the clock would have continued.
    {
        SongClock clock;
        clock.prepare (rate);
        clock.startBlock ({ 4.0, 124.0, std::nullopt }, block);
        clock.stop();
        const auto sameAsExpected = 4.0 + beatsIn (block, 124.0) + 0.0005;
        EXPECT_EQ (clock.startBlock ({ sameAsExpected, 124.0, std::nullopt }, block), sameAsExpected);
    }
}

} // namespace velmora
