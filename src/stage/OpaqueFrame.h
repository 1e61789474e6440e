#pragma once

#include <juce_graphics/juce_graphics.h>

// Putting the stage's opaque ARGB frame on the screen by copying its pixels instead of blending them.

namespace velmora
{

// A view of an opaque ARGB image as RGB, sharing its pixels. Drawn somewhere else, it is copied
// pixel by pixel instead of blended, which is several times faster for a full-view image.
juce::Image opaqueView (const juce::Image& argb);

// Draws the opaque ARGB `frame` onto `g` with the transform `toUser`, as
// g.drawImageTransformed (opaqueView (frame), toUser) does, when that comes down to copying rows:
// JUCE's software renderer drawing at full opacity on an RGB or ARGB image, clipped to rectangles,
// with `toUser` and the context's transform together a move by whole pixels. The renderer itself
// would copy such an image a pixel at a time through a scan table. Returns false, having drawn
// nothing, when it cannot copy.
bool copyOnto (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& toUser);

} // namespace velmora
