/*
 * Checks a history of loops that can be stepped through both ways. replaced stores the loop that
 * gives way, while back and forward take the loop now current, keep it for the opposite direction
 * and return the stored one, or nothing at the end. The caller therefore has to pass the right
 * current loop at each step, as the tests do by number.
 */
#include "params/LoopHistory.h"
#include "Names.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    // Loop n: a swing of n percent marks it.
    LoopHistory::Entry loop (int n)
    {
        LoopHistory::Entry entry;
        entry.values.set (param::swing.slot, static_cast<float> (n));
        entry.factoryLoop = n % 3;
        return entry;
    }

    int number (const std::optional<LoopHistory::Entry>& entry)
    {
        // No loop here has a negative number, so -1 can stand for an empty result.
        return entry ? static_cast<int> (entry->values[param::swing.slot]) : -1;
    }
} // namespace

TEST (LoopHistory, StepsBackAndForwardThroughWhatWasReplaced)
{
    LoopHistory history;
    EXPECT_FALSE (history.canGoBack());
    EXPECT_EQ (number (history.back (loop (0))), -1) << "nothing before the first loop";

    // Loop 0 replaced by 1, 1 by 2, 2 by 3.
    for (int n = 0; n < 3; ++n)
        history.replaced (loop (n));

    EXPECT_EQ (number (history.back (loop (3))), 2);
    EXPECT_EQ (number (history.back (loop (2))), 1);
    EXPECT_TRUE (history.canGoForward());
    EXPECT_EQ (number (history.forward (loop (1))), 2);
    EXPECT_EQ (number (history.forward (loop (2))), 3);
    EXPECT_EQ (number (history.forward (loop (3))), -1) << "nothing after the newest";

    const auto first = [&]
    {
        for (int n = 3; n > 0; --n)
            history.back (loop (n));
    };
    first();
    EXPECT_FALSE (history.canGoBack());
    EXPECT_EQ (number (history.back (loop (0))), -1) << "nothing before the oldest";
    // Returns loop 1, and 1 % 3 is 1. It also shows that the failed step back left the forward
    // steps in place.
    EXPECT_EQ (history.forward (loop (0))->factoryLoop, 1) << "an entry keeps the factory loop it came from";
}

TEST (LoopHistory, ANewReplacementAfterGoingBackDropsTheStepsForward)
{
    LoopHistory history;
    history.replaced (loop (0));
    history.replaced (loop (1));
    history.back (loop (2));

    history.replaced (loop (1)); // loop 1 replaced by loop 5
    EXPECT_FALSE (history.canGoForward());
    EXPECT_EQ (number (history.back (loop (5))), 1);
    EXPECT_EQ (number (history.back (loop (1))), 0);
}

TEST (LoopHistory, KeepsTheLast32Loops)
{
    LoopHistory history;
    for (int n = 0; n < 40; ++n)
        history.replaced (loop (n));

    int steps = 0;
    int reached = 40;
    // Loops 0 to 39 were replaced and 40 is current. With 32 kept, the steps back give 39 down to
    // 8, and the next returns an empty optional, which ends the loop.
    while (const auto previous = history.back (loop (reached)))
    {
        reached = number (previous);
        ++steps;
    }

    EXPECT_EQ (steps, 32);
    EXPECT_EQ (reached, 8);
}

} // namespace velmora
