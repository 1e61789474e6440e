/*
 * Checks the kick, hat, clap and stab voices on their own, without an engine around them. Small
 * helpers start a voice with fixed arguments, and a template renders it into fresh buffers. A
 * voice carries all its state in itself, so a copy or a second voice with the same arguments
 * serves as a twin, and many tests demand equality to the last bit between the two. Others measure
 * when a voice stops, how its envelope falls and how its output is shared between the channels,
 * against figures worked out from sample counts. Each render carries on from where the last one
 * left the voice.
 */
#include "engine/ClapVoice.h"
#include "engine/HatVoice.h"
#include "engine/KickVoice.h"
#include "engine/StabVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora::dsp;

namespace
{
// Sample counts written out in the tests rest on this rate: 192 is 4 ms, 864 is 18 ms and a gate
// of 4800 is 0.1 s.
constexpr double sampleRate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

// The buffers start at zero because a voice adds to what it is given. The voice is taken by
// reference and moves on by count samples, so a second call gives the next stretch of the same
// note.
template <typename Voice>
Stereo render (Voice& voice, int count)
{
    Stereo out { std::vector<float> (static_cast<size_t> (count)), std::vector<float> (static_cast<size_t> (count)) };
    voice.render (out.left.data(), out.right.data(), count);
    return out;
}

// Renders in blocks until the voice stops and returns how long it sounded.
template <typename Voice>
double secondsUntilSilent (Voice& voice)
{
    // The blocks pile up in these buffers, which does no harm as only the age is read. The limit
    // of 100000 blocks, about 1067 s, keeps a voice that never stops from hanging the test.
    std::vector<float> left (512), right (512);
    for (int blocks = 0; voice.isActive() && blocks < 100000; ++blocks)
        voice.render (left.data(), right.data(), 512);
    // The age has to stop with the voice and not run on to the end of the block: the callers allow
    // as little as three samples of error, and a block has 512.
    return voice.getAge() / sampleRate;
}

// The fixed seed makes two calls with the same sound give twins that sound alike, which the fade
// test relies on to compare a faded kick with an untouched one.
KickVoice kick (int sound, uint32_t seed = 17)
{
    KickVoice v;
    v.prepare (sampleRate);
    v.start (sound, 1.0f, seed);
    return v;
}

HatVoice hat (int sound, bool open, uint32_t seed = 17)
{
    HatVoice v;
    v.prepare (sampleRate);
    v.start (sound, open, 1.0f, seed);
    return v;
}

ClapVoice clap (int sound, uint32_t seed = 17)
{
    ClapVoice v;
    v.prepare (sampleRate);
    v.start (sound, 1.0f, seed);
    return v;
}

// The gate is counted in samples, so 48000 holds the note for one second. A pan of 0.5 gives both
// channels the same gain.
StabVoice stab (int sound, int gate, int note = 60, float pan = 0.5f, float velocity = 0.9f)
{
    StabVoice v;
    v.prepare (sampleRate);
    v.start (sound, note, velocity, gate, pan);
    return v;
}

// The comparison is exact, so even the faintest sample counts as sound. Negative zero counts as
// silence, and NaN counts as sound.
bool anyNonZero (const std::vector<float>& v)
{
    for (float x : v)
        if (x != 0.0f)
            return true;
    return false;
}
} // namespace

// At 48 kHz a crusher's hold is a whole number of samples, so the groups can be checked by index
// alone. The next test covers rates where the hold falls between samples.
TEST (DrumVoices, BitCrushersHoldEachValueForTheirStride)
{
    struct Case
    {
        const char* name;
        std::vector<float> out;
        int stride;
    };
    auto lofiKick = kick (7);
    auto dustyHat = hat (3, true);
    const Case cases[] = { { "Lo-Fi Box kick", render (lofiKick, 4000).left, 4 },
                           { "Dusty hat", render (dustyHat, 4000).left, 3 } };

    for (const auto& c : cases)
    {
        int changes = 0;
        for (size_t i = 1; i < c.out.size(); ++i)
        {
            // With a stride of 3 the groups are samples 0 to 2, 3 to 5 and so on: sample 3 may
            // differ from sample 2, but 4 and 5 must repeat it.
            const bool groupStart = i % static_cast<size_t> (c.stride) == 0;
            if (! groupStart)
            {
                ASSERT_EQ (c.out[i], c.out[i - 1]) << c.name << " sample " << i;
            }
            else if (c.out[i] != c.out[i - 1])
                ++changes;
        }
        // Without this a silent or stuck voice would pass. A stride of 4 leaves 999 group starts
        // in 4000 samples, so about one in ten has to bring a new value.
        EXPECT_GT (changes, 100) << c.name << " should still move between groups";
    }

    // Samples 1 and 2 lie in the same group for a stride of 3 as well as 4, so a difference
    // between them shows that nothing is held.
    auto cleanKick = kick (0);
    const auto clean = render (cleanKick, 64).left;
    EXPECT_NE (clean[1], clean[2]) << "kicks without crush are not held";
}

