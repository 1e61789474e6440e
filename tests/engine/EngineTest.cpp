/*
 * Checks the engine from outside: the tests feed it blocks with a beat position, a tempo and a
 * playing flag, then compare output bit for bit or read hit counts and voice state. A voice's age,
 * the samples rendered since its start, stands in for the note's position in the block, so timing
 * checks come down to subtractions. Several voice tests skip the transport and call trigger and
 * renderVoices directly. Each test builds its own engines, so no state is shared between tests,
 * and positions passed to process have to follow on from one another where a test wants unbroken
 * playing.
 */
#include "engine/Engine.h"
#include "engine/Mixing.h"
#include "loop/LoopBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0; // 24000 samples per beat at 48 kHz
constexpr double samplesPerBeat = 24000.0;

struct Stereo
{
    std::vector<float> left, right;

    // Both channels get the same length, zeroed, which size() relies on when it reads only the
    // left. n must not be negative: the cast would turn it into a huge size.
    explicit Stereo (int n) : left (static_cast<size_t> (n)), right (static_cast<size_t> (n)) {}
    int size() const { return static_cast<int> (left.size()); }
};

// Clears the whole table before setting one part, so the loop holds a single part's notes and a
// test can count on its first note landing in voice 0.
Settings only (PartIndex part)
{
    Settings s;
    std::fill (std::begin (s.on), std::end (s.on), false);
    s.on[part] = true;
    return s;
}

// The mix goes in before a block is rendered, because the silence tests expect exact zeros from
// the first sample, with no ramp down from the default levels. The loop can be read as soon as the
// engine is returned.
std::unique_ptr<Engine> makeEngine (const Settings& settings = {}, const MixSettings& mix = {}, int blockSize = 512)
{
    auto engine = std::make_unique<Engine>();
    engine->setMix (mix);
    engine->prepare (sampleRate, blockSize);
    engine->setSettings (settings);
    return engine;
}

Stereo process (Engine& engine, int numSamples, double startBeat, bool playing = true, double tempo = bpm)
{
    Stereo out (numSamples);
    engine.process (out.left.data(), out.right.data(), numSamples, startBeat, tempo, playing);
    return out;
}

// Plays consecutive blocks from a beat on and returns the whole output.
Stereo play (Engine& engine, int numSamples, double startBeat = 0.0, int block = 512, double tempo = bpm)
{
    Stereo out (numSamples);
    for (int done = 0; done < numSamples; done += block)
    {
        const int n = std::min (block, numSamples - done);
        // The position is worked out from the samples done rather than added up, so rounding does
        // not pile up: at 120 BPM, sample 512 is beat 512 * 120 / (60 * 48000) = 0.02133.
        engine.process (out.left.data() + done, out.right.data() + done, n,
                        startBeat + done * tempo / (60.0 * sampleRate), tempo, true);
    }
    return out;
}

float peakOf (const Stereo& s)
{
    float peak = 0.0f;
    for (int i = 0; i < s.size(); ++i)
        peak = std::max (
            { peak, std::abs (s.left[static_cast<size_t> (i)]), std::abs (s.right[static_cast<size_t> (i)]) });
    return peak;
}

std::vector<int32_t> hitCounts (const Engine& engine)
{
    std::vector<int32_t> counts;
    for (int p = 0; p < numParts; ++p)
        counts.push_back (engine.hitCount (p));
    return counts;
}

// Leaves the start at its default, which only the chord test overrides. The length is in beats:
// 0.25 at 24000 samples per beat gates a stab for 6000 samples.
Event eventFor (PartIndex part, uint8_t note, float velocity = 1.0f, uint16_t index = 0, double length = 0.25)
{
    Event e;
    e.part = static_cast<uint8_t> (part);
    e.note = note;
    e.velocity = velocity;
    e.index = index;
    e.length = length;
    return e;
}
} // namespace

TEST (EngineRender, RepeatRendersAreBitIdentical)
{
    auto a = makeEngine();
    auto b = makeEngine();
    const auto first = play (*a, 48000 * 4);
    const auto second = play (*b, 48000 * 4);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    EXPECT_GT (peakOf (first), 0.1f);

    // A reset engine starts again from scratch, reverb tail included.
    a->reset();
    const auto again = play (*a, 48000 * 4);
    EXPECT_EQ (first.left, again.left);
}

