#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{

// A vertical meter of 14 LED segments spanning -48 to +3 dBFS, linear in decibels.
class LedMeter final : public juce::Component
{
public:
    static constexpr int numSegments = 14;

    // Takes a linear peak level; repaints only when the reading moves visibly.
    void setLevel (float linearLevel);

    // The normalised reading on screen, 0 to 1.
    float getShown() const noexcept { return shown; }

    // Whether segment k (1 at the bottom) is lit at a normalised reading n.
    static bool isLit (int segment, float reading) noexcept;
    static juce::Colour segmentColour (int segment);

    void paint (juce::Graphics&) override;

private:
    float shown = 0.0f;
};

} // namespace velmora::ui
