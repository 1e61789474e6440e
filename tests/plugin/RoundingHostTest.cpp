// The VST3 bundle under a host that rounds its song position, as Ardour rounds it to 1/1920 of a
// beat, and gives its sample position: the plug-in must play the very samples it plays under a host
// whose position is exact, over loop wraps and tempo changes too.

#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora::testing
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // One block as the host plays it: where its song is at the block's first sample.
    struct HostBlock
    {
        int64_t sample;
        double beat;
        double tempo;
        int length;
    };

    // A song of `total` samples at `tempo`, which may change to `laterTempo` at sample `changeAt`; the
    // host may loop from `loopEnd` back to `loopStart`, splitting the block at the end as hosts do.
    struct Song
    {
        const char* name;
        double tempo;
        double laterTempo;
        int64_t changeAt;
        int64_t loopStart;
        int64_t loopEnd;
        int64_t total = 8 * static_cast<int64_t> (sampleRate);

        double tempoAt (int64_t s) const { return s < changeAt ? tempo : laterTempo; }

        double beatAt (int64_t s) const
        {
            const auto beforeChange = std::min (s, changeAt);
            return (beforeChange * tempo + (s - beforeChange) * laterTempo) / 60.0 / sampleRate;
        }

        std::vector<HostBlock> blocks() const
        {
            std::vector<HostBlock> result;
            int64_t position = 0;
            for (int64_t played = 0; played < total;)
            {
                auto length = static_cast<int> (std::min<int64_t> (blockSize, total - played));
                if (position < loopEnd)
                    length = static_cast<int> (std::min<int64_t> (length, loopEnd - position));
                result.push_back ({ position, beatAt (position), tempoAt (position), length });
                played += length;
                position += length;
                if (position == loopEnd)
                    position = loopStart;
            }
            return result;
        }
    };

    struct SongPlayHead : juce::AudioPlayHead
    {
        HostBlock block {};
        bool roundsTheBeat = false;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (block.tempo);
            info.setPpqPosition (roundsTheBeat ? std::round (block.beat * 1920.0) / 1920.0 : block.beat);
            info.setTimeInSamples (block.sample);
            info.setTimeInSeconds (static_cast<double> (block.sample) / sampleRate);
            info.setIsPlaying (true);
            return info;
        }
    };

    // The main output's left and right channels, one after the other.
    std::vector<float> play (juce::AudioPluginInstance& plugin, const Song& song, bool roundsTheBeat)
    {
        SongPlayHead head;
        head.roundsTheBeat = roundsTheBeat;
        plugin.setPlayHead (&head);
        plugin.prepareToPlay (sampleRate, blockSize);

        std::vector<float> left, right;
        juce::MidiBuffer midi;
        for (const auto& block : song.blocks())
        {
            head.block = block;
            juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), block.length);
            buffer.clear();
            plugin.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block.length);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block.length);
        }

        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    }
} // namespace

TEST (RoundingHost, PlaysTheSameSamplesAsUnderAnExactHost)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;

    constexpr auto never = std::numeric_limits<int64_t>::max();
    const Song songs[] = {
        { "124 BPM", 124.0, 124.0, never, 0, never },
        { "100 BPM", 100.0, 100.0, never, 0, never },
        // A loop from a point off the 1/1920 grid (1.0333 beats) to 3 seconds later.
        { "loop wrap at 124 BPM", 124.0, 124.0, never, 24000, 24000 + 3 * 48000 },
        { "from 124 to 100 BPM", 124.0, 100.0, 200 * blockSize, 0, never },
    };

    for (const auto& song : songs)
    {
        const auto exactHost = loadPlugin (vst3, builtVst3Id());
        const auto roundingHost = loadPlugin (vst3, builtVst3Id());
        ASSERT_NE (exactHost, nullptr);
        ASSERT_NE (roundingHost, nullptr);

        const auto exact = play (*exactHost, song, false);
        const auto rounded = play (*roundingHost, song, true);
        ASSERT_EQ (exact.size(), rounded.size());

        float worst = 0.0f;
        for (size_t i = 0; i < exact.size(); ++i)
            worst = std::max (worst, std::abs (exact[i] - rounded[i]));

        EXPECT_GT (*std::max_element (exact.begin(), exact.end()), 0.1f) << song.name;
        EXPECT_LE (worst, 1e-5f) << song.name;
    }
}

} // namespace velmora::testing
