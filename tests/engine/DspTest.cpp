#include "engine/FastMath.h"
#include "engine/Mixing.h"
#include "engine/Noise.h"
#include "engine/Reverb.h"
#include "engine/Svf.h"
#include "loop/LoopBuilder.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::dsp;

TEST (XorShift32, FirstDrawFromStateOneIsTheKnownValue)
{
    XorShift32 noise;
    noise.seed (1);
    EXPECT_EQ (noise.next(), 270369.0f / 2147483648.0f);
    EXPECT_EQ (noise.getState(), 270369u);
}

TEST (XorShift32, DrawsStayInsideMinusOneToOne)
{
    XorShift32 noise;
    noise.seed (noiseSeed (12345));
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = noise.next();
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_LT (lowest, -0.99f);
    EXPECT_GT (highest, 0.99f);
}

TEST (NoiseSeeding, SeedComesFromTheEventsIndexAndPart)
{
    Event e;
    e.index = 5;
    e.part = 2;
    EXPECT_EQ (seedBase (e), 249070u);

    EXPECT_EQ (noiseSeed (17), 535203450u);
    EXPECT_EQ (noiseSeed (17 ^ 0xABCDEF), 1324348503u);
    EXPECT_EQ (noiseSeed (2342946167u), 1u) << "a hash of 0 would freeze the generator";
}

// Two notes of a loop that started their noise alike would sound like one sample played twice.
TEST (NoiseSeeding, EveryNoteOfTheBusiestLoopHasNoiseOfItsOwn)
{
    Settings busiest;
    busiest.pattern[hats] = 1; // "16ths + open"
    busiest.pattern[stabs] = 3; // "Pumping 8ths"
    const auto list = std::make_unique<EventList>();
    buildLoop (busiest, *list);
    ASSERT_GT (list->count, 200);

    std::set<uint32_t> seeds;
    for (int i = 0; i < list->count; ++i)
    {
        const auto seed = noiseSeed (seedBase (list->events[i]));
        EXPECT_NE (seed, 0u);
        seeds.insert (seed);
        seeds.insert (noiseSeed (seedBase (list->events[i]) ^ 0xABCDEFu)); // a clap's right channel
    }
    EXPECT_EQ (seeds.size(), 2 * static_cast<size_t> (list->count));
}

TEST (Svf, CutoffIsLimitedToTenHertzAndJustBelowNyquist)
{
    struct Case
    {
        double cutoff, sampleRate, limitedTo;
    };
    for (const Case c :
         { Case { 16000.0, 32000.0, 14400.0 }, Case { 30000.0, 48000.0, 21600.0 }, Case { 2.0, 48000.0, 10.0 } })
    {
        Svf limited, reference;
        limited.setCoefficients (c.cutoff, 1.0, c.sampleRate);
        reference.setCoefficients (c.limitedTo, 1.0, c.sampleRate);

        // The same noise through both must come out the same, sample for sample.
        XorShift32 noise;
        for (int i = 0; i < 256; ++i)
        {
            const float x = noise.next();
            const auto a = limited.tick (x);
            const auto b = reference.tick (x);
            ASSERT_EQ (a.lowPass, b.lowPass) << c.cutoff << " sample " << i;
            ASSERT_EQ (a.bandPass, b.bandPass) << c.cutoff << " sample " << i;
            ASSERT_EQ (a.highPass, b.highPass) << c.cutoff << " sample " << i;
        }
    }
}