TEST (EngineRender, BlockSizesDoNotChangeTheRender)
{
    // Hosts hand over blocks of any size up to the prepared one. Every stab method is played once, with
    // the other parts and the reverb, in even blocks and in a ragged mix of sizes; at 124 BPM pumping.
    constexpr int ragged[] = { 1, 7, 64, 100, 333, 512, 45 };
    constexpr int length = 48000 * 3;

    // At 124 BPM the notes fall between samples, so a block's edge may lie between a note and the
    // sample nearest to it.
    for (const double tempo : { bpm, 124.0 })
        for (int sound = 0; sound < dsp::StabVoice::numShapes; ++sound)
        {
            MixSettings mix;
            mix.sound[stabs] = sound;
            mix.space = 0.8f;
            mix.pump = tempo == 124.0 ? 0.7f : 0.0f;
            auto even = makeEngine ({}, mix);
            auto uneven = makeEngine ({}, mix);

            const auto expected = play (*even, length, 0.0, 512, tempo);
            Stereo out (length);
            for (int done = 0, k = 0; done < length; ++k)
            {
                // The sizes add up to 1062, so their edges drift against the 512-sample ones.
                // After 135 rounds 143370 of the 144000 samples are done, and the last round's 512
                // is cut to 125.
                const int n = std::min (ragged[k % std::size (ragged)], length - done);
                uneven->process (out.left.data() + done, out.right.data() + done, n, done * tempo / (60.0 * sampleRate),
                                 tempo, true);
                done += n;
            }

            EXPECT_EQ (expected.left, out.left) << "stab sound " << sound << " at " << tempo << " BPM";
            EXPECT_EQ (expected.right, out.right) << "stab sound " << sound << " at " << tempo << " BPM";
            EXPECT_GT (peakOf (expected), 0.1f);
        }
}

TEST (EngineScheduling, EventsLandOnTheirSampleAroundLoopBoundaries)
{
    // With only the kick on, each case's block holds exactly one kick; the voice's age tells where it started.
    struct Case
    {
        double startBeat;
        int offset;
    };
    const Case cases[] = {
        { 15.99, 240 }, // the next repetition's first kick; nothing of this one is left
        { -0.01, 240 }, // a count-in plays the loop as if it extended before beat 0
        { 31.99, 240 }, // later repetitions
        { -16.01, 240 }, // earlier ones
        { 2.99, 240 }, // inside the loop
        { 1.0 - 0.5e-7, 0 }, // a hair late is still this block's first sample
        { 1.0 - 5e-6, 0 }, // 0.12 samples early rounds to the first sample
        { 1.0 - 100.0 / 24000.0, 100 },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (only (kick));
        process (*engine, 512, c.startBeat);
        EXPECT_EQ (engine->hitCount (kick), 1) << c.startBeat;
        // Beat 15.99 lies 0.01 beats, or 240 samples, before the kick, which leaves 512 - 240 =
        // 272 samples for it to age.
        EXPECT_EQ (engine->getKickVoices()[0].getAge(), 512 - c.offset) << c.startBeat;
    }

    // The full default loop from beat 15.99: only the next repetition's kick falls into the block.
    auto engine = makeEngine();
    // The block ends at beat 16.011, before the other parts' first notes.
    process (*engine, 512, 15.99);
    EXPECT_EQ (hitCounts (*engine), (std::vector<int32_t> { 1, 0, 0, 0 }));
    EXPECT_EQ (engine->getKickVoices()[0].getAge(), 272);
}

TEST (EngineScheduling, EventInTheLastHalfSampleOfABlockIsTheNextBlocksFirst)
{
    // An event plays on its nearest sample, whichever block that sample falls in.
    struct Case
    {
        double samplesBeforeTheEnd; // where the kick at beat 1 sits in the first block
        int hitsInTheFirstBlock;
        int ageAfterBoth; // 512 when it started on the second block's first sample
    };
    const Case cases[] = {
        { 0.5e-7 * samplesPerBeat, 0, 512 },
        { 0.3, 0, 512 },
        { 0.7, 1, 513 },
    };

    const double blockBeats = 512.0 / samplesPerBeat;
    for (const auto& c : cases)
    {
        auto engine = makeEngine (only (kick));
        // Puts the block's end the given number of samples after the kick. With 0.3 the kick sits
        // at 511.7 and rounds to 512, the next block's first sample; with 0.7 it sits at 511.3 and
        // starts on sample 511, so it is 1 + 512 = 513 samples old after both blocks.
        const double firstStart = 1.0 + c.samplesBeforeTheEnd / samplesPerBeat - blockBeats;

        process (*engine, 512, firstStart);
        EXPECT_EQ (engine->hitCount (kick), c.hitsInTheFirstBlock) << c.samplesBeforeTheEnd;

        process (*engine, 512, firstStart + blockBeats);
        EXPECT_EQ (engine->hitCount (kick), 1) << c.samplesBeforeTheEnd;
        EXPECT_EQ (engine->getKickVoices()[0].getAge(), c.ageAfterBoth) << c.samplesBeforeTheEnd;
    }
}

