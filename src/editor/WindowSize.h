#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::window
{

// The window is laid out once, at its design size, and shown scaled as a whole: every size keeps
// the design's proportions, so controls added to the layout need nothing to follow along.
constexpr int designWidth = 1120;
constexpr int designHeight = 744;

// As percentages of the design size: the sizes the menu offers, and the range the corner drags in.
// The smallest fits a 1280 x 720 screen with a title bar and a taskbar.
constexpr std::array<int, 5> listedPercents { 75, 100, 125, 150, 200 };
constexpr int smallestPercent = listedPercents.front();
constexpr int largestPercent = listedPercents.back();

// The window's size at `percent` of the design size, clamped to the range.
juce::Rectangle<int> sizeAt (double percent);

// The percentage a window of `width` pixels is shown at.
double percentAt (int width);

// The listed size after (`direction` 1) or before (-1) `percent`; `percent` itself at either end.
double nextListedPercent (double percent, int direction);

// What a stand-alone window needs around its content: a title bar (its own, and perhaps a window
// manager's besides) and a frame.
constexpr int titleAndFrameHeight = 64;
constexpr int frameWidth = 16;

// The largest listed size at which a stand-alone window, title bar and frame included, fits
// `workArea` (a screen without its taskbars); the smallest when none does.
int firstPercentFor (juce::Rectangle<int> workArea);

// `percent`, or less where that would not fit `workArea` as firstPercentFor counts it (never below
// the smallest size).
double fittedPercent (double percent, juce::Rectangle<int> workArea);

} // namespace velmora::window
