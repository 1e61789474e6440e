#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmora::theme
{

// The vertical metrics a font file gives, in font units: the line its horizontal header (hhea)
// sets, and the clipping box Windows' GDI measures the face by (OS/2 usWinAscent, usWinDescent).
struct LineMetrics
{
    float ascent = 0.0f, descent = 0.0f; // hhea; descent positive, below the baseline
    float winAscent = 0.0f, winDescent = 0.0f;
};

// Reads the metrics from TrueType or OpenType data; empty when the data lacks either table.
std::optional<LineMetrics> readLineMetrics (const void* data, size_t size);

// JUCE sizes a font by the height its typeface reports, which the system's font engine measures.
// FreeType measures the hhea line; GDI, which JUCE uses on Windows for fonts loaded from memory,
// measures the usWin box, 18 % taller for Inter, so the same font height drew its glyphs 15 %
// smaller there. This returns the factor by which the engine's glyphs must grow so that a font's
// height is the hhea line again: 1 where the engine already measures that line.
float lineHeightScale (const juce::Typeface& face, const LineMetrics& metrics);

// The face as the window uses it: by its family and style names, and measured by the hhea line.
// The face itself where nothing needs changing.
juce::Typeface::Ptr onFileLineHeight (juce::Typeface::Ptr face, const LineMetrics& metrics, const juce::String& family,
                                      const juce::String& style);

} // namespace velmora::theme