TEST (EngineScheduling, BlockAcrossTheLoopEndPlaysBothRepetitionsInOrder)
{
    // One bar of "16ths + open" without swing: a closed hat at 3.75, then the next repetition's kick and hat at 4.
    Settings s = only (hats);
    s.on[kick] = true;
    s.pattern[hats] = 1;
    s.bars = 1;
    s.swing = 0.0f;
    auto engine = makeEngine (s, {}, 16384);
    ASSERT_EQ (engine->getEvents().loopBeats, 4.0);

    process (*engine, 9600, 3.7); // beats 3.7 .. 4.1

    EXPECT_EQ (engine->hitCount (kick), 1);
    EXPECT_EQ (engine->hitCount (hats), 2);
    // At 24000 samples per beat the hat at 3.75 is 0.05 beats or 1200 samples in, and beat 4 is
    // 0.3 beats or 7200 in. The earlier hat in voice 0 shows that the old repetition's note was
    // started first.
    EXPECT_EQ (engine->getHatVoices()[0].getAge(), 9600 - 1200);
    EXPECT_EQ (engine->getHatVoices()[1].getAge(), 9600 - 7200);
    EXPECT_EQ (engine->getKickVoices()[0].getAge(), 9600 - 7200);
}

TEST (EngineScheduling, TempoIsClampedTo20To400Bpm)
{
    struct Case
    {
        double asked, playedAs;
    };
    for (const Case c : { Case { 0.0, 20.0 }, Case { -50.0, 20.0 }, Case { 1000.0, 400.0 } })
    {
        // From beat 0.5 the kick of beat 1 lies half a beat ahead: 72000 samples at 20 bpm, 3600 at 400.
        auto engine = makeEngine (only (kick), {}, 100000);
        // Half a beat lasts 30 / BPM seconds. The ten extra samples rendered past the kick are its
        // expected age, so a wrong tempo shows as another age or as a missing hit.
        const int halfBeat = static_cast<int> (sampleRate * 30.0 / c.playedAs);
        process (*engine, halfBeat + 10, 0.5, true, c.asked);
        EXPECT_EQ (engine->hitCount (kick), 1) << c.asked;
        EXPECT_EQ (engine->getKickVoices()[0].getAge(), 10) << c.asked;
    }
}

TEST (EngineScheduling, LongBlockIsRenderedAsPreparedSizeChunks)
{
    auto whole = makeEngine();
    auto split = makeEngine();
    const double start = 3.45; // the hat and stab of beat 3.5 fall into the third chunk

    // Beat 3.5 lies 0.05 beats or 1200 samples in, 176 into the chunk that begins at 1024. Handing
    // over 2048 samples at once must therefore place the notes as four calls of 512 do.
    const auto all = process (*whole, 2048, start);

    Stereo parts (2048);
    for (int i = 0; i < 4; ++i)
        split->process (parts.left.data() + i * 512, parts.right.data() + i * 512, 512,
                        start + i * 512 * bpm / (60.0 * sampleRate), bpm, true);

    EXPECT_EQ (all.left, parts.left);
    EXPECT_EQ (all.right, parts.right);
    for (int p = 0; p < numParts; ++p)
        EXPECT_EQ (whole->hitCount (p), split->hitCount (p));
    EXPECT_GT (whole->hitCount (stabs), 0);
}

