#include "stage/StageModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace
{
    StageReadings playingWith (std::array<bool, numParts> on)
    {
        StageReadings in;
        in.playing = true;
        in.on = on;
        return in;
    }

    constexpr std::array<bool, numParts> allOn { true, true, true, true };
    constexpr std::array<bool, numParts> allOff { false, false, false, false };
} // namespace

TEST (StageStep, FirstStepIsOneFrameStallsAreClampedAndBackwardsClocksStand)
{
    struct Case
    {
        double lastMs, nowMs, expected;
    };
    const Case cases[] = {
        { -1.0, 123456.0, 1.0 / 30.0 }, // never advanced: whatever the clock says
        { 1000.0, 1033.0, 0.033 },
        { 1000.0, 3000.0, 0.1 }, // a two-second pause
        { 1000.0, 900.0, 0.0 }, // clock went backwards
    };

    for (const auto& c : cases)
        EXPECT_NEAR (stageStep (c.lastMs, c.nowMs), c.expected, 1e-12) << c.lastMs << " -> " << c.nowMs;
}

// The steps are 1/30 s for the first call, 0.1 s for the 4 s gap and 0 for the clock going back.
// lastMs still takes the earlier 8000, so the next step is measured from there and time resumes
// without waiting to pass 9000.
TEST (StageMotion, ClockAdvancesByTheClampedStep)
{
    StageMotion m;
    m.advance ({}, 5000.0);
    m.advance ({}, 9000.0);
    m.advance ({}, 8000.0);
    EXPECT_NEAR (m.seconds, 1.0 / 30.0 + 0.1, 1e-12);
    EXPECT_EQ (m.lastMs, 8000.0);
}

// Drift is measured from where the tempo would have carried the beat, not from the last position:
// 1.0 plus 0.05 s at 2 beats per second is 1.1. From there 1.3 is 0.2 off and moves the result by
// 0.03, while 1.41 is 0.31 off and is taken whole.
TEST (FollowBeat, SnapsOnJumpsAndClosesSmallDriftsGently)
{
    // Loop restart: the host goes from 3.2 back to 0.
    EXPECT_DOUBLE_EQ (followBeat (3.2, 0.0, 120.0, 1.0 / 30.0), 0.0);

    // 120 BPM for 0.05 s predicts 1.1; the host says 1.3, a drift of 0.2: close 15 % of it.
    EXPECT_NEAR (followBeat (1.0, 1.3, 120.0, 0.05), 1.13, 1e-12);

    // Just over the threshold is a jump.
    EXPECT_DOUBLE_EQ (followBeat (1.0, 1.41, 120.0, 0.05), 1.41);
}

TEST (StageMotion, BeatFreezesWhileStopped)
{
    StageMotion m;
    auto in = playingWith (allOn);
    in.beatPosition = 2.0;
    m.advance (in, 0.0);
    ASSERT_DOUBLE_EQ (m.beatPos, 2.0);

    in.playing = false;
    in.beatPosition = 9.0;
    m.advance (in, 100.0);
    EXPECT_DOUBLE_EQ (m.beatPos, 2.0);
    EXPECT_FALSE (m.isPlaying);
}

TEST (StageMotion, SeveralHitsInOneStepGiveOneFlashThatDecaysByPart)
{
    StageMotion m;
    auto in = playingWith (allOn);
    m.advance (in, 0.0);
    ASSERT_EQ (m.flash[kick], 0.0f);

    // The counters rise by different amounts, yet each flash starts at 1 and already fades within
    // the same 0.1 s step, so one hit and five hits leave the same kind of value.
    in.hits = { 3, 1, 5, 2 };
    m.advance (in, 100.0);
    for (int p = 0; p < numParts; ++p)
        EXPECT_NEAR (m.flash[p], std::exp (-0.1 / flashDecaySeconds[p]), 1e-6) << p;

    // Same counters again: no new hit, the flash keeps fading from where it was.
    const auto before = m.flash;
    m.advance (in, 150.0);
    for (int p = 0; p < numParts; ++p)
        EXPECT_NEAR (m.flash[p], before[p] * std::exp (-0.05 / flashDecaySeconds[p]), 1e-6) << p;
}

