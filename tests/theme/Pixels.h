#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace velmora::pixels
{

inline juce::Image canvas (int width, int height) { return { juce::Image::ARGB, width, height, true }; }

// The pixel under a point given in floating-point coordinates.
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (static_cast<int> (std::floor (p.x)), static_cast<int> (std::floor (p.y)));
}

// Clockwise from 12 o'clock, as the knob's angles are.
inline juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

inline bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto within = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return within (actual.getRed(), expected.getRed()) && within (actual.getGreen(), expected.getGreen())
           && within (actual.getBlue(), expected.getBlue()) && within (actual.getAlpha(), expected.getAlpha());
}

} // namespace velmora::pixels

namespace juce
{
// Lets failed expectations print colours as ARGB hex.
inline void PrintTo (const Colour& c, std::ostream* os) { *os << c.toDisplayString (true); }
} // namespace juce