TEST (EngineScheduling, EveryFieldThatShapesTheLoopRebuildsIt)
{
    const std::function<void (Settings&)> changes[] = {
        [] (Settings& s) { s.on[hats] = false; }, [] (Settings& s) { s.pattern[stabs] = 4; },
        [] (Settings& s) { s.chords = 2; },       [] (Settings& s) { s.key = 0; },
        [] (Settings& s) { s.bars = 1; },         [] (Settings& s) { s.swing = 0.5f; },
    };

    auto sameEvents = [] (const EventList& a, const EventList& b)
    {
        if (a.count != b.count || a.loopBeats != b.loopBeats)
            return false;
        for (int i = 0; i < a.count; ++i)
        {
            const auto &x = a.events[i], &y = b.events[i];
            if (x.start != y.start || x.length != y.length || x.velocity != y.velocity || x.part != y.part
                || x.note != y.note || x.index != y.index)
                return false;
        }
        return true;
    };

    Settings base;
    base.pattern[hats] = 1; // "16ths + open": notes on odd steps, which swing moves

    const auto original = std::make_unique<EventList>();
    buildLoop (base, *original);

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        Settings changed = base;
        changes[i](changed);
        const auto expected = std::make_unique<EventList>();
        buildLoop (changed, *expected);
        // A change that left the list as it was would let the check below pass with a stale loop.
        ASSERT_FALSE (sameEvents (*expected, *original)) << "change " << i;

        auto engine = makeEngine (base);
        // Playing first makes the engine work with the old loop; the new list is then read without
        // another block, so the rebuild cannot wait for the next process call.
        play (*engine, 2048);
        engine->setSettings (changed);
        EXPECT_TRUE (sameEvents (engine->getEvents(), *expected)) << "change " << i;
    }
}

TEST (EngineScheduling, SoundAndLevelChangesLeaveTheLoopAndTheSoundingVoicesAlone)
{
    auto engine = makeEngine (only (kick), {}, 48000);
    const auto& kicks = engine->getKickVoices();
    process (*engine, 12000, 0.0); // the kick of beat 0 is sounding

    MixSettings changed;
    changed.sound[kick] = 3;
    changed.levelDb[kick] = -12.0f;
    engine->setMix (changed);
    // 12000 + 12100 samples end 100 past beat 1. The old kick's handover fade takes 192 samples,
    // so it is still sounding and its age of 24100 can be read beside the new kick's 100.
    process (*engine, 12100, 12000 / samplesPerBeat); // past beat 1

    EXPECT_EQ (engine->hitCount (kick), 2) << "the loop goes on where it was";
    EXPECT_EQ (kicks[0].getAge(), 24100) << "the sounding kick was not restarted";
    EXPECT_EQ (kicks[0].getShape().startHz, dsp::KickVoice::shape (0).startHz) << "and keeps its sound";
    EXPECT_EQ (kicks[1].getAge(), 100);
    EXPECT_EQ (kicks[1].getShape().startHz, dsp::KickVoice::shape (3).startHz) << "the next kick has the new one";
}

TEST (EngineScheduling, PartLeftOutStartsNoNotesWhileItsVoicesPlayOn)
{
    auto engine = makeEngine (only (kick), {}, 48000);
    const auto& kicks = engine->getKickVoices();

    process (*engine, 100, 0.0); // the kick of beat 0
    engine->leaveOut (kick, true);
    process (*engine, 24000, 100 / samplesPerBeat); // past beat 1
    EXPECT_EQ (engine->hitCount (kick), 1);
    EXPECT_EQ (kicks[0].getAge(), 24100);
    EXPECT_EQ (kicks[0].getFade(), -1) << "no new kick took over";
    EXPECT_FALSE (kicks[1].isActive());

    engine->leaveOut (kick, false);
    process (*engine, 24000, 24100 / samplesPerBeat); // past beat 2
    // The kick of beat 1 is not made up for once the part is back: beats 0 and 2 make two hits in
    // 48100 samples.
    EXPECT_EQ (engine->hitCount (kick), 2);
}