TEST (StageMotion, EnergyTargetsFollowThePartsAndRiseFasterThanTheyFall)
{
    EXPECT_FLOAT_EQ (energyTarget (true, { 0, 0, 0, 0 }), 0.1f);
    EXPECT_FLOAT_EQ (energyTarget (true, { 1, 1, 1, 1 }), 1.0f);
    EXPECT_FLOAT_EQ (energyTarget (true, { 1, 0, 0, 0 }), 0.42f);
    EXPECT_FLOAT_EQ (energyTarget (false, { 1, 1, 1, 1 }), 0.0f);

    StageMotion m;
    m.advance (playingWith (allOn), 0.0);
    // Energy starts at 0 and closes on its target exponentially, with a time constant of 1.1 s
    // when rising: the first 1/30 s reaches about 0.03.
    EXPECT_NEAR (m.energy, 1.0 - std::exp (-1.0 / 30.0 / 1.1), 1e-6);

    for (int i = 1; i <= 600; ++i)
        m.advance (playingWith (allOff), 100.0 * i);
    EXPECT_NEAR (m.energy, 0.1f, 1e-4);

    const auto high = m.energy;
    // Default readings are not playing, so the target drops to 0 and the slower 1.8 s constant
    // applies: one 0.1 s step leaves about 0.0946.
    m.advance ({}, 60100.0);
    EXPECT_NEAR (m.energy, high * std::exp (-0.1 / 1.8), 1e-6);
}

TEST (StageMotion, PaletteFollowsChordsAndCrossfadesAtTheLightsRate)
{
    struct Case
    {
        int chords, chord, palette;
    };
    // The index is the sum of both numbers wrapped into 0 to 5: 5 + 3 is 8 and gives 2, and -1
    // wraps up to 5 instead of staying negative.
    for (const auto& c : { Case { 2, 2, 4 }, Case { 2, 3, 5 }, Case { 5, 3, 2 }, Case { 0, 0, 0 }, Case { -1, 0, 5 } })
        EXPECT_EQ (paletteFor (c.chords, c.chord), c.palette) << c.chords << " + " << c.chord;

    StageMotion m;
    StageReadings in;
    in.chords = 2;
    in.currentChord = 1;
    // Palette 3 replaces the initial 0 here, and the fade already moves by this call's own step:
    // 1/30 s of a 0.6 s fade is about 0.056.
    m.advance (in, 0.0);
    EXPECT_EQ (m.previousPalette, 0);
    EXPECT_EQ (m.paletteIndex, 3);
    EXPECT_NEAR (m.paletteBlend, (1.0 / 30.0) / 0.6, 1e-6);

    const auto halfway = m.look();
    const auto from = juce::Colour (stagePalettes[0][0]);
    const auto to = juce::Colour (stagePalettes[3][0]);
    EXPECT_EQ (halfway.primary, from.interpolatedWith (to, m.paletteBlend));

    // Switching to CALM mid-fade keeps the progress and slows the rest down.
    const auto progress = m.paletteBlend;
    in.calm = true;
    m.advance (in, 100.0);
    EXPECT_NEAR (m.paletteBlend, progress + 0.1f / 3.0f, 1e-6);

    // These 38 steps of 0.1 s make 3.8 s, longer than a whole 3 s CALM fade, so the blend has to
    // stop at exactly 1 and show the new palette's own colours.
    for (int i = 2; i < 40; ++i)
        m.advance (in, 100.0 * i);
    EXPECT_EQ (m.paletteBlend, 1.0f);
    EXPECT_EQ (m.look().primary, to);
    EXPECT_EQ (m.look().secondary, juce::Colour (stagePalettes[3][1]));
}

