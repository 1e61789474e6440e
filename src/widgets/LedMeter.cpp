/*
 * Turns a linear peak into a position on a decibel scale and paints it as a stack of segments. The
 * stored reading changes only together with a repaint request, so it matches what painting will
 * show.
 */
#include "widgets/LedMeter.h"

#include "theme/Theme.h"

#include <cmath>

namespace velmora::ui
{

namespace
{
    constexpr float floorDb = -48.0f;
    constexpr float spanDb = 51.0f;
    constexpr float repaintThreshold = 0.004f; // about 0.2 dB: a steady level costs no drawing
    constexpr int lastGreen = 10;
    constexpr int lastAmber = 13;

    // Full scale (1.0) is 0 dB and reads 48 / 51, about 0.94. Zero, negative and NaN levels skip
    // the logarithm and read 0.
    float reading (float linearLevel)
    {
        const auto aboveFloor =
            linearLevel > 0.0f ? juce::jmax (20.0f * std::log10 (linearLevel), -60.0f) - floorDb : -12.0f;
        return juce::jlimit (0.0f, 1.0f, aboveFloor / spanDb);
    }
} // namespace

void LedMeter::setLevel (float linearLevel)
{
    const auto n = reading (linearLevel);

    // Compared with the reading on show, not the last level received, so a slow drift adds up
    // until it is drawn.
    if (std::abs (n - shown) > repaintThreshold)
    {
        shown = n;
        repaint();
    }
}

// At 0 dB segment 13 is lit (threshold 0.893) but 14 is not (0.964, about +1.2 dB). At 0 even
// segment 1 stays dark.
bool LedMeter::isLit (int segment, float n) noexcept
{
    // A segment lights from the middle of its band.
    return n >= static_cast<float> (segment) / numSegments - 1.0f / (2 * numSegments);
}

juce::Colour LedMeter::segmentColour (int segment)
{
    if (segment <= lastGreen)
        return theme::colour::wave;

    return segment <= lastAmber ? theme::colour::amber : theme::colour::clip;
}

void LedMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    theme::drawLcd (g, bounds, 3.0f);

    const auto innerWidth = juce::jmax (bounds.getWidth() - 6.0f, 0.0f);
    const auto innerHeight = juce::jmax (bounds.getHeight() - 6.0f, 0.0f);
    const auto cell = innerHeight / numSegments;
    const auto bottom = bounds.getY() + 3.0f + innerHeight;

    for (int k = 1; k <= numSegments; ++k)
    {
        const auto colour = segmentColour (k);
        g.setColour (isLit (k, shown) ? colour : colour.withAlpha (0.12f));
        g.fillRoundedRectangle (bounds.getX() + 3.0f, bottom - static_cast<float> (k) * cell + 1.0f, innerWidth,
                                cell - 2.0f, 1.0f);
    }
}

} // namespace velmora::ui
