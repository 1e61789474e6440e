#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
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

// WCAG's relative luminance of a colour, from 0 for black to 1 for white.
inline double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 value)
    {
        const auto v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// WCAG's contrast ratio of two colours: 1 when alike, 21 for black against white.
inline double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a);
    const auto lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

} // namespace velmora::pixels

namespace juce
{
// Lets failed expectations print colours as ARGB hex.
inline void PrintTo (const Colour& c, std::ostream* os) { *os << c.toDisplayString (true); }
} // namespace juce
