#include "Fills.h"

#include "Loop.h"
#include "Names.h"

#include <algorithm>
#include <iterator>

namespace velmora
{
namespace
{
    // clang-format off

    // In the order of the rhythms they end. A kick that thins out leaves room for the roll; one that
    // picks up pushes into the next bar's one. Kick: 'x' full, 'o' softer, anything else a ghost.
    constexpr FillRow kickFills[] = {
        { "Drop the last beat",   "x...x...x......." }, // Four on the floor: stops for the clap roll
        { "Pickups into the one", "x...x...x.o.x.oo" }, // Four + pickup: the pickup doubles up
        { "Shuffle break",        "x..ox..ox......o" }, // Shuffle kick: the skip on every beat, then a gap
        { "Half-time build",      "x.......x...x.xx" }, // Half time: speeds up into the one
    };

    // A roll that builds: ghost claps grow into full ones. Clap: 'x' full, 'o' softer, others ghosts.
    constexpr FillRow clapFills[] = {
        { "Roll the last beat",   "....x.......xoox" }, // 2 & 4: three more on beat 4
        { "Ghost roll",           "....x..g....xgox" }, // 2 & 4 + ghosts: the ghosts lead the roll
        { "Late answer",          "............x.ox" }, // Only 4: answers its own clap
        { "Sixteenth roll",       "....x...gggoxoxx" }, // 2 & 4 + fill: a roll through beats 3 and 4
    };

    // The hats open up into the next phrase. Hats: 'g' ghost closed, 'c' closed, 'O' open.
    constexpr FillRow hatFills[] = {
        { "Open eighths on four", "..O...O...O.O.O." }, // Offbeat open: beat 4 opens on both eighths
        { "Opening sixteenths",   "gcOcgcOcgcOcOcOO" }, // 16ths + open: beat 4 all open
        { "Swing into opens",     "..Oc..Oc..OcO.OO" }, // Swing offbeat: the swing gives way to opens
        { "Tight to open",        "g.c.g.c.gcgcO.O." }, // Tight 8ths: sixteenths, then two opens
    };

    // The stabs answer, on the chord the bar is on. Stabs: '1'..'9', 'a'..'g' a chord 1..16 steps long.
    constexpr FillRow stabFills[] = {
        { "Gap and answer",       "..2...2.....1.1." }, // Offbeats: a gap, then two short answers
        { "Chicago push",         "2..2..2..2.2.2.2" }, // Chicago: the off-beats close up
        { "Deep sync stutter",    "3...2..3..2.1111" }, // Deep sync: sixteenths on beat 4
        { "Sixteenth pump",       "1.1.1.1.11111111" }, // Pumping 8ths: doubles to sixteenths
        { "Long chord answered",  "7.......2..2..2." }, // Long chords: half a bar, then three answers
        { "Answer back",          "..2...2...3..2.1" }, // Call & answer: the answer comes sooner
    };

    // clang-format on

    // A fill for every rhythm, in the order of the rhythms' names.
    static_assert (std::size (kickFills) == names::kickPattern.size());
    static_assert (std::size (clapFills) == names::clapPattern.size());
    static_assert (std::size (hatFills) == names::hatPattern.size());
    static_assert (std::size (stabFills) == names::stabPattern.size());

    template <typename Table>
    const FillRow& rowOf (const Table& table, int rhythm)
    {
        return table[std::clamp (rhythm, 0, static_cast<int> (std::size (table)) - 1)];
    }
} // namespace

const FillRow& fillOf (int part, int rhythm)
{
    switch (static_cast<unsigned> (part))
    {
        case PartIndex::kick: return rowOf (kickFills, rhythm);
        case PartIndex::clap: return rowOf (clapFills, rhythm);
        case PartIndex::hats: return rowOf (hatFills, rhythm);
        default: return rowOf (stabFills, rhythm);
    }
}

} // namespace velmora