// A crusher's clock ticks every few samples of 48 kHz, the same time at every rate: a crushed voice takes a
// new value only on the first sample at or past a tick, and on many of the ticks its value moves.
TEST (DrumVoices, BitCrushersKeepTheirClockInTimeAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        KickVoice lofiKick;
        lofiKick.prepare (rate);
        lofiKick.start (7, 1.0f, 17);
        HatVoice dustyHat;
        dustyHat.prepare (rate);
        dustyHat.start (3, true, 1.0f, 17);

        struct Case
        {
            const char* name;
            std::vector<float> out;
            int holdSamples; // at 48 kHz
        };
        // A tenth of a second at every rate, so each rate sees the same number of ticks, give or
        // take one.
        const int count = static_cast<int> (0.1 * rate);
        const Case cases[] = { { "Lo-Fi Box kick", render (lofiKick, count).left, KickVoice::crushHoldSamples },
                               { "Dusty hat", render (dustyHat, count).left, HatVoice::crushHoldSamples } };

        for (const auto& c : cases)
        {
            // A hold of 4 samples becomes 3.675 at 44.1 kHz. The ticks then fall at 3.675, 7.35
            // and 11.025, and new values may appear at samples 4, 8 and 12.
            const double tick = c.holdSamples * rate / sampleRate; // samples between ticks at this rate
            int changes = 0;
            for (size_t i = 1; i < c.out.size(); ++i)
            {
                if (c.out[i] == c.out[i - 1])
                    continue;
                ++changes;
                const auto n = static_cast<double> (i);
                // The small addition keeps a sample that lies exactly on a tick from being counted
                // as a whole tick late when the division rounds to just below a whole number.
                const double sinceTick = n - std::floor (n / tick + 1e-9) * tick;
                // The first sample at or past a tick is less than one sample after it. With a tick
                // of 3.675, sample 4 is 0.325 past and passes, while a change at sample 5 would be
                // 1.325 past and fail.
                ASSERT_LT (sinceTick, 1.0 + 1e-9) << c.name << " at " << rate << " Hz, sample " << i;
            }
            EXPECT_GT (changes, count / tick / 10.0) << c.name << " at " << rate << " Hz should still move";
        }
    }
}

// The engine renders a voice in pieces cut wherever a note starts; the pieces must join seamlessly,
// whatever their lengths, fades and releases included.
TEST (Voices, SoundTheSameWhateverThePiecesTheyAreRenderedIn)
{
    constexpr int length = 6000;
    // One round of these makes 914 samples, so the 6000 take six rounds and part of a seventh,
    // whose last piece is cut to 115. The odd lengths shift where the later pieces begin, so the
    // joins fall at many different points of the note.
    const int pieces[] = { 1, 7, 63, 64, 65, 200, 1, 513 };

    // The voice comes in by value and is copied again before anything is rendered, so both copies
    // start from the same state, including a fade already begun.
    auto compare = [&] (auto voice, const std::string& name)
    {
        auto split = voice;
        const auto expected = render (voice, length);

        Stereo got { std::vector<float> (length), std::vector<float> (length) };
        for (int done = 0, i = 0; done < length; ++i)
        {
            const int n = std::min (pieces[i % 8], length - done);
            split.render (got.left.data() + done, got.right.data() + done, n);
            done += n;
        }

        EXPECT_EQ (got.left, expected.left) << name;
        EXPECT_EQ (got.right, expected.right) << name;
        EXPECT_EQ (split.getAge(), voice.getAge()) << name;
    };

    for (int s = 0; s < KickVoice::numShapes; ++s)
    {
        compare (kick (s), "kick " + std::to_string (s));
        auto fading = kick (s);
        // The fade runs out at 4000 of the 6000 samples, so the pieces also cross the point where
        // the voice ends.
        fading.startFade (4000);
        compare (fading, "fading kick " + std::to_string (s));
    }

    for (int s = 0; s < ClapVoice::numShapes; ++s)
        compare (clap (s), "clap " + std::to_string (s));

    for (int s = 0; s < HatVoice::numShapes; ++s)
    {
        compare (hat (s, false), "closed hat " + std::to_string (s));
        auto fading = hat (s, true);
        fading.startFade (4000);
        compare (fading, "fading open hat " + std::to_string (s));
    }

    for (int s = 0; s < StabVoice::numShapes; ++s)
        compare (stab (s, 2000), "stab " + std::to_string (s) + " released at 2000");
}

