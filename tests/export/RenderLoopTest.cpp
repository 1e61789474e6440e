#include "engine/Engine.h"
#include "export/ExportTarget.h"
#include "export/WarmUp.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora
{
namespace
{
    float peakOf (const juce::AudioBuffer<float>& buffer, int from, int to)
    {
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
        return peak;
    }

    // What a host hears when the loop simply keeps playing: passes samples of continuous playback.
    juce::AudioBuffer<float> playContinuously (const Settings& settings, const MixSettings& mix, double bpm,
                                               double sampleRate, int numSamples)
    {
        auto engine = std::make_unique<Engine>();
        engine->setMix (mix);
        engine->prepare (sampleRate, 512);
        engine->setSettings (settings);

        juce::AudioBuffer<float> out (2, numSamples);
        for (int offset = 0; offset < numSamples; offset += 512)
            engine->process (out.getWritePointer (0, offset), out.getWritePointer (1, offset),
                             std::min (512, numSamples - offset), offset * bpm / 60.0 / sampleRate, bpm, true);
        return out;
    }

    // The rhythms that leave every part the most room to ring: the kick in half time, the open hat choked
    // only once a beat, and the stabs asked for.
    Settings longest (int stabPattern, int bars, float swing, int fill = 0)
    {
        Settings s;
        s.pattern[PartIndex::kick] = 3; // Half time
        s.pattern[PartIndex::clap] = 3; // 2 & 4 + fill
        s.pattern[PartIndex::hats] = 0; // Offbeat open
        s.pattern[PartIndex::stabs] = stabPattern;
        s.bars = bars;
        s.swing = swing;
        s.fill = fill;
        return s;
    }

    // Every part at its longest-ringing sound: the kick that booms longest, the biggest clap, the longest
    // open hat, and the stabs asked for; with all the space there is unless said otherwise.
    MixSettings wet (int stabSound, float levelDb = 0.0f, float volumeDb = -4.0f, float space = 1.0f)
    {
        MixSettings m;
        m.sound[PartIndex::kick] = 3; // Long Sub
        m.sound[PartIndex::clap] = 1; // Big Room
        m.sound[PartIndex::hats] = 1; // Metallic
        m.sound[PartIndex::stabs] = stabSound;
        std::fill (std::begin (m.levelDb), std::end (m.levelDb), levelDb);
        m.space = space;
        m.volumeDb = volumeDb;
        return m;
    }

    // The kick with a pickup just before the loop comes round, whose pump reaches into the next pass.
    Settings withPickupKick (Settings s)
    {
        s.pattern[PartIndex::kick] = 1; // Four + pickup
        return s;
    }

    MixSettings pumping (MixSettings m)
    {
        m.pump = 1.0f;
        return m;
    }

    constexpr int piano = 1, pluck = 4, warmPad = 6, vocal = 7;
    constexpr int chicago = 1, pumping8ths = 3, longChords = 4;
} // namespace

// The file must be what two whole passes from silence played back to back leave in the second, to well
// within what anyone could hear, even when the first pass is cut short to where the loop's end still
// rings, and whatever the loop's notes, the tempo, the sample rate or the space.
TEST (RenderLoop, SameAsTheSecondOfTwoWholePasses)
{
    struct Case
    {
        const char* name;
        Settings settings;
        MixSettings mix;
        double bpm, sampleRate;
        bool briefWarmUp; // whether less than a whole pass is enough to warm up
    };

    const Case cases[] = {
        { "default, 4 bars at 80 bpm", Settings {}, MixSettings {}, 80.0, 48000.0, true },
        { "longest sounds, Warm Pad long chords, swing", longest (longChords, 2, 0.6f), wet (warmPad), 62.0, 44100.0,
          true },
        { "longest sounds, Piano long chords that die away before their gate ends", longest (longChords, 2, 0.15f),
          wet (piano, 6.0f, 6.0f), 55.0, 44100.0, true },
        { "longest sounds, Pluck pumping 8ths, fast", longest (pumping8ths, 4, 0.15f), wet (pluck), 174.0, 44100.0,
          true },
        { "Warm Pad pumping 8ths, fast: more notes than voices", longest (pumping8ths, 4, 0.15f),
          wet (warmPad, 6.0f, 6.0f), 174.0, 48000.0, false },
        { "Vocal Chicago, every level at its top", longest (chicago, 2, 0.15f), wet (vocal, 6.0f, 6.0f), 128.0, 48000.0,
          true },
        { "longest sounds without reverb", longest (longChords, 2, 0.15f), wet (warmPad, 0.0f, -4.0f, 0.0f), 120.0,
          96000.0, true },
        { "pumping under a kick with a pickup", withPickupKick (longest (longChords, 2, 0.15f)),
          pumping (wet (warmPad, 0.0f, -4.0f, 0.0f)), 120.0, 48000.0, true },
        { "one fast bar, shorter than the reverb's memory", longest (longChords, 1, 0.15f), wet (warmPad), 180.0,
          192000.0, false },
        // The fill's stabs ring to the phrase's end and into its first bar.
        { "a bar of long chords grown into 8 bars ending in a fill", longest (longChords, 1, 0.15f, 2), wet (warmPad),
          128.0, 44100.0, true },
        { "Vocal Chicago, 2 bars grown into 4 ending in a fill", longest (chicago, 2, 0.3f, 1), wet (vocal, 6.0f, 6.0f),
          128.0, 48000.0, true },
    };

    float worstOfAll = 0.0f;
    for (const auto& c : cases)
    {
        const auto loop = renderLoop (c.settings, c.mix, c.bpm, c.sampleRate);
        const auto length = loop.getNumSamples();
        const auto twoPasses = playContinuously (c.settings, c.mix, c.bpm, c.sampleRate, 2 * length);

        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                worst = std::max (worst,
                                  std::abs (loop.getSample (channel, i) - twoPasses.getSample (channel, length + i)));

        Engine engine;
        engine.setMix (c.mix);
        engine.prepare (c.sampleRate, 512);
        engine.setSettings (c.settings);
        const auto start = planWarmUp (engine.getEvents(), c.mix, c.sampleRate, c.bpm, length, 512).start;

        std::printf ("%s: worst difference %.3g, warm-up %.2f s of a %.2f s loop\n", c.name, (double) worst,
                     (double) (length - start) / c.sampleRate, length / c.sampleRate);

        EXPECT_LE (worst, 2.0e-4f) << c.name;
        EXPECT_EQ (start > 0, c.briefWarmUp) << c.name;
        worstOfAll = std::max (worstOfAll, worst);
    }

    std::printf ("worst difference of all: %.3g\n", (double) worstOfAll);
}

TEST (RenderLoop, HoldsExactlyOneLoopLength)
{
    struct Case
    {
        int bars;
        double bpm, sampleRate;
        int expected;
        int fill = 0;
    };

    const Case cases[] = {
        { 1, 120.0, 44100.0, 88200 }, // one bar
        { 4, 124.0, 48000.0, 371613 }, // 371612.9 rounds up
        { 2, 80.0, 48000.0, 288000 }, // two bars
        { 1, 120.0, 44100.0, 705600, 2 }, // the whole 8-bar phrase
        { 2, 124.0, 48000.0, 371613, 1 }, // 4 bars, as a 4-bar loop
        { 4, 80.0, 48000.0, 1152000, 2 }, // the 4-bar loop twice
    };

    for (const auto& c : cases)
    {
        Settings settings;
        settings.bars = c.bars;
        settings.fill = c.fill;
        const auto loop = renderLoop (settings, MixSettings {}, c.bpm, c.sampleRate);
        EXPECT_EQ (loop.getNumChannels(), 2);
        EXPECT_EQ (loop.getNumSamples(), c.expected) << c.bars << " bars at " << c.bpm;
        EXPECT_GT (peakOf (loop, 0, loop.getNumSamples()), 0.1f);
    }
}

// The file must loop the way the music keeps playing: its start carries the tails of the last chord
// and of the reverb, exactly as continuous playback does when it comes round again.
TEST (RenderLoop, StartCarriesTheTailsOfTheLoopEnd)
{
    Settings settings =
        exportSettings (Settings {}, ExportTarget::only (PartIndex::stabs)); // first stab only on beat 0.5
    settings.bars = 1;
    settings.pattern[PartIndex::stabs] = 4; // long chords that ring up to the loop end
    const MixSettings mix;
    const double bpm = 120.0, rate = 44100.0;

    const auto loop = renderLoop (settings, mix, bpm, rate);
    const auto length = loop.getNumSamples();
    const auto played = playContinuously (settings, mix, bpm, rate, 3 * length);

    const int window = 4410;
    float seamError = 0.0f, firstPassDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < window; ++i)
        {
            seamError = std::max (seamError, std::abs (loop.getSample (c, i) - played.getSample (c, 2 * length + i)));
            firstPassDifference =
                std::max (firstPassDifference, std::abs (loop.getSample (c, i) - played.getSample (c, i)));
        }

    EXPECT_LT (seamError, 1.0e-3f);
    EXPECT_GT (firstPassDifference, 1.0e-2f); // a file of the first pass would start without the tails
    EXPECT_GT (peakOf (loop, 0, 200), 1.0e-3f);

    // Its end is what playback sounds just before the loop comes round, so end and start join.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (loop.getSample (c, length - 1), played.getSample (c, 2 * length - 1), 1.0e-3f);
}

TEST (RenderLoop, SinglePartPlaysEvenWhenSwitchedOffAndAlone)
{
    Settings settings;
    settings.on[PartIndex::clap] = false;
    MixSettings mix;
    mix.space = 0.0f;
    const double bpm = 120.0, rate = 48000.0;
    const int samplesPerBeat = 24000;

    const auto clap = renderLoop (exportSettings (settings, ExportTarget::only (PartIndex::clap)), mix, bpm, rate);
    const auto whole = renderLoop (settings, mix, bpm, rate);

    // Beat 0 has the kick in the whole loop and nothing in the clap export; beat 1 has the clap.
    EXPECT_GT (peakOf (whole, 0, samplesPerBeat / 4), 0.2f);
    EXPECT_LT (peakOf (clap, 0, samplesPerBeat / 4), 0.02f); // at most the fading clap of beat 15
    EXPECT_GT (peakOf (clap, samplesPerBeat, samplesPerBeat + samplesPerBeat / 4), 0.05f);
}

} // namespace velmora