TEST (EngineVoices, KickHandsOverWithAFourMillisecondFade)
{
    auto engine = makeEngine (only (kick), {}, 48000);
    const auto& kicks = engine->getKickVoices();
    const int fade = 192; // 4 ms at 48 kHz

    process (*engine, 24000 + 100, 0.0); // kicks at beat 0 and beat 1
    EXPECT_EQ (engine->hitCount (kick), 2);
    EXPECT_TRUE (kicks[0].isActive());
    // A fade of -1 means that none is running, while 0 or more is the number of samples left to
    // fade.
    EXPECT_EQ (kicks[0].getFade(), fade - 100);
    EXPECT_EQ (kicks[1].getAge(), 100);
    EXPECT_EQ (kicks[1].getFade(), -1);

    // 91 more samples take the count from 92 down to 1, with the voice still sounding; the single
    // sample after that frees it.
    process (*engine, fade - 1 - 100, (24000 + 100) / samplesPerBeat);
    EXPECT_TRUE (kicks[0].isActive()) << "fades over F - 1 samples";
    process (*engine, 1, (24000 + fade - 1) / samplesPerBeat);
    EXPECT_FALSE (kicks[0].isActive());

    // Both sounding: voice 0 restarts at once and voice 1 fades.
    engine->trigger (eventFor (kick, 36), 0, samplesPerBeat);
    ASSERT_TRUE (kicks[0].isActive() && kicks[1].isActive());
    engine->trigger (eventFor (kick, 36, 0.5f), 0, samplesPerBeat);
    EXPECT_EQ (kicks[0].getAge(), 0);
    EXPECT_EQ (kicks[0].getFade(), -1);
    // Nothing is rendered between the two triggers, so both kicks would show age 0; the velocity
    // of 0.5 tells that the second one took voice 0.
    EXPECT_EQ (kicks[0].getVelocity(), 0.5f);
    EXPECT_EQ (kicks[1].getFade(), fade);
}

TEST (EngineVoices, ClapsStealTheOldestVoice)
{
    auto engine = makeEngine (only (clap));
    const auto& claps = engine->getClapVoices();

    // Four claps fill the pool, and uneven renders give each an age of its own: voice 2 is
    // rendered for 12 + 13 = 25 samples. The rising velocities tell which clap a voice holds.
    for (int i = 0; i < 4; ++i)
    {
        engine->trigger (eventFor (clap, 39, 0.1f * static_cast<float> (i + 1)), 0, samplesPerBeat);
        engine->renderVoices (0, 10 + i);
    }
    // Ages now 46, 36, 25, 13: voice 0 is the oldest, then voice 1.
    engine->trigger (eventFor (clap, 39, 0.9f), 0, samplesPerBeat);
    EXPECT_EQ (claps[0].getAge(), 0);
    EXPECT_EQ (claps[0].getVelocity(), 0.9f);
    engine->trigger (eventFor (clap, 39, 0.8f), 0, samplesPerBeat);
    EXPECT_EQ (claps[1].getAge(), 0);
    EXPECT_EQ (claps[1].getVelocity(), 0.8f);
    EXPECT_EQ (claps[2].getAge(), 25);
}

TEST (EngineVoices, AnyHatChokesARingingOpenHatWithinThreeMilliseconds)
{
    auto engine = makeEngine (only (hats));
    const auto& hatPool = engine->getHatVoices();
    const int fade = 144; // 3 ms

    engine->trigger (eventFor (hats, 46), 0, samplesPerBeat);
    engine->renderVoices (0, 100);
    EXPECT_TRUE (hatPool[0].isOpen());

    engine->trigger (eventFor (hats, 42), 0, samplesPerBeat);
    EXPECT_FALSE (hatPool[1].isOpen());
    EXPECT_EQ (hatPool[0].getFade(), fade);
    EXPECT_EQ (hatPool[1].getFade(), -1) << "closed hats are not choked";

    // The fade is counted in rendered samples: after 143 the open hat is still active, the 144th
    // ends it, while the closed hat plays on.
    engine->renderVoices (0, fade - 1);
    EXPECT_TRUE (hatPool[0].isActive());
    engine->renderVoices (0, 1);
    EXPECT_FALSE (hatPool[0].isActive());
    EXPECT_TRUE (hatPool[1].isActive());
}

TEST (EngineVoices, ChordsStealTheOldestStabVoicesOnePerTone)
{
    auto engine = makeEngine (only (stabs));
    const auto& pool = engine->getStabVoices();

    // Thirty tones fill voices 0 to 29 in order, voice v holding note 50 + v. A length of 4 beats
    // is 96000 samples, so the 60 rendered here do not reach the end of a gate.
    for (int chord = 0; chord < 6; ++chord)
    {
        for (int tone = 0; tone < 5; ++tone)
            engine->trigger (eventFor (stabs, static_cast<uint8_t> (50 + chord * 5 + tone), 1.0f, 0, 4.0), 0,
                             samplesPerBeat);
        engine->renderVoices (0, 10);
    }
    ASSERT_TRUE (std::all_of (pool.begin(), pool.begin() + 30, [] (const auto& v) { return v.isActive(); }));

    for (int tone = 0; tone < 5; ++tone)
        engine->trigger (eventFor (stabs, static_cast<uint8_t> (90 + tone), 1.0f, 0, 4.0), 0, samplesPerBeat);

    // The pool has 32 voices, so the first two tones take the free voices 30 and 31 and the other
    // three steal. The first chord's five voices are equally old at 60 samples, and the lowest
    // index goes first, which is why voice 3 still holds note 53.
    EXPECT_EQ (pool[30].getNote(), 90);
    EXPECT_EQ (pool[31].getNote(), 91);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (pool[static_cast<size_t> (v)].getNote(), 92 + v) << "first chord's voices are the oldest";
        EXPECT_EQ (pool[static_cast<size_t> (v)].getAge(), 0);
    }
    EXPECT_EQ (pool[3].getNote(), 53);
    EXPECT_EQ (engine->hitCount (stabs), 35);
}