// Two kicks from the same seed run side by side and only one is faded, so the ratio of their
// samples is the gain of the fade itself.
TEST (DrumVoices, FadeScalesLinearlyToZeroAndEndsTheVoice)
{
    // The slope is always that of a full 4 ms fade (192 samples at 48 kHz), whatever count it starts from.
    const int fullFade = 192;
    for (int fadeStart : { 1, 2, 100, fullFade })
    {
        auto fading = kick (0);
        auto twin = kick (0);
        // Both move on 100 samples first, so the fade begins in the middle of a sounding note, and
        // the twin stays in step with it.
        render (fading, 100);
        render (twin, 100);

        fading.startFade (fadeStart);
        fading.startFade (9999); // a running fade is never restarted

        const auto faded = render (fading, 400).left;
        const auto full = render (twin, 400).left;

        EXPECT_FALSE (fading.isActive()) << fadeStart;
        for (int k = 0; k < 400; ++k)
        {
            // From a count of 100 the gain begins at 100/192, about 0.52, and reaches 2/192 at k =
            // 98. The sample at k = 99 is already zero, not 1/192. A count of 1 therefore silences
            // the voice from its very first sample.
            if (k < fadeStart - 1)
            {
                ASSERT_NEAR (faded[k], full[k] * (fadeStart - k) / fullFade, 1e-6f) << fadeStart << " sample " << k;
            }
            else
            {
                ASSERT_EQ (faded[k], 0.0f) << fadeStart << " sample " << k;
            }
        }
    }
}

// Equal seeds must repeat the noise exactly, or twins and repeated renders could not be compared
// to the bit.
TEST (DrumVoices, SameSeedSameSoundOtherSeedOtherSound)
{
    auto a = clap (0, 17), b = clap (0, 17), c = clap (0, 18);
    const auto ra = render (a, 2000), rb = render (b, 2000), rc = render (c, 2000);
    EXPECT_EQ (ra.left, rb.left);
    EXPECT_EQ (ra.right, rb.right);
    EXPECT_NE (ra.left, rc.left);

    auto h1 = hat (0, false, 99), h2 = hat (0, false, 99);
    EXPECT_EQ (render (h1, 2000).right, render (h2, 2000).right);

    // Stereo spread: left and right noise differ unless spread is 0.
    EXPECT_NE (ra.left, ra.right);
}

// Compares the energy in the millisecond after a strike with that in the millisecond before it.
// For the strike at 9.5 ms these are samples 456 to 503 against 408 to 455.
TEST (DrumVoices, ClapBurstsStrikeAtTheirSpacing)
{
    // "Classic Clap": bursts at 0, 9.5 and 19 ms; each strike is far louder than the decay before it.
    auto v = clap (0);
    const auto out = render (v, 2400).left;
    auto energy = [&] (double fromMs, double toMs)
    {
        double sum = 0.0;
        for (auto i = static_cast<size_t> (fromMs * 48.0); i < static_cast<size_t> (toMs * 48.0); ++i)
            sum += out[i] * out[i];
        return sum;
    };

    for (double strikeMs : { 9.5, 19.0 })
        EXPECT_GT (energy (strikeMs, strikeMs + 1.0), 5.0 * energy (strikeMs - 1.0, strikeMs)) << strikeMs;
}

