#pragma once

#include "Loop.h"

namespace velmora
{

// A loop grown into a phrase: the loop repeats up to the phrase's length and the phrase's last bar is
// a fill. Without a fill the phrase is the loop itself.
struct Phrase
{
    int bars = 4; // the phrase's length: the loop's bars, or 4 or 8 with a fill
    int loopBars = 4; // the loop's own length: 1, 2 or 4
    int fillBar = -1; // the bar (from 0) that plays the fill, or -1 for none

    int steps() const { return 16 * bars; }
    double beats() const { return 4.0 * bars; }
    bool isFill (int bar) const { return bar == fillBar; }

    // The bar of the loop that a bar of the phrase repeats, and so the chord it is on.
    int loopBarOf (int bar) const { return bar % loopBars; }

    // The bar of the phrase (from 0) at a beat, counting the phrase as repeating in both directions.
    int barAt (double beat) const;
};

// The phrase of a loop of `bars` (as Settings counts them) with a fill setting in the Fill parameter's
// order: below 1 is off, 1 every 4 bars, above it every 8.
Phrase phraseOf (int bars, int fill);

inline Phrase phraseOf (const Settings& settings) { return phraseOf (settings.bars, settings.fill); }

} // namespace velmora
