#include "params/SeededRandom.h"
#include "params/ParameterTable.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

namespace velmora
{

// Seeds in a row, as a pack draws them: every draw (each part's sound and rhythm, the chords) takes at
// least half of its choices among them, and no two neighbours draw the same loop. Seeding juce::Random
// with the seed itself fails both: its first draws for nearby seeds are all but equal.
TEST (SeededRandom, ConsecutiveSeedsDrawUnrelatedLoops)
{
    for (const juce::int64 first : { 1LL, 1000LL, 4000000000LL })
    {
        std::map<int, std::set<int>> taken; // parameter slot: the choices drawn for it
        std::array<ChoiceDraw, 9> previous {};

        for (auto seed = first; seed < first + 32; ++seed)
        {
            auto random = randomForSeed (seed);
            const auto draws = drawRandomLoop (random);

            auto sameAsPrevious = seed > first;
            for (size_t i = 0; i < draws.size(); ++i)
            {
                taken[draws[i].parameter].insert (draws[i].choice);
                sameAsPrevious = sameAsPrevious && draws[i].choice == previous[i].choice;
            }
            EXPECT_FALSE (sameAsPrevious) << "seeds " << seed - 1 << " and " << seed;
            previous = draws;
        }

        for (const auto& [slot, choices] : taken)
        {
            const auto& row = parameterTable()[(size_t) slot];
            EXPECT_GE (2 * (int) choices.size(), row.choices.size())
                << row.id << " from seed " << first << ": " << choices.size() << " of " << row.choices.size();
        }
    }
}

} // namespace velmora
