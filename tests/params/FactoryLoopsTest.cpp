#include "params/FactoryLoops.h"
#include "Names.h"
#include "engine/LowEnd.h"
#include "export/WavExport.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace velmora
{

TEST (FactoryLoops, SixteenOrMoreWithNamesOfTheirOwnAndTheFirstIsWhereANewInstanceStarts)
{
    const auto& loops = factoryLoops();
    EXPECT_GE (loops.size(), 17u); // the starting loop and sixteen more

    std::set<std::string> names;
    // Names are compared in lower case because the lookup ignores case too: "deep NIGHT" finds
    // loop 1. insert reports false for a name already in the set.
    for (const auto& loop : loops)
        EXPECT_TRUE (names.insert (juce::String (loop.name).toLowerCase().toStdString()).second) << loop.name;

    const ParameterValues defaults;
    const auto first = loops[0].applyTo (defaults);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (first[i], defaults[i]) << parameterTable()[(size_t) i].id;

    EXPECT_EQ (factoryLoopIndex ("deep NIGHT"), 1);
    EXPECT_EQ (factoryLoopIndex ("no such loop"), -1);
}

// Each loop is a loop of its own that plays clean: finite, below the level where the soft clipper starts
// to bend (0.9), and unlike every other.
TEST (FactoryLoops, EachRendersCleanBelowTheClipperAndUnlikeEveryOther)
{
    constexpr double rate = 48000.0;
    std::vector<juce::AudioBuffer<float>> renders;

    ParameterValues calm;
    calm.set (param::lights.slot, 1.0f);

    for (const auto& loop : factoryLoops())
    {
        const auto values = loop.applyTo (calm);
        EXPECT_EQ (values[param::lights.slot], 1.0f) << loop.name << " keeps the lights as they were";

        const auto render = renderLoop (values.settings(), values.mix(), values.tempo(), rate);
        ASSERT_GT (render.getNumSamples(), 0) << loop.name;

        float peak = 0.0f;
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < render.getNumSamples(); ++i)
            {
                // Tracked apart from the peak, since std::max (peak, NaN) returns the old peak and
                // would hide a NaN.
                finite = finite && std::isfinite (render.getSample (c, i));
                peak = std::max (peak, std::abs (render.getSample (c, i)));
            }
        EXPECT_TRUE (finite) << loop.name;
        EXPECT_LT (peak, 0.9f) << loop.name;
        EXPECT_GT (peak, 0.2f) << loop.name;
        std::printf ("%-18s peak %.3f (%.1f dBFS)\n", loop.name, (double) peak, 20.0 * std::log10 ((double) peak));

        // Looking only at earlier renders compares each pair once. One render is added per loop,
        // so renders[other] belongs to factoryLoops()[other].
        for (size_t other = 0; other < renders.size(); ++other)
        {
            const auto& them = renders[other];
            // Unequal lengths already count as different, and the samples are then not read, which
            // would run past the end of the shorter buffer.
            bool same = them.getNumSamples() == render.getNumSamples();
            for (int i = 0; same && i < render.getNumSamples(); ++i)
                same = std::abs (them.getSample (0, i) - render.getSample (0, i)) < 1e-3f;
            EXPECT_FALSE (same) << loop.name << " sounds as " << factoryLoops()[other].name;
        }
        renders.push_back (render);
    }
}

// Each loop's stabs, as their stem carries them, keep no DC and nothing below hearing, and no loop pumps.
TEST (FactoryLoops, StabsKeepNoDcNorInfrasoundAndNoLoopPumps)
{
    constexpr double rate = 48000.0;
    const ParameterValues defaults;

    for (const auto& loop : factoryLoops())
    {
        const auto values = loop.applyTo (defaults);
        EXPECT_EQ (values.mix().pump, 0.0f) << loop.name;

        const auto parts = renderLoopParts (values.settings(), values.mix(), values.tempo(), rate);
        const auto& stabStem = parts.parts[(size_t) stabs];
        ASSERT_GT (stabStem.getNumSamples(), 0) << loop.name;
        for (int c = 0; c < 2; ++c)
        {
            const auto low =
                velmora::testing::lowEndOf (stabStem.getReadPointer (c), (size_t) stabStem.getNumSamples(), rate);
            EXPECT_LT (low.meanDbfs, -80.0) << loop.name;
            EXPECT_LT (low.below20HzDb, -36.0) << loop.name;
        }
    }

    // A loop chosen while the pump is up takes it back to 0, as the loop was made.
    auto pumping = defaults;
    pumping.set (param::pump.slot, 80.0f);
    EXPECT_EQ (factoryLoops()[1].applyTo (pumping)[param::pump.slot], 0.0f);
}

} // namespace velmora