// A note ends by whichever comes first: its own decay, for sounds that die away while held, or the
// release after its gate.
TEST (StabVoice, EndsWhenItsEnvelopeSaysSo)
{
    struct Case
    {
        const char* name;
        int sound;
        int gate;
        double seconds;
    };
    // The gate of 1000000 samples is nearly 21 s, far beyond the 3.901 s the piano needs to decay,
    // so it plays no part. The short gate of 4800 samples cuts in first: 0.1 s held and 0.75 s of
    // release make 0.85 s.
    const Case cases[] = {
        { "Piano, long gate: attack + 3 x decay", 1, 1000000, 0.001 + 3 * 1.3 },
        { "Pluck, long gate", 4, 1000000, 0.001 + 3 * 0.28 },
        { "Piano, short gate: 3 x release after it", 1, 4800, 0.1 + 3 * 0.25 },
        { "Organ holds through its gate", 0, 48000, 1.0 + 3 * 0.06 },
        { "Warm Pad", 6, 24000, 0.5 + 3 * 0.4 },
    };

    for (const auto& c : cases)
    {
        auto v = stab (c.sound, c.gate);
        EXPECT_NEAR (secondsUntilSilent (v), c.seconds, 0.001) << c.name;
    }
}

// A gate this short leaves no envelope to hear, yet the note stays active until its release is
// over: 0.42 s, or 20160 samples, which the 24000 rendered here cover.
TEST (StabVoice, GateOfZeroOrOneIsSilent)
{
    for (int gate : { 0, 1 })
    {
        auto v = stab (2, gate);
        const auto out = render (v, 24000);
        EXPECT_FALSE (anyNonZero (out.left)) << gate;
        EXPECT_FALSE (anyNonZero (out.right)) << gate;
        EXPECT_FALSE (v.isActive());
        EXPECT_NEAR (v.getAge() / sampleRate, 3 * 0.14, 0.001) << "it still waits out its release";
    }
}

// Renders exactly as long as the gate, so each sound is judged over its first half second while
// held, before its release.
TEST (StabVoice, EveryMethodSoundsAndStaysBounded)
{
    for (int sound = 0; sound < StabVoice::numShapes; ++sound)
    {
        auto v = stab (sound, 24000);
        const auto out = render (v, 24000);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            // This has to come before the peak is taken: std::max keeps the old peak when compared
            // with NaN, so a broken sample would otherwise go unnoticed.
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << sound;
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        }
        EXPECT_GT (peak, 0.01f) << sound;
        EXPECT_LT (peak, 1.0f) << sound;
    }
}

// The pool renders stab notes two at a time, side by side in vector lanes: that must add exactly what
// rendering one and then the other adds, whichever notes meet, wherever either is in its envelope,
// when one ends first and however the samples are cut into pieces. A chord's tones, whose envelopes move
// in step, share the work of it but not their velocities.
TEST (StabVoice, NotesRenderedAsAPairSoundAsEachAlone)
{
    struct Case
    {
        const char* name;
        int soundA, gateA, noteA, headStartA;
        int soundB, gateB, noteB, headStartB;
        float velocityB;
    };
    // The head starts are samples each note has already played when the two meet. For the pluck
    // tones ending together, the decay takes 0.841 s, or 40368 samples, so after a head start of
    // 10000 both stop some 30368 samples into the 40000 compared.
    const Case cases[] = {
        { "Deep Chord, a chord's two tones", 2, 20000, 57, 0, 2, 20000, 64, 0, 0.9f },
        { "Warm Pad, a chord's two tones struck unequally, into the release", 6, 6000, 57, 0, 6, 6000, 64, 0, 0.4f },
        { "Warm Pad, the first note half a beat older", 6, 30000, 60, 11000, 6, 30000, 67, 0, 0.9f },
        { "Rave, ages apart by no multiple of the filter's step", 3, 9000, 48, 333, 3, 15000, 55, 0, 0.9f },
        { "Pluck, the second note ends first", 4, 40000, 60, 0, 4, 2000, 72, 5, 0.9f },
        { "Pluck, a chord's tones ending together", 4, 48000, 60, 10000, 4, 48000, 67, 10000, 0.7f },
        { "Deep Chord and Brass, other shapes of as many saws", 2, 12000, 50, 100, 5, 8000, 62, 0, 0.9f },
        { "Warm Pad and Piano, other methods", 6, 12000, 50, 0, 1, 8000, 62, 0, 0.9f },
    };
    const int pieces[] = { 512, 1, 63, 64, 65, 200, 7 };
    constexpr int length = 40000;

    for (const auto& c : cases)
    {
        // The two notes lie on opposite sides, so a mix-up of their channel gains would change the
        // sums.
        auto a = stab (c.soundA, c.gateA, c.noteA, 0.34f);
        auto b = stab (c.soundB, c.gateB, c.noteB, 0.66f, c.velocityB);
        render (a, c.headStartA);
        render (b, c.headStartB);
        // The copies are taken after the head starts, so both ways of rendering begin at the same
        // point of each envelope.
        auto pairedA = a, pairedB = b;

        // The buffers already hold something, so a pair that overwrote them instead of adding
        // would be caught. Float sums depend on their order, so equality to the bit also needs the
        // first note added before the second.
        Stereo alone { std::vector<float> (length, 0.25f), std::vector<float> (length, -0.25f) };
        Stereo paired = alone;
        a.render (alone.left.data(), alone.right.data(), length);
        b.render (alone.left.data(), alone.right.data(), length);
        for (int done = 0, i = 0; done < length; ++i)
        {
            const int n = std::min (pieces[i % std::size (pieces)], length - done);
            StabVoice::renderPair (pairedA, pairedB, paired.left.data() + done, paired.right.data() + done, n);
            done += n;
        }

        EXPECT_EQ (paired.left, alone.left) << c.name;
        EXPECT_EQ (paired.right, alone.right) << c.name;
        EXPECT_EQ (pairedA.getAge(), a.getAge()) << c.name;
        EXPECT_EQ (pairedB.getAge(), b.getAge()) << c.name;
        EXPECT_TRUE (anyNonZero (alone.left)) << c.name;
    }
}

