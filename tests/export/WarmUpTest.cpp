#include "export/WarmUp.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora
{
namespace
{
    std::vector<float> play (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                             int numSamples)
    {
        Engine engine;
        engine.setMix (mix);
        engine.prepare (sampleRate, 512);
        engine.setSettings (settings);

        std::vector<float> left (static_cast<size_t> (numSamples)), right (left.size());
        for (int offset = 0; offset < numSamples; offset += 512)
            engine.process (left.data() + offset, right.data() + offset, std::min (512, numSamples - offset),
                            offset * bpm / 60.0 / sampleRate, bpm, true);

        left.insert (left.end(), right.begin(), right.end());
        return left;
    }

    // The peak of the reverb's return in the output with the part's level, the space and the volume at
    // unity: the difference between playing with all space and with none, at a volume low enough that
    // nothing is clipped.
    double reverbReturnPeak (const Settings& settings, MixSettings mix, double bpm, double sampleRate)
    {
        constexpr float volumeDb = -24.0f;
        std::fill (std::begin (mix.levelDb), std::end (mix.levelDb), 0.0f);
        mix.volumeDb = volumeDb;

        const int numSamples = static_cast<int> (2.0 * sampleRate);
        mix.space = 1.0f;
        const auto wet = play (settings, mix, bpm, sampleRate, numSamples);
        mix.space = 0.0f;
        const auto dry = play (settings, mix, bpm, sampleRate, numSamples);

        double peak = 0.0;
        for (size_t i = 0; i < wet.size(); ++i)
            peak = std::max (peak, static_cast<double> (std::abs (wet[i] - dry[i])));
        return peak / std::pow (10.0, volumeDb / 20.0);
    }
} // namespace

// How long a warm-up lets the reverb forget rests on how loud its return of each sound can get. Dense
// rhythms of one low chord, or of claps, at a fast tempo come close to the loudest.
TEST (WarmUp, ReverbNeverReturnsMoreThanItAssumes)
{
    for (int part : { static_cast<int> (PartIndex::clap), static_cast<int> (PartIndex::stabs) })
    {
        const int numSounds = part == PartIndex::clap ? dsp::ClapVoice::numShapes : dsp::StabVoice::numShapes;
        for (int sound = 0; sound < numSounds; ++sound)
        {
            Settings settings;
            std::fill (std::begin (settings.on), std::end (settings.on), false);
            settings.on[part] = true;
            settings.pattern[part] = part == PartIndex::clap ? 3 : 1; // 2 & 4 + fill, Chicago
            settings.chords = 4; // one chord throughout
            settings.key = 0;

            MixSettings mix;
            mix.sound[part] = sound;

            EXPECT_LE (reverbReturnPeak (settings, mix, 330.0, 22050.0), loudestReverbReturn (mix, part))
                << "part " << part << ", sound " << sound;
        }
    }
}

} // namespace velmora
