/*
 * Derives a phrase's length and fill bar from the settings, and maps beats onto its bars.
 */
#include "Phrase.h"

#include <cmath>

namespace velmora
{

Phrase phraseOf (int bars, int fill)
{
    const int ofLoop = loopBars (bars);
    if (fill < 1)
        return { ofLoop, ofLoop, -1 };

    const int ofPhrase = fill == 1 ? 4 : 8;
    return { ofPhrase, ofLoop, ofPhrase - 1 };
}

int Phrase::barAt (double beat) const
{
    // Rounding down puts beat -1 in bar -1, which then wraps to the phrase's last bar.
    const auto bar = static_cast<long long> (std::floor (beat * 0.25)) % bars;
    return static_cast<int> (bar < 0 ? bar + bars : bar);
}

} // namespace velmora