// Filters tuned together in vector lanes must come out as each tuned alone, clamped cutoffs included,
// however many of the lanes are used.
TEST (Svf, TunedTogetherAsEachAlone)
{
    const double cutoffs[] = { 2.0, 440.0, 1234.5, 9000.0, 30000.0 };
    const double damping[] = { 1.0 / 0.7, 1.0 / 3.0, 0.5, 1.0 / 0.3, 2.0 };
    for (int count = 1; count <= 5; ++count)
    {
        Svf together[5], alone[5];
        Svf* filters[5];
        for (int i = 0; i < count; ++i)
        {
            filters[i] = &together[i];
            alone[i].setCoefficients (cutoffs[i], damping[i], 48000.0);
        }
        Svf::setCoefficients<3> (filters, cutoffs, damping, count, 48000.0);

        for (int i = 0; i < count; ++i)
        {
            XorShift32 noise;
            for (int n = 0; n < 64; ++n)
            {
                const float x = noise.next();
                const auto a = together[i].tick (x);
                const auto b = alone[i].tick (x);
                ASSERT_EQ (a.lowPass, b.lowPass) << count << " filters, filter " << i;
                ASSERT_EQ (a.bandPass, b.bandPass) << count << " filters, filter " << i;
                ASSERT_EQ (a.highPass, b.highPass) << count << " filters, filter " << i;
            }
        }
    }
}

TEST (Svf, OutputsBehaveAsLowBandAndHighPass)
{
    // DC settles in the low-pass and vanishes from the band- and high-pass.
    Svf lp, bp, hp;
    for (Svf* f : { &lp, &bp, &hp })
        f->setCoefficients (1000.0, 1.0 / 0.7, 48000.0);

    float lastLow = 0.0f, lastBand = 1.0f, lastHigh = 1.0f;
    for (int i = 0; i < 4800; ++i)
    {
        lastLow = lp.lowPass (1.0f);
        lastBand = bp.bandPass (1.0f);
        lastHigh = hp.highPass (1.0f);
    }
    EXPECT_NEAR (lastLow, 1.0f, 1e-4f);
    EXPECT_NEAR (lastBand, 0.0f, 1e-4f);
    EXPECT_NEAR (lastHigh, 0.0f, 1e-4f);

    // A sine at the centre comes out of the band-pass with gain 1/k.
    Svf centre;
    centre.setCoefficients (1000.0, 0.5, 48000.0);
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y =
            centre.bandPass (static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0)));
        if (i > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (peak, 2.0f, 0.01f);
}

// The reverb repeats juce::Reverb's arithmetic with the engine's fixed room, juce::Reverb given the damping
// the reverb retunes to the rate, which at 48 kHz is the room's own: a burst of noise and its tail, in blocks
// of several sizes, at two rates, must come out the same to the bit.
TEST (Reverb, AnswersAsJuceReverbDoes)
{
    constexpr float damping = 0.45f;
    EXPECT_EQ (Reverb::dampingAt (48000.0, damping), damping);

    for (double rate : { 44100.0, 48000.0 })
    {
        juce::Reverb::Parameters params;
        params.roomSize = 0.62f;
        params.damping = Reverb::dampingAt (rate, damping);
        params.wetLevel = 1.0f;
        params.dryLevel = 0.0f;
        params.width = 1.0f;
        juce::Reverb expected;
        expected.setParameters (params);
        expected.setSampleRate (rate);

        Reverb reverb;
        reverb.prepare (rate, params.roomSize, damping);

        XorShift32 noise;
        const int blocks[] = { 512, 1, 77, 4096, 300 };
        for (int k = 0, done = 0; done < 20000; ++k)
        {
            const int n = blocks[k % 5];
            std::vector<float> left (static_cast<size_t> (n)), right (left.size());
            for (int i = 0; i < n; ++i)
            {
                const bool burst = done + i < 3000;
                left[static_cast<size_t> (i)] = burst ? noise.next() : 0.0f;
                right[static_cast<size_t> (i)] = burst ? noise.next() : 0.0f;
            }
            auto expectedLeft = left, expectedRight = right;
            expected.processStereo (expectedLeft.data(), expectedRight.data(), n);
            reverb.processStereo (left.data(), right.data(), n);
            ASSERT_EQ (left, expectedLeft) << rate << " from sample " << done;
            ASSERT_EQ (right, expectedRight) << rate << " from sample " << done;
            done += n;
        }

        // Cleared, both start again from silence.
        expected.reset();
        reverb.reset();
        std::vector<float> left (64, 0.5f), right (64, -0.25f);
        auto expectedLeft = left, expectedRight = right;
        expected.processStereo (expectedLeft.data(), expectedRight.data(), 64);
        reverb.processStereo (left.data(), right.data(), 64);
        EXPECT_EQ (left, expectedLeft) << rate;
        EXPECT_EQ (right, expectedRight) << rate;
    }
}

