// The part outputs of the built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW loads it: the
// layouts a host may choose, and how the loop divides between the main output and the part outputs.

#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing
{
namespace
{
    constexpr int numParts = 4;
    constexpr int firstPartBus = 1;
    constexpr int blocks = 300; // about three seconds, a bar and a half at 128 BPM
    const char* const partNames[numParts] = { "Kick", "Clap", "Hats", "Stabs" };
    const char* const levelNames[numParts] = { "Kick level", "Clap level", "Hats level", "Stabs level" };

    using Channels = std::vector<std::vector<float>>;

    juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const char* name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return *parameter;
        throw std::runtime_error (std::string ("no parameter ") + name);
    }

    // Space, and every part at its default level but those not `kept`, which sit `downDb` lower.
    void setMix (juce::AudioPluginInstance& plugin, float space, const std::vector<int>& kept, float downDb)
    {
        auto& spaceParameter = parameterNamed (plugin, "Space");
        spaceParameter.setValueNotifyingHost (spaceParameter.getValueForText (juce::String (space)));
        for (int p = 0; p < numParts; ++p)
        {
            const bool isKept = std::find (kept.begin(), kept.end(), p) != kept.end();
            auto& level = parameterNamed (plugin, levelNames[p]);
            const auto db = level.getText (level.getDefaultValue(), 100).getFloatValue() - (isKept ? 0.0f : downDb);
            level.setValueNotifyingHost (level.getValueForText (juce::String (db)));
        }
    }

    juce::AudioProcessor::BusesLayout layoutWith (const juce::AudioPluginInstance& plugin,
                                                  const juce::AudioChannelSet& main, const std::vector<int>& moved)
    {
        auto layout = plugin.getBusesLayout();
        layout.getChannelSet (false, 0) = main;
        for (int p = 0; p < numParts; ++p)
        {
            const bool isMoved = std::find (moved.begin(), moved.end(), p) != moved.end();
            layout.getChannelSet (false, firstPartBus + p) =
                isMoved ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        }
        return layout;
    }

    float peakOf (const std::vector<float>& samples)
    {
        float peak = 0.0f;
        for (const float x : samples)
            peak = std::max (peak, std::abs (x));
        return peak;
    }
} // namespace

class PartOutputs : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load() { return loadPlugin (format, builtVst3Id()); }

    // The main output alone, stereo.
    Channels playMainOnly (float space, const std::vector<int>& kept = {}, float downDb = 0.0f)
    {
        const auto plugin = load();
        if (plugin == nullptr)
            return {};
        setMix (*plugin, space, kept, downDb);
        return playChannels (*plugin, blocks);
    }

    juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat format;
};

TEST_F (PartOutputs, TheHostSeesTheMainOutputThenOnePerPartAllButTheMainOffAtFirst)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (false), firstPartBus + numParts);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2) << "a song saved before the part outputs plays as it did";

    for (int p = 0; p < numParts; ++p)
    {
        const auto* bus = plugin->getBus (false, firstPartBus + p);
        EXPECT_EQ (bus->getName(), partNames[p]);
        EXPECT_FALSE (bus->isEnabled());
    }
}

// A VST3 host switches outputs on and off apart from their layouts, and may switch off any, the main
// one too; what it cannot do is give an output a layout the plug-in refuses.
TEST_F (PartOutputs, LayoutsTheHostMayChoose)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();

    struct Case
    {
        juce::AudioChannelSet main, kick, clap, hats, stabs;
        bool accepted;
    };
    const Case cases[] = {
        { stereo, off, off, off, off, true },
        { mono, off, off, off, off, true },
        { stereo, stereo, stereo, stereo, stereo, true },
        { mono, stereo, off, off, stereo, true },
        { juce::AudioChannelSet::create5point1(), off, off, off, off, false },
        { stereo, mono, off, off, off, false },
        { stereo, off, off, juce::AudioChannelSet::quadraphonic(), off, false },
    };

    for (const auto& c : cases)
    {
        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (false, 0) = c.main;
        layout.getChannelSet (false, 1) = c.kick;
        layout.getChannelSet (false, 2) = c.clap;
        layout.getChannelSet (false, 3) = c.hats;
        layout.getChannelSet (false, 4) = c.stabs;
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.main.getDescription() << " " << c.kick.getDescription() << " " << c.hats.getDescription();
    }
}

