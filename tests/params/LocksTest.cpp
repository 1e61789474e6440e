/*
 * Checks that locks hold chosen items of a loop still while randomLoop redraws the rest, and that
 * a set of locks survives being written and read. The random tests run randomLoop from the same
 * start values and compare the results parameter by parameter. The last test takes locks through
 * text, bits and an XML state and back.
 */
#include "params/Locks.h"
#include "Names.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{
    // A start far from the defaults, so that a draw that changes nothing is rare.
    ParameterValues start()
    {
        ParameterValues values;
        for (int p = 0; p < numParts; ++p)
        {
            values.set (param::sound[p].slot, 2.0f);
            values.set (param::pattern[p].slot, 3.0f);
        }
        values.set (param::chords.slot, 5.0f);
        values.set (param::key.slot, 7.0f);
        return values;
    }
} // namespace

TEST (Locks, ALockedItemKeepsItsValuesAndTheRestIsWhatTheSeedGivesWithoutLocks)
{
    const struct
    {
        Lockable item;
        std::vector<int> kept; // the parameters it keeps
    } cases[] = {
        { Lockable::kick, { param::sound[0].slot, param::pattern[0].slot } },
        { Lockable::clap, { param::sound[1].slot, param::pattern[1].slot } },
        { Lockable::hats, { param::sound[2].slot, param::pattern[2].slot } },
        { Lockable::stabs, { param::sound[3].slot, param::pattern[3].slot } },
        { Lockable::chords, { param::chords.slot } },
        { Lockable::key, { param::key.slot } },
    };

    for (const auto& c : cases)
    {
        Locks locks;
        locks.set (c.item, true);

        for (const auto seed : { 1, 7, 2024, 90210 })
        {
            // Two generators with the same seed, one for each run, so that the locks are the only
            // difference between the two results.
            juce::Random unlockedDraws (seed), lockedDraws (seed);
            const auto free = randomLoop (start(), unlockedDraws, {});
            const auto kept = randomLoop (start(), lockedDraws, locks);
            // The next numbers agree only if both runs used up equally many draws, so a locked
            // item must still consume its own. Were its draw skipped, the items after it would get
            // other values than they do without the lock.
            EXPECT_EQ (unlockedDraws.nextInt(), lockedDraws.nextInt()) << "the same draws, locked or not";

            for (int i = 0; i < numParameters; ++i)
            {
                const auto isKept = std::find (c.kept.begin(), c.kept.end(), i) != c.kept.end();
                EXPECT_EQ (kept[i], isKept ? start()[i] : free[i])
                    << lockableName (c.item) << ", seed " << seed << ", " << parameterTable()[(size_t) i].id;
            }
        }
    }
}

TEST (Locks, EverythingLockedLeavesTheLoopAsItWas)
{
    Locks all;
    for (int i = 0; i < numLockables; ++i)
        all.set (static_cast<Lockable> (i), true);

    juce::Random random (5);
    const auto after = randomLoop (start(), random, all);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (after[i], start()[i]) << parameterTable()[(size_t) i].id;
}

TEST (Locks, ReadAsTheyAreWrittenAndSkipWhatTheyDoNotKnow)
{
    const struct
    {
        const char* text;
        const char* read; // how it is written again
    } cases[] = {
        { "", "" },
        { "kick", "kick" },
        { "key chords STABS", "stabs chords key" },
        { "kick clap hats stabs chords key", "kick clap hats stabs chords key" },
        { "  hats   hats ", "hats" },
        { "bass kick tempo", "kick" }, // a newer version's items are skipped
    };

    for (const auto& c : cases)
    {
        // Reading ignores case, order, repeats and extra spaces, while writing uses one fixed
        // order, so "key chords STABS" comes back as "stabs chords key".
        const auto locks = Locks::fromText (c.text);
        EXPECT_EQ (locks.toText(), c.read) << c.text;
        EXPECT_EQ (Locks::fromText (locks.toText()), locks) << c.text;
        EXPECT_EQ (Locks::fromBits (locks.toBits()), locks) << c.text;
    }

    // Only a song that locks something says so.
    juce::XmlElement state ("QLMVelmora");
    Locks {}.saveTo (state);
    EXPECT_FALSE (state.hasAttribute ("locks"));
    // A missing attribute reads as no locks, so the empty set survives the round trip although
    // nothing was written.
    EXPECT_FALSE (Locks::fromState (state).any());

    Locks some;
    some.set (Lockable::chords, true);
    some.saveTo (state);
    EXPECT_EQ (Locks::fromState (state), some);
}

} // namespace velmora