// Where the processor has AVX, four stab notes render side by side; with or without it, that must add
// exactly what rendering each alone in turn adds.
TEST (StabVoice, FourNotesRenderedTogetherSoundAsEachAlone)
{
    struct Note
    {
        int sound, gate, note, headStart;
        float velocity;
    };
    struct Case
    {
        const char* name;
        Note notes[4];
    };
    // The groups mix notes that agree in sound and age with ones that differ in method,
    // saturation, filter or end, since four notes side by side must come out right even when they
    // cannot share all their work.
    const Case cases[] = {
        { "Warm Pad, a chord's four tones struck unequally, into the release",
          { { 6, 6000, 57, 0, 0.9f }, { 6, 6000, 60, 0, 0.5f }, { 6, 6000, 64, 0, 0.9f }, { 6, 6000, 67, 0, 0.7f } } },
        { "Rave, saturated, ages apart by no multiple of the filter's step",
          { { 3, 9000, 48, 333, 0.9f },
            { 3, 15000, 55, 0, 0.9f },
            { 3, 12000, 60, 17, 0.6f },
            { 3, 9000, 64, 0, 0.9f } } },
        { "Pluck, the third note ends first",
          { { 4, 40000, 60, 0, 0.9f },
            { 4, 40000, 64, 0, 0.9f },
            { 4, 2000, 72, 5, 0.9f },
            { 4, 40000, 67, 0, 0.8f } } },
        { "Warm Pad and Rave, only some saturated",
          { { 6, 20000, 57, 0, 0.9f },
            { 3, 20000, 60, 0, 0.9f },
            { 6, 20000, 64, 0, 0.9f },
            { 6, 20000, 67, 0, 0.9f } } },
        { "Deep Chord and Brass, other shapes of two saws",
          { { 2, 12000, 50, 100, 0.9f },
            { 5, 8000, 62, 0, 0.9f },
            { 2, 12000, 57, 0, 0.9f },
            { 5, 8000, 69, 0, 0.9f } } },
        { "Brass, then Deep Chord, struck together, their filters opening unlike",
          { { 5, 12000, 50, 0, 0.9f },
            { 5, 12000, 57, 0, 0.9f },
            { 2, 12000, 62, 0, 0.9f },
            { 2, 12000, 65, 0, 0.9f } } },
        { "Warm Pad with a Piano among them, other methods",
          { { 6, 12000, 50, 0, 0.9f },
            { 6, 12000, 57, 0, 0.9f },
            { 1, 8000, 62, 0, 0.9f },
            { 6, 12000, 65, 0, 0.9f } } },
    };
    const int pieces[] = { 512, 1, 63, 64, 65, 200, 7 };
    constexpr int length = 40000;

    // Both settings are held to the voices rendered singly, so the wide and narrow ways must agree
    // with each other as well.
    for (const bool wide : { true, false })
    {
        velmora::simd::allowWide (wide);
        for (const auto& c : cases)
        {
            std::vector<StabVoice> alone;
            for (int n = 0; n < 4; ++n)
            {
                const Note& note = c.notes[n];
                // The pans are 0.2, 0.4, 0.6 and 0.8, so no two notes share their channel gains
                // and a swap between lanes would show.
                alone.push_back (stab (note.sound, note.gate, note.note, 0.2f + 0.2f * n, note.velocity));
                render (alone.back(), note.headStart);
            }
            auto together = alone;

            Stereo expected { std::vector<float> (length, 0.25f), std::vector<float> (length, -0.25f) };
            Stereo actual = expected;
            // The voices are added in the order in which they are handed to renderFour, because
            // another order could round differently in the last bit.
            for (auto& v : alone)
                v.render (expected.left.data(), expected.right.data(), length);
            for (int done = 0, i = 0; done < length; ++i)
            {
                const int n = std::min (pieces[i % std::size (pieces)], length - done);
                StabVoice::renderFour (together[0], together[1], together[2], together[3], actual.left.data() + done,
                                       actual.right.data() + done, n);
                done += n;
            }

            EXPECT_EQ (actual.left, expected.left) << c.name << (wide ? ", wide" : ", narrow");
            EXPECT_EQ (actual.right, expected.right) << c.name << (wide ? ", wide" : ", narrow");
            for (int n = 0; n < 4; ++n)
                EXPECT_EQ (together[n].getAge(), alone[n].getAge()) << c.name;
            EXPECT_TRUE (anyNonZero (expected.left)) << c.name;
        }
    }
    // The setting outlives this test, so it is put back for the ones that follow. A failed EXPECT
    // does not leave the test early, so this is still reached.
    velmora::simd::allowWide (true);
}