// A moved part plays on its own output, dry, and leaves the main output and the reverb: the main output
// plus the part outputs is the whole loop without the reverb of the moved parts. At a mono main output the
// same holds for the mono mix of each output. No part moved, the main output is the whole loop to the bit.
//
// What the reverb adds to the moved parts is found through the plug-in's own controls. The levels reach
// down to -36 dB only, so the moved parts cannot be heard truly alone; but below the soft clip the output
// is linear in each part's gain, so what they make alone is the whole loop extrapolated from the other
// parts at their level (f(1)) and 30 dB down (f(k)) to none: (f(k) - k f(1)) / (1 - k).
TEST_F (PartOutputs, MainAndPartOutputsAddUpToTheLoopWithoutTheMovedPartsReverb)
{
    constexpr float space = 60.0f;
    constexpr float downDb = 30.0f;
    const float k = std::pow (10.0f, -downDb / 20.0f);

    const Channels whole[2] = { playMainOnly (0.0f), playMainOnly (space) };
    ASSERT_EQ (whole[1].size(), 2u);
    ASSERT_GT (peakOf (whole[1][0]), 0.1f);
    ASSERT_LT (std::max (peakOf (whole[1][0]), peakOf (whole[1][1])), 0.9f) << "below the soft clip";

    struct Case
    {
        bool monoMain;
        std::vector<int> moved;
    };
    const Case cases[] = {
        { false, {} },       { true, {} },       { false, { 0 } },
        { false, { 1, 3 } }, { true, { 2, 3 } }, { false, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << (c.monoMain ? "mono" : "stereo") << " main, " << c.moved.size() << " parts moved");

        const auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        const auto main = c.monoMain ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (plugin->setBusesLayout (layoutWith (*plugin, main, c.moved)));
        setMix (*plugin, space, {}, 0.0f);
        const auto routed = playChannels (*plugin, blocks);

        Channels reverbOfMoved (2, std::vector<float> (whole[1][0].size(), 0.0f));
        if (! c.moved.empty())
        {
            const Channels othersDown[2] = { playMainOnly (0.0f, c.moved, downDb),
                                             playMainOnly (space, c.moved, downDb) };
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < reverbOfMoved[ch].size(); ++i)
                {
                    const auto movedAlone = [&] (int s)
                    { return (othersDown[s][ch][i] - k * whole[s][ch][i]) / (1.0f - k); };
                    reverbOfMoved[ch][i] = movedAlone (1) - movedAlone (0);
                }
        }

        // Each output as one channel of samples: the main one and every moved part's, as they would
        // reach a mono main output.
        const auto& wholeWet = whole[1];
        const auto asMain = [&c] (const std::vector<float>& left, const std::vector<float>& right, size_t i)
        { return c.monoMain ? (left[i] + right[i]) * 0.5f : left[i]; };

        ASSERT_EQ (routed.size(), (c.monoMain ? 1u : 2u) + 2 * c.moved.size());
        for (size_t p = 0; p < c.moved.size(); ++p)
            EXPECT_GT (peakOf (routed[routed.size() - 2 * c.moved.size() + 2 * p]), 0.01f) << "part " << c.moved[p];

        const size_t mainChannels = c.monoMain ? 1 : 2;
        float largestDifference = 0.0f;
        for (size_t ch = 0; ch < mainChannels; ++ch)
            for (size_t i = 0; i < wholeWet[0].size(); ++i)
            {
                const auto& wholeLeft = c.monoMain ? wholeWet[0] : wholeWet[ch];
                const auto& wholeRight = c.monoMain ? wholeWet[1] : wholeWet[ch];
                const auto& reverbLeft = c.monoMain ? reverbOfMoved[0] : reverbOfMoved[ch];
                const auto& reverbRight = c.monoMain ? reverbOfMoved[1] : reverbOfMoved[ch];

                float sum = routed[ch][i];
                for (size_t p = 0; p < c.moved.size(); ++p)
                {
                    const auto& partLeft = routed[mainChannels + 2 * p];
                    const auto& partRight = routed[mainChannels + 2 * p + 1];
                    sum += c.monoMain ? asMain (partLeft, partRight, i) : routed[mainChannels + 2 * p + ch][i];
                }
                const float expected = asMain (wholeLeft, wholeRight, i) - asMain (reverbLeft, reverbRight, i);
                largestDifference = std::max (largestDifference, std::abs (sum - expected));
            }

        if (c.moved.empty())
            EXPECT_EQ (largestDifference, 0.0f);
        else
            EXPECT_LT (largestDifference, 1e-5f);
    }
}

} // namespace velmora::testing