TEST (Crowd, FortySixDancersInThreeRowsTheSameForEveryResize)
{
    std::vector<StagePerson> crowd;
    buildCrowd (crowd, 1076.0f);
    ASSERT_EQ (crowd.size(), 46u);

    int perRow[3] = {};
    int lastRow = 0;
    for (const auto& p : crowd)
    {
        // Row numbers must not decrease: with 22 people in row 0, the check of the middle row's
        // shift below relies on index 22 being its first person.
        ASSERT_GE (p.row, lastRow); // back row first
        lastRow = p.row;
        ++perRow[p.row];

        const auto rowScale = crowdRows[p.row].scale;
        EXPECT_GE (p.scale, 0.88f * rowScale);
        EXPECT_LE (p.scale, 1.1f * rowScale);
        EXPECT_GE (p.hair, 0);
        EXPECT_LE (p.hair, 5);
        EXPECT_GE (p.move, 0);
        EXPECT_LE (p.move, 3);
    }
    EXPECT_EQ (perRow[0], 22);
    EXPECT_EQ (perRow[1], 15);
    EXPECT_EQ (perRow[2], 9);

    // Filling a vector already used at another width must replace its contents and give the same
    // people as a fresh one, whatever was built before.
    std::vector<StagePerson> other;
    buildCrowd (other, 300.0f);
    buildCrowd (other, 1076.0f);
    ASSERT_EQ (other.size(), crowd.size());
    for (size_t i = 0; i < crowd.size(); ++i)
    {
        EXPECT_EQ (other[i].x, crowd[i].x) << i;
        EXPECT_EQ (other[i].phase, crowd[i].phase) << i;
        EXPECT_EQ (other[i].phone, crowd[i].phone) << i;
    }

    // The middle row stands shifted to the right, into the gaps of the back row.
    EXPECT_GT (crowd[22].x, 1076.0f / 15.0f * 0.55f);

    buildCrowd (other, 0.0f);
    ASSERT_EQ (other.size(), 46u);
    for (const auto& p : other)
        EXPECT_EQ (p.x, 0.0f);
}

// The position is wrapped into the loop before it is split into bars of four beats, both counted
// from 1: 17.3 in 4 bars becomes 1.3, so bar 1, beat 2; -4.5 in 2 bars becomes 3.5, so bar 1, beat
// 4.
TEST (StageDisplay, BarAndBeatOfTheLoopIncludingPreRoll)
{
    struct Case
    {
        double beatPos;
        int bars, bar, beat;
    };
    const Case cases[] = {
        { 17.3, 4, 1, 2 }, // second time round a 4-bar loop
        { -0.5, 1, 1, 4 }, // pre-roll: the last beat of the loop
        { -4.5, 2, 1, 4 }, { 5.0, 2, 2, 2 }, { 15.99, 4, 4, 4 }, { 0.0, 4, 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto where = barAndBeat (c.beatPos, c.bars);
        EXPECT_EQ (where.bar, c.bar) << c.beatPos << " in " << c.bars;
        EXPECT_EQ (where.beat, c.beat) << c.beatPos << " in " << c.bars;
    }

    EXPECT_EQ (stageBarText (17.3, 4), "BAR 1 / 4   BEAT 2");
}

// With a fill the readout counts the phrase, and the lights build through its last bar only.
TEST (StageDisplay, TheReadoutCountsThePhraseAndTheLightsBuildThroughItsFill)
{
    struct Case
    {
        double beatPos;
        int bars, fill;
        const char* text;
        float rise;
    };
    const Case cases[] = {
        { 29.0, 1, 2, "BAR 8 / 8   BEAT 2", 0.25f }, // a one-bar loop grown into eight
        { 28.0, 1, 2, "BAR 8 / 8   BEAT 1", 0.0f }, // the fill's first beat
        { 31.9, 4, 2, "BAR 8 / 8   BEAT 4", 0.975f }, // a 4-bar loop twice
        { 27.9, 4, 2, "BAR 7 / 8   BEAT 4", 0.0f },   { 14.0, 2, 1, "BAR 4 / 4   BEAT 3", 0.5f }, // a 2-bar loop twice
        { 46.0, 2, 1, "BAR 4 / 4   BEAT 3", 0.5f }, // the third phrase
        { -2.0, 1, 1, "BAR 4 / 4   BEAT 3", 0.5f }, // pre-roll: the fill of the phrase before
        { 14.0, 2, 0, "BAR 2 / 2   BEAT 3", 0.0f }, // no fill, no build
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beatPos << " in " << c.bars << " bars, fill " << c.fill);
        EXPECT_EQ (stageBarText (c.beatPos, c.bars, c.fill), c.text);
        EXPECT_NEAR (fillRise (c.beatPos, c.bars, c.fill), c.rise, 1e-6f);
    }

    // The motion builds only while playing.
    StageMotion motion;
    StageReadings in;
    in.bars = 1;
    in.fill = 2;
    in.beatPosition = 30.0;
    motion.advance (in, 0.0);
    EXPECT_EQ (motion.fillRise, 0.0f);
    in.playing = true;
    motion.advance (in, 33.0);
    EXPECT_GT (motion.fillRise, 0.45f);
}

