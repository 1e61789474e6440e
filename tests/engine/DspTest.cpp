#include "engine/Mixing.h"
#include "engine/Noise.h"
#include "engine/Svf.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::dsp;

TEST (XorShift32, FirstDrawFromStateOneIsTheKnownValue)
{
    XorShift32 noise;
    noise.state = 1;
    EXPECT_EQ (noise.next(), 270369.0f / 2147483648.0f);
    EXPECT_EQ (noise.state, 270369u);
}

TEST (XorShift32, DrawsStayInsideMinusOneToOne)
{
    XorShift32 noise;
    noise.state = noiseSeed (12345);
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

    e.index = 65535; // wraps in 32 bits without trouble
    e.part = 255;
    EXPECT_EQ (seedBase (e), 65535u * 7919u + 255u * 104729u + 17u);

    EXPECT_EQ (noiseSeed (17), 535203450u);
    EXPECT_EQ (noiseSeed (17 ^ 0xABCDEF), 1324348503u);
    EXPECT_EQ (noiseSeed (2342946167u), 1u) << "a hash of 0 would freeze the generator";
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
        EXPECT_EQ (limited.a1, reference.a1) << c.cutoff;
        EXPECT_EQ (limited.a2, reference.a2) << c.cutoff;
        EXPECT_EQ (limited.a3, reference.a3) << c.cutoff;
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
        const float y = centre.bandPass (static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * i / 48000.0)));
        if (i > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (peak, 2.0f, 0.01f);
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
    const float atOne = 0.9f + 0.1f * std::tanh (1.0f);
    for (const Case c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 0.9f, 0.9f }, Case { -0.9f, -0.9f },
                          Case { 1.0f, atOne }, Case { -1.0f, -atOne } })
        EXPECT_EQ (softClip (c.in), c.out) << c.in;

    EXPECT_NEAR (atOne, 0.97616f, 1e-5f);

    float previous = 0.9f;
    for (float x = 0.91f; x < 1000.0f; x *= 1.1f)
    {
        const float y = softClip (x);
        EXPECT_LE (y, 1.0f);
        EXPECT_GE (y, previous) << "the curve must rise monotonically";
        previous = y;
    }
}