TEST (StabVoice, PanSetsConstantPowerChannelGains)
{
    // The organ puts the same signal on both sides, so the channel ratio is the pan law itself.
    struct Case
    {
        float pan;
        double leftGain, rightGain;
    };
    // The squares of the two gains add up to 2 at each pan: 1.149 squared is 1.32 and 0.825
    // squared is 0.68. The power so stays the same as in the middle, where both gains are 1.
    for (const Case c : { Case { 0.5f, 1.0, 1.0 }, Case { 0.34f, 1.149, 0.825 }, Case { 0.66f, 0.825, 1.149 } })
    {
        auto v = stab (0, 4800, 60, c.pan);
        const auto out = render (v, 2000);
        // The samples are picked 97 apart to spread them over the waveform. Those close to zero
        // are left out, as rounding would spoil their ratio.
        for (size_t i = 100; i < out.left.size(); i += 97)
            if (std::abs (out.right[i]) > 1e-4f)
            {
                EXPECT_NEAR (out.left[i] / out.right[i], c.leftGain / c.rightGain, 0.002) << c.pan;
            }
    }
}

// An index below the range gives the first shape and one above it the last, so a sound number out
// of range still plays.
TEST (StabVoice, ShapeIndexIsClamped)
{
    EXPECT_EQ (stab (-3, 100).getShape().type, StabType::Additive);
    EXPECT_EQ (stab (42, 100).getShape().type, StabType::Formant);
    // The sound index 60 is clamped too, and the pitch depends on the note alone: 69 is 440 Hz,
    // and 60, nine semitones lower, is 440 x 2^(-9/12) = 261.63 Hz.
    EXPECT_FLOAT_EQ (stab (60, 100, 69).getFrequency(), 440.0f);
    EXPECT_NEAR (stab (0, 100, 60).getFrequency(), 261.63f, 0.01f);
}

TEST (StabVoice, ReleaseFallsFromTheLevelTheEnvelopeHad)
{
    // "Organ" sustains at 0.75 and releases with a time constant of 0.3 x 60 ms = 18 ms.
    auto v = stab (0, 48000);
    // This renders exactly the gate, so the level read next is the last one held. The release
    // begins with the following sample, number 48000.
    render (v, 48000);
    const float held = v.getEnvelope();
    EXPECT_NEAR (held, 0.75f, 0.01f);

    render (v, 1);
    EXPECT_EQ (v.getReleaseStart(), 48000);
    EXPECT_EQ (v.getEnvelope(), held) << "no jump when the release begins";

    // 18 ms at 48 kHz are 864 samples, after which a level of 0.75 has fallen to about 0.276.
    render (v, 864); // one time constant later
    EXPECT_NEAR (v.getEnvelope(), held * std::exp (-1.0f), 1e-3f);
}