TEST (EngineVoices, StabTriggerSetsGatePanAndChord)
{
    auto engine = makeEngine (only (stabs));
    Event e = eventFor (stabs, 62, 0.8f, 0, 0.5);
    // 9 / 4 beats per bar = 2.25, so counted from 0 the chord index is 2.
    e.start = 9.0; // bar 3
    engine->trigger (e, 0, 1000.5);
    const auto& v = engine->getStabVoices()[0];
    EXPECT_EQ (v.getGate(), 500) << "500.25 rounds to 500";
    EXPECT_FLOAT_EQ (v.getPan(), 0.5f); // 62 mod 5 = 2
    EXPECT_EQ (engine->currentChord(), 2);

    e.length = 0.5005; // 500.75 rounds up
    e.note = 60; // 60 mod 5 = 0: far left of the spread
    engine->trigger (e, 0, 1000.5);
    EXPECT_EQ (engine->getStabVoices()[1].getGate(), 501);
    EXPECT_FLOAT_EQ (engine->getStabVoices()[1].getPan(), 0.34f);
}

TEST (EngineVoices, SoundIndicesAreClampedIntoTheirTables)
{
    MixSettings mix;
    mix.sound[kick] = 99;
    mix.sound[clap] = -5;
    mix.sound[hats] = 42;
    mix.sound[stabs] = 100;
    auto engine = makeEngine ({}, mix);
    // One beat ends just before the clap on beat 1, so the clap below is triggered by hand.
    play (*engine, 24000);

    // An index past the end lands on the last entry and a negative one on the first: 99 becomes 7,
    // 42 becomes 3, -5 becomes 0.
    EXPECT_EQ (engine->getKickVoices()[0].getShape().startHz, dsp::KickVoice::shape (7).startHz);
    EXPECT_EQ (engine->getHatVoices()[0].getShape().metal, dsp::HatVoice::shape (3).metal);
    EXPECT_EQ (engine->getStabVoices()[0].getShape().type, dsp::StabType::Formant);

    engine->trigger (eventFor (clap, 39), 0, samplesPerBeat);
    EXPECT_EQ (engine->getClapVoices()[0].getShape().bursts, dsp::ClapVoice::shape (0).bursts);
}

TEST (EngineTransport, StoppingReleasesStabsFadesHatsAndLetsDrumsRingOut)
{
    Settings s;
    s.pattern[hats] = 1; // "16ths + open"
    MixSettings mix;
    mix.sound[kick] = 3; // a long kick that is still sounding
    auto engine = makeEngine (s, mix);
    play (*engine, 24000 * 3 + 6000); // to beat 3.25
    ASSERT_TRUE (std::any_of (engine->getStabVoices().begin(), engine->getStabVoices().end(),
                              [] (const auto& v) { return v.isActive(); }));

    const auto hitsBefore = hitCounts (*engine);
    // 64 samples are fewer than the 144 of a hat's fade, so a hat that rang at the stop can still
    // be found fading here. The 512 after it outlast the remaining 80.
    process (*engine, 64, 3.25, false);

    for (const auto& v : engine->getStabVoices())
        if (v.isActive())
        {
            EXPECT_GE (v.getReleaseStart(), 0);
        }
    for (const auto& v : engine->getHatVoices())
        if (v.isActive())
        {
            EXPECT_GE (v.getFade(), 0);
        }
    EXPECT_TRUE (engine->getKickVoices()[0].isActive() || engine->getKickVoices()[1].isActive());
    for (const auto& v : engine->getKickVoices())
        if (v.isActive() && v.getFade() >= 0)
            ADD_FAILURE() << "a stop does not fade kicks";

    // Nothing triggers while stopped, and the hats are gone within 3 ms.
    process (*engine, 512, 3.3, false);
    EXPECT_EQ (hitCounts (*engine), hitsBefore);
    EXPECT_TRUE (std::none_of (engine->getHatVoices().begin(), engine->getHatVoices().end(),
                               [] (const auto& v) { return v.isActive(); }));

    // Starting again resumes scheduling at the given position.
    process (*engine, 512, 0.0, true);
    // The count runs on through the stop, so the kick of beat 0 shows as an increase over the
    // earlier total.
    EXPECT_GT (engine->hitCount (kick), hitsBefore[kick]);
}

