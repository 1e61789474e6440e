#include "Fills.h"

#include "Loop.h"

#include <algorithm>
#include <iterator>

namespace velmora
{
namespace
{
    // In the order of the rhythms they end. A kick that thins out leaves room for the roll; one that
    // picks up pushes into the next bar's one. Kick: 'x' full, 'o' softer, anything else a ghost.
    constexpr FillRow kickFills[] = {
        { "Drop the last beat", "x...x...x......." }, // the floor stops for the clap roll
        { "Pickups into the one", "x...x...x.o.x.oo" }, // the pickup doubles up
        { "Shuffle break", "x..ox..ox......o" }, // the skip on every beat, then a gap
        { "Half-time build", "x.......x...x.xx" }, // the half-time kick speeds up to the one
    };

    // A roll that builds: ghost claps grow into full ones. Clap: 'x' full, 'o' softer, others ghosts.
    constexpr FillRow clapFills[] = {
        { "Roll the last beat", "....x.......xoox" },
        { "Ghost roll", "....x..g....xgox" },
        { "Late answer", "............x.ox" },
        { "Sixteenth roll", "....x...gggoxoxx" },
    };

    // The hats open up into the next phrase. Hats: 'g' ghost closed, 'c' closed, 'O' open.
    constexpr FillRow hatFills[] = {
        { "Open eighths on four", "..O...O...O.O.O." },
        { "Opening sixteenths", "gcOcgcOcgcOcOcOO" },
        { "Swing into opens", "..Oc..Oc..OcO.OO" },
        { "Tight to open", "g.c.g.c.gcgcO.O." },
    };

    // The stabs answer on the chord the bar is on. Stabs: '1'..'9', 'a'..'g' a chord 1..16 steps long.
    constexpr FillRow stabFills[] = {
        { "Stutter answer", "..2...2.....1.11" },      { "Chicago push", "2..2..2..2.2.2.2" },
        { "Deep sync stutter", "3...2..3..2.1111" },   { "Sixteenth pump", "1.1.1.1.11111111" },
        { "Long chord answered", "7.......2..2..2." }, { "Answer back", "..2...2...3..2.1" },
    };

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

int numFills (int part)
{
    switch (static_cast<unsigned> (part))
    {
        case PartIndex::kick: return static_cast<int> (std::size (kickFills));
        case PartIndex::clap: return static_cast<int> (std::size (clapFills));
        case PartIndex::hats: return static_cast<int> (std::size (hatFills));
        default: return static_cast<int> (std::size (stabFills));
    }
}

} // namespace velmora