// A render that leaves notes out trusts these to tell when a note has surely stopped.
TEST (Voices, StopAtTheirRingTime)
{
    // Three samples, about 62 microseconds, allow for rounding times to whole samples.
    const double slack = 3.0 / sampleRate;

    for (int s = 0; s < KickVoice::numShapes; ++s)
    {
        auto v = kick (s);
        EXPECT_NEAR (secondsUntilSilent (v), KickVoice::ringSeconds (KickVoice::shape (s)), slack) << "kick " << s;
    }

    for (int s = 0; s < ClapVoice::numShapes; ++s)
    {
        auto v = clap (s);
        EXPECT_NEAR (secondsUntilSilent (v), ClapVoice::ringSeconds (ClapVoice::shape (s)), slack) << "clap " << s;
    }

    for (int s = 0; s < HatVoice::numShapes; ++s)
    {
        for (bool open : { false, true })
        {
            auto v = hat (s, open);
            EXPECT_NEAR (secondsUntilSilent (v), HatVoice::ringSeconds (HatVoice::shape (s), open), slack)
                << "hat " << s << (open ? " open" : " closed");
        }
    }

    for (int s = 0; s < StabVoice::numShapes; ++s)
    {
        // Gates of 10 ms, 1 s and 10 s make the ring time depend on the release in some cases and
        // on the sound's own decay in others.
        for (int gate : { 480, 48000, 480000 })
        {
            auto v = stab (s, gate);
            EXPECT_NEAR (secondsUntilSilent (v), StabVoice::ringSeconds (StabVoice::shape (s), gate / sampleRate),
                         slack)
                << "stab " << s << ", gate " << gate;
        }
    }
}

// After the start of its fade a clap or stab only dies away, by 74 dB or more by the time it stops: the
// reverb forgets it no slower than that.
TEST (Voices, ClapsAndStabsDieAwayFromTheirFadeStart)
{
    struct Case
    {
        std::string name;
        Stereo sound;
        double fadeStart, ringSeconds;
    };

    std::vector<Case> cases;
    for (int s = 0; s < ClapVoice::numShapes; ++s)
    {
        auto v = clap (s);
        const auto& shape = ClapVoice::shape (s);
        cases.push_back ({ "clap " + std::to_string (s), render (v, static_cast<int> (3.0 * sampleRate)),
                           ClapVoice::tailStart (shape), ClapVoice::ringSeconds (shape) });
    }

    for (int s = 0; s < StabVoice::numShapes; ++s)
    {
        for (int gate : { 4800, 480000 })
        {
            auto v = stab (s, gate);
            const auto& shape = StabVoice::shape (s);
            // The longer gate lasts 10 s, so 12 s leave two for the release.
            cases.push_back ({ "stab " + std::to_string (s) + ", gate " + std::to_string (gate),
                               render (v, static_cast<int> (12.0 * sampleRate)),
                               StabVoice::fadeStart (shape, gate / sampleRate),
                               StabVoice::ringSeconds (shape, gate / sampleRate) });
        }
    }

    for (const auto& c : cases)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < c.sound.left.size(); ++i)
            peak = std::max ({ peak, std::abs (c.sound.left[i]), std::abs (c.sound.right[i]) });

        // A noisy or filtered waveform may peak above its envelope's share of the loudest sample; 6 dB allow for it.
        double worstExcessDb = -1000.0;
        for (auto i = static_cast<size_t> (c.fadeStart * sampleRate); i < c.sound.left.size(); ++i)
        {
            const double level = std::max (std::abs (c.sound.left[i]), std::abs (c.sound.right[i])) / peak;
            // The limit is a straight line in decibels, from 6 dB at the start of the fade to -68
            // dB at the ring time. Halfway between them it stands at 6 - 37 = -31 dB.
            const double allowedDb = 6.0 - 74.0 * (i / sampleRate - c.fadeStart) / (c.ringSeconds - c.fadeStart);
            // Samples of zero are passed over: their logarithm is minus infinity, and silence is
            // within any limit.
            if (level > 0.0)
                worstExcessDb = std::max (worstExcessDb, 20.0 * std::log10 (level) - allowedDb);
        }

        EXPECT_LE (worstExcessDb, 0.0) << c.name;
    }
}