TEST (EngineMixing, PartAtSixtyDecibelsDownOrMasterAtHundredIsSilent)
{
    struct Case
    {
        PartIndex part;
        float partDb;
        float masterDb;
        bool silent;
    };
    // Each floor is paired with a level 1 dB above it. At -59 dB the gain is still about 0.0011
    // and at -99 dB about 0.000011, so the silent cases have to be exact zeros, not just small
    // values.
    const Case cases[] = {
        { kick, -60.0f, 0.0f, true },   { clap, -60.0f, 0.0f, true },   { hats, -60.0f, 0.0f, true },
        { stabs, -60.0f, 0.0f, true },  { stabs, -59.0f, 0.0f, false }, { kick, 0.0f, -100.0f, true },
        { stabs, 0.0f, -100.0f, true }, { stabs, 0.0f, -99.0f, false },
    };

    for (const auto& c : cases)
    {
        MixSettings mix;
        mix.levelDb[c.part] = c.partDb;
        mix.volumeDb = c.masterDb;
        auto engine = makeEngine (only (c.part), mix);
        const auto out = play (*engine, 48000 * 2);
        if (c.silent)
        {
            EXPECT_EQ (peakOf (out), 0.0f) << c.part << " " << c.partDb << " " << c.masterDb;
        }
        else
            EXPECT_GT (peakOf (out), 0.0f) << c.part << " " << c.partDb << " " << c.masterDb;
    }
}

TEST (EngineMixing, LevelAndMasterChangesRampOverOneBlock)
{
    // Kick only (no reverb send): the changed render divided by the steady one is the ramp.
    struct Case
    {
        float partDb, masterDb;
    };
    for (const Case c : { Case { -6.0f, -4.0f }, Case { 0.0f, -16.0f }, Case { -60.0f, -4.0f } })
    {
        auto steady = makeEngine (only (kick));
        auto changed = makeEngine (only (kick));
        // Starting 0.001 beats early puts the kick 24 samples into the first block, so it is
        // sounding when the levels change in the second.
        const auto a = process (*steady, 512, -0.001);
        const auto b0 = process (*changed, 512, -0.001);
        ASSERT_EQ (a.left, b0.left);

        MixSettings mix;
        mix.levelDb[kick] = c.partDb;
        mix.volumeDb = c.masterDb;
        changed->setMix (mix);
        const auto ref = process (*steady, 512, 512 / samplesPerBeat - 0.001);
        const auto ramped = process (*changed, 512, 512 / samplesPerBeat - 0.001);

        const float g = dsp::decibelsToGain (c.partDb, -60.0f);
        const float m0 = dsp::decibelsToGain (-4.0f, -100.0f);
        const float m1 = dsp::decibelsToGain (c.masterDb, -100.0f);
        for (int j = 0; j < 512; j += 17)
        {
            const float r = static_cast<float> (j + 1) / 512.0f;
            // Part and master ramp at once and their gains multiply; dividing by m0 cancels the
            // steady engine's own master. For -6 dB with the master kept, sample 255 has r = 256 /
            // 512 = 0.5 and so expects 1 + (0.501 - 1) * 0.5 = 0.751.
            const float expected = (1.0f + (g - 1.0f) * r) * (m0 + (m1 - m0) * r) / m0;
            const auto jj = static_cast<size_t> (j);
            // Near a zero crossing the quotient would be mostly rounding error, so quiet samples
            // are skipped.
            if (std::abs (ref.left[jj]) > 1e-3f)
            {
                ASSERT_NEAR (ramped.left[jj] / ref.left[jj], expected, 1e-4f) << c.partDb << " sample " << j;
            }
        }

        // From the next block on the new levels hold.
        const auto refNext = process (*steady, 512, 1024 / samplesPerBeat - 0.001);
        const auto next = process (*changed, 512, 1024 / samplesPerBeat - 0.001);
        for (size_t j = 0; j < 512; j += 17)
            if (std::abs (refNext.left[j]) > 1e-3f)
            {
                ASSERT_NEAR (next.left[j] / refNext.left[j], g * m1 / m0, 1e-4f);
            }
    }
}

