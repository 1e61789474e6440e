#include "engine/Engine.h"
#include "export/ExportTarget.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
        engine->mix = mix;
        engine->prepare (sampleRate, 512);
        engine->setSettings (settings);

        juce::AudioBuffer<float> out (2, numSamples);
        for (int offset = 0; offset < numSamples; offset += 512)
            engine->process (out.getWritePointer (0, offset), out.getWritePointer (1, offset),
                             std::min (512, numSamples - offset), offset * bpm / 60.0 / sampleRate, bpm, true);
        return out;
    }
} // namespace

TEST (RenderLoop, HoldsExactlyOneLoopLength)
{
    struct Case
    {
        int bars;
        double bpm, sampleRate;
        int expected;
    };

    const Case cases[] = {
        { 1, 120.0, 44100.0, 88200 },
        { 4, 124.0, 48000.0, 371613 }, // 371612.9 rounds up
        { 2, 80.0, 48000.0, 288000 },
    };

    for (const auto& c : cases)
    {
        Settings settings;
        settings.bars = c.bars;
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
    Settings settings = exportSettings (Settings {}, PartIndex::stabs + 1); // first stab only on beat 0.5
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

    const auto clap = renderLoop (exportSettings (settings, PartIndex::clap + 1), mix, bpm, rate);
    const auto whole = renderLoop (settings, mix, bpm, rate);

    // Beat 0 has the kick in the whole loop and nothing in the clap export; beat 1 has the clap.
    EXPECT_GT (peakOf (whole, 0, samplesPerBeat / 4), 0.2f);
    EXPECT_LT (peakOf (clap, 0, samplesPerBeat / 4), 0.02f); // at most the fading clap of beat 15
    EXPECT_GT (peakOf (clap, samplesPerBeat, samplesPerBeat + samplesPerBeat / 4), 0.05f);
}

} // namespace velmora
