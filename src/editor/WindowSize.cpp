/*
 * Converts between percentages of the design size and pixel sizes, and picks percentages that suit
 * a screen. The functions keep no state; both fitting functions reserve the same margin for the
 * title bar and frame.
 */
#include "editor/WindowSize.h"

namespace velmora::window
{

juce::Rectangle<int> sizeAt (double percent)
{
    const auto scale = juce::jlimit<double> (smallestPercent, largestPercent, percent) / 100.0;
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

// Not clamped, unlike sizeAt(): a width outside the range gives a percentage outside it.
double percentAt (int width) { return 100.0 * width / designWidth; }

double nextListedPercent (double percent, int direction)
{
    // Sizes within half a percent count as the same, as a dragged size seldom lands on a listed one.
    if (direction > 0)
    {
        // Going up from 99.8 skips 100, which is not above 100.3, and returns 125.
        for (const auto listed : listedPercents)
            if (listed > percent + 0.5)
                return listed;
    }
    else
    {
        for (auto it = listedPercents.rbegin(); it != listedPercents.rend(); ++it)
            if (*it < percent - 0.5)
                return *it;
    }
    return percent;
}

int firstPercentFor (juce::Rectangle<int> workArea)
{
    // The list ascends, so walking it backwards makes the first size that fits the largest.
    for (auto it = listedPercents.rbegin(); it != listedPercents.rend(); ++it)
    {
        const auto size = sizeAt (*it);
        if (size.getWidth() + frameWidth <= workArea.getWidth()
            && size.getHeight() + titleAndFrameHeight <= workArea.getHeight())
            return *it;
    }
    return smallestPercent;
}

double fittedPercent (double percent, juce::Rectangle<int> workArea)
{
    const auto across = 100.0 * (workArea.getWidth() - frameWidth) / designWidth;
    const auto down = 100.0 * (workArea.getHeight() - titleAndFrameHeight) / designHeight;
    // The tighter direction decides: 150 % on a 1920 x 1040 area allows 170 across but about 131.2
    // down, so 131.2 is returned.
    return juce::jmax<double> (smallestPercent, juce::jmin (percent, across, down));
}

} // namespace velmora::window