TEST (EngineMixing, ReverbFreezesWhileSpaceIsZero)
{
    // A clap feeds the reverb, then the clap is muted and space goes to 0. Whether the reverb then
    // sits out 40 blocks or none, its tail comes back identical once space returns: it was not run.
    auto tailAfter = [] (int frozenBlocks)
    {
        MixSettings mix;
        mix.space = 0.5f;
        auto engine = makeEngine (only (clap), mix);
        process (*engine, 512, 1.0 - 0.001);
        // A stop lets the clap ring out, so it is muted as well; otherwise it would feed in at a
        // different age after 40 blocks than after none. The block that follows takes the level's
        // ramp to its end.
        mix.levelDb[clap] = -60.0f;
        engine->setMix (mix);
        process (*engine, 512, 0.0, false);
        mix.space = 0.0f;
        engine->setMix (mix);
        process (*engine, 512, 0.0, false);
        for (int i = 0; i < frozenBlocks; ++i)
        {
            const auto silent = process (*engine, 512, 0.0, false);
            EXPECT_EQ (peakOf (silent), 0.0f);
        }
        mix.space = 0.5f;
        engine->setMix (mix);
        return process (*engine, 512, 0.0, false);
    };

    const auto direct = tailAfter (0);
    const auto frozen = tailAfter (40);
    EXPECT_GT (peakOf (direct), 1e-4f);
    // Had the reverb gone on running, 40 blocks or 20480 samples of decay would separate the two
    // tails.
    EXPECT_EQ (direct.left, frozen.left);
    EXPECT_EQ (direct.right, frozen.right);
}

TEST (EngineMixing, AfterTheTailsHaveRungOutTheEngineIsSilentAndPlaysAsIfNew)
{
    // Stabs and claps drench the reverb, then the transport stops. Once every tail has died away the
    // output is exact zeros, and playing again sounds exactly like an engine that never played.
    MixSettings mix;
    mix.space = 1.0f;
    auto used = makeEngine ({}, mix);
    play (*used, 48000 * 2);

    Stereo last (512);
    // 20 seconds are 1875 blocks, and just the last is kept. Peak 0 then asks for exact silence,
    // which a tail that merely keeps shrinking need not reach.
    for (int i = 0; i < 48000 * 20 / 512; ++i)
        last = process (*used, 512, 0.0, false);
    EXPECT_EQ (peakOf (last), 0.0f);

    auto fresh = makeEngine ({}, mix);
    const auto again = play (*used, 48000 * 3);
    const auto first = play (*fresh, 48000 * 3);
    EXPECT_EQ (again.left, first.left);
    EXPECT_EQ (again.right, first.right);
    EXPECT_GT (peakOf (first), 0.1f);
}

TEST (EngineMixing, SpaceFadesOutOverOneBlock)
{
    MixSettings mix;
    mix.space = 0.25f;
    auto engine = makeEngine (only (stabs), mix);
    play (*engine, 48000); // let the reverb fill
    mix.levelDb[stabs] = -60.0f;
    mix.space = 0.0f;
    engine->setMix (mix);

    const auto fading = process (*engine, 512, 0.0, false);
    // A jump to 0 instead of a ramp would silence the first sample too.
    EXPECT_GT (std::abs (fading.left[0]), 0.0f);
    EXPECT_EQ (fading.left[511], 0.0f) << "the ramp reaches 0 on the block's last sample";
    EXPECT_EQ (peakOf (process (*engine, 512, 0.0, false)), 0.0f);
}

TEST (EngineMixing, OutputNeverExceedsOne)
{
    MixSettings mix;
    mix.volumeDb = 40.0f;
    std::fill (std::begin (mix.levelDb), std::end (mix.levelDb), 6.0f);
    mix.space = 1.0f;
    auto engine = makeEngine ({}, mix);
    const auto out = play (*engine, 48000 * 2);
    EXPECT_LE (peakOf (out), 1.0f);
    // Soft clipping brings an input of 1.0 out at 0.976, so a peak above 0.97 shows that the mix
    // really was driven to the top of the curve.
    EXPECT_GT (peakOf (out), 0.97f);
}
