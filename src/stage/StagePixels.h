#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

// Drawing straight into the stage's own opaque ARGB frame, for what the software renderer does
// slowly: it turns an alpha-mask fill into one scan-table edge per pixel (more than the rest of a
// frame together), builds a new scan table for every copy of a shape, and looks every gradient up
// through a freshly built table. Each function draws what the renderer would, up to rounding.

namespace velmora
{

// Blends `colour` over the opaque ARGB image `frame` through the single-channel `mask` placed with
// its top-left corner at (x, y), scaled by `alpha` (0..1). Parts outside the frame are skipped.
void tintThroughMask (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& mask, int x, int y,
                      juce::Colour colour, float alpha);

// Lightens the whole opaque ARGB frame towards white by `flash` (0..1), then darkens every pixel by
// the matching value of the single-channel `shade` mask (255 = black, 0 = unchanged).
void flashAndShade (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& shade, float flash);

// Fills each row of the frame with its colour from `rowColours` (native ARGB words), as many rows as
// both have: the room behind everything else, whose gradients run straight down.
void fillRows (const juce::Image::BitmapData& frame, const std::vector<juce::uint32>& rowColours);

// Lays the premultiplied ARGB image `source` over the frame, top-left corners together, as the
// renderer draws an image at full opacity; its transparent pixels are skipped.
void layOver (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& source);

// One placement of a scan table in the frame: the table's pixel (x, y) lands on frame pixel
// (x - origin.x, y - origin.y).
struct TableCopy
{
    juce::Point<int> origin;
    juce::Colour colour;
};

// Fills a silhouette from its scan table: first once per rim copy, in order, then once more as the
// body over them, in a single pass over the frame. The copies lie almost entirely under the body, so
// inside an opaque body each pixel is written once. Pixels outside the frame are skipped. `coverage`
// is scratch memory kept by the caller, so that drawing allocates only while it grows.
void fillSilhouette (const juce::Image::BitmapData& frame, const juce::EdgeTable& table,
                     std::initializer_list<TableCopy> rims, TableCopy body, std::vector<juce::uint8>& coverage);

// Fills a scan table placed at `origin` (as for TableCopy) with `colour`, its alpha fading linearly
// to nothing between the frame points `from` and `to`. This is what the renderer draws for a
// two-stop gradient into full transparency, whatever the colour of the transparent stop: it
// blends premultiplied colours, and a transparent one is all zeros.
void fillTableFading (const juce::Image::BitmapData& frame, const juce::EdgeTable& table, juce::Point<int> origin,
                      juce::Colour colour, juce::Point<float> from, juce::Point<float> to);

// Fills a rectangle given in frame pixels, with anti-aliased edges.
void fillRectangle (const juce::Image::BitmapData& frame, juce::Rectangle<float> area, juce::Colour colour);

} // namespace velmora