TEST (StageDisplay, StatusTextByTransportState)
{
    EXPECT_EQ (stageStatusText (true, true, 127.6f), "LIVE  128 BPM  FROM YOUR DAW");
    EXPECT_EQ (stageStatusText (false, true, 124.0f), "PREVIEW  124 BPM");
    EXPECT_EQ (stageStatusText (false, true, 124.5f), "PREVIEW  124 BPM"); // ties to even
    EXPECT_EQ (stageStatusText (false, false, 124.0f), "PRESS PLAY OR START YOUR DAW");

    // Said first while nothing of it is heard; with no output, only that.
    const auto midiOnly = StageSound::midiOnly;
    EXPECT_EQ (stageStatusText (true, true, 127.6f, midiOnly), "MIDI ONLY  128 BPM  FROM YOUR DAW");
    EXPECT_EQ (stageStatusText (false, true, 124.0f, midiOnly), "MIDI ONLY  124 BPM");
    EXPECT_EQ (stageStatusText (false, false, 124.0f, midiOnly), "MIDI ONLY  PRESS PLAY OR START YOUR DAW");
    EXPECT_EQ (stageStatusText (false, false, 124.0f, StageSound::noOutput), "NO AUDIO OUTPUT");
}

// A phrase is 16 beats, so 29.7 counts as 13.7, and its last bar begins at beat 12. The cases put
// the turning points between 1.5 and 1.7 beats into that bar and between energies 0.6 and 0.8.
TEST (StageFigures, DjRaisesTheRightArmLateInTheFourthBarWhenBusy)
{
    struct Case
    {
        bool playing;
        double beatPos;
        float energy;
        bool raised;
    };
    const Case cases[] = {
        { true, 13.7, 0.8f, true }, // 1.7 beats into the phrase's last bar
        { true, 13.5, 0.8f, false }, // 1.5 beats in: not yet
        { true, 13.7, 0.6f, false }, // not busy enough
        { true, 29.7, 0.8f, true }, // the next phrase
        { true, 9.7, 0.8f, false }, // third bar
        { false, 13.7, 0.8f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (djArmRaised (c.playing, c.beatPos, c.energy), c.raised) << c.beatPos << " at " << c.energy;
}

// With no bias the raise climbs linearly over 0.2 of energy: (0.65 - 0.55) / 0.2 is 0.5. Without
// stabs, full energy gives 0.35 instead of 1.
TEST (StageFigures, DancersRaiseTheirHandsWithEnergyAndStabs)
{
    struct Case
    {
        bool playing;
        float energy, raiseBias;
        bool stabsOn;
        float raise;
    };
    const Case cases[] = {
        { true, 1.0f, 0.9f, true, 0.0f }, // needs more than full energy: never
        { true, 0.55f, 0.0f, true, 0.0f }, // starts here
        { true, 0.65f, 0.0f, true, 0.5f },  { true, 0.75f, 0.0f, true, 1.0f }, // fully up
        { true, 1.0f, 0.0f, false, 0.35f }, // stabs off: only partly
        { false, 1.0f, 0.0f, true, 0.0f }, // stopped: never
    };

    for (const auto& c : cases)
        EXPECT_NEAR (dancerRaise (c.playing, c.energy, c.raiseBias, c.stabsOn), c.raise, 1e-5)
            << c.energy << " bias " << c.raiseBias;
}

} // namespace velmora