TEST (Mixing, DecibelFloorSwitchesOff)
{
    EXPECT_EQ (decibelsToGain (-60.0f, -60.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-100.0f, -100.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-59.9f, -60.0f), 0.0f);
    EXPECT_FLOAT_EQ (decibelsToGain (0.0f, -60.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (-6.0f, -60.0f), 0.501187f, 1e-6f);
}

TEST (Mixing, SoftClipCurve)
{
    struct Case
    {
        float in, out;
    };
    for (const Case c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 0.9f, 0.9f }, Case { -0.9f, -0.9f } })
        EXPECT_EQ (softClip (c.in), c.out) << c.in;

    // Full scale comes out a little below it, symmetrically.
    EXPECT_NEAR (softClip (1.0f), 0.97616f, 1e-5f);
    EXPECT_EQ (softClip (-1.0f), -softClip (1.0f));

    float previous = 0.9f;
    for (float x = 0.91f; x < 1000.0f; x *= 1.1f)
    {
        const float y = softClip (x);
        EXPECT_LE (y, 1.0f);
        EXPECT_GE (y, previous) << "the curve must rise monotonically";
        previous = y;
    }
}

// The approximations against the standard library, densely over the ranges the voices feed them and
// right up to their ends. The bounds are the largest errors measured, rounded up: tan is held to a
// relative error, tanh, which crosses zero, to an absolute one.
TEST (FastMath, ApproximationsStayWithinTheirMeasuredBounds)
{
    struct Case
    {
        std::string name;
        std::function<double (double)> approximation, exact;
        double from, to;
        bool relative;
        double bound;
    };

    const auto fastTanh = [] (double x) { return fast::tanh (x); };
    const auto stdTanh = [] (double x) { return std::tanh (x); };
    const auto floatTanh = [] (double x) { return static_cast<double> (fast::tanhFloat (static_cast<float> (x))); };

    const Case cases[] = {
        { "tanh of drive", fastTanh, stdTanh, -40.0, 40.0, false, 2e-7 },
        { "tanh near zero", fastTanh, stdTanh, -1e-3, 1e-3, false, 5e-8 },
        { "single-precision tanh of drive", floatTanh, stdTanh, -40.0, 40.0, false, 2e-7 },
        { "single-precision tanh near zero", floatTanh, stdTanh, -1e-3, 1e-3, false, 1e-7 },
        { "sin of phases", [] (double x) { return fast::sin (x); }, [] (double x) { return std::sin (x); }, 0.0,
          juce::MathConstants<double>::twoPi, false, 1e-9 },
        { "tan of filters", [] (double x) { return fast::tan (x); }, [] (double x) { return std::tan (x); }, 0.0, 1.45,
          true, 1e-14 },
    };

    constexpr int points = 1000000;
    for (const auto& c : cases)
    {
        double worst = 0.0;
        for (int i = 0; i <= points; ++i)
        {
            const double x = c.from + (c.to - c.from) * i / points;
            const double exact = c.exact (x);
            const double error = std::abs (c.approximation (x) - exact);
            worst = std::max (worst, c.relative && exact != 0.0 ? error / std::abs (exact) : error);
        }
        EXPECT_LE (worst, c.bound) << c.name;
    }
}

// The four-lane tanh must give what the single one gives, to the bit, or a note would sound different
// alone and beside another.
TEST (FastMath, FourLaneTanhGivesWhatTheSingleOneGives)
{
    for (int i = -2000000; i <= 2000000; i += 4)
    {
        float in[4], out[4];
        for (int lane = 0; lane < 4; ++lane)
            in[lane] = static_cast<float> (i + lane) * 1e-5f;
        simd::store (fast::tanhFloat (simd::load<simd::Floats<4>> (in)), out);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (out[lane], fast::tanhFloat (in[lane])) << in[lane];
    }
}
