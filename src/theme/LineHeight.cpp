/*
 * Reads the line metrics out of raw font data and wraps a typeface so that its height stands for
 * the hhea line, whichever measure the font engine took. readLineMetrics() looks up two tables
 * through a bounds-checked directory search, lineHeightScale() infers from the face's reported
 * ascent which measure was used, and onFileLineHeight() returns either the face itself or a
 * ScaledFace that applies the factor to outlines and widths alike.
 */
#include "theme/LineHeight.h"

#include <cmath>

namespace velmora::theme
{

namespace
{
    // Font files store numbers with the high byte first. The readers don't check their range, so a
    // caller has to prove it with has() beforehand.
    struct BigEndian
    {
        const juce::uint8* bytes;
        size_t size;

        // Subtracting instead of adding offset and length avoids an overflow: with size 100,
        // offset 90 and length 20, the test is 20 <= 10, which fails.
        bool has (size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
        juce::uint16 u16 (size_t offset) const { return (juce::uint16) ((bytes[offset] << 8) | bytes[offset + 1]); }
        juce::uint32 u32 (size_t offset) const { return ((juce::uint32) u16 (offset) << 16) | u16 (offset + 2); }
        // The cast to a signed 16-bit value restores the sign: 0xff00 reads as 65280 and becomes
        // -256.
        float s16 (size_t offset) const { return (float) (juce::int16) u16 (offset); }
    };

    // The offset of a table whose first `length` bytes lie inside the data, from the table directory.
    std::optional<size_t> findTable (const BigEndian& file, const char* tag, size_t length)
    {
        if (! file.has (0, 12))
            return {};

        const auto tables = file.u16 (4);
        const auto wanted = juce::ByteOrder::bigEndianInt (tag);

        // Stops at the end of the directory or of the data, whichever comes first. An entry with
        // the right tag whose table doesn't fit in the data is passed over.
        for (size_t entry = 12; entry < 12 + 16 * (size_t) tables && file.has (entry, 16); entry += 16)
            if (file.u32 (entry) == wanted && file.has (file.u32 (entry + 8), length))
                return file.u32 (entry + 8);

        return {};
    }

    // A face with another name whose glyphs are the inner face's, grown by `scale`, and whose
    // height is split into ascent and descent as the hhea line splits it.
    class ScaledFace : public juce::Typeface
    {
    public:
        ScaledFace (juce::Typeface::Ptr innerFace, const juce::String& familyName, const juce::String& styleName,
                    float glyphScale, float ascentShare)
            : juce::Typeface (familyName, styleName),
              inner (std::move (innerFace)),
              scale (glyphScale),
              ascent (ascentShare)
        {
        }

        float getAscent() const override { return ascent; }
        float getDescent() const override { return 1.0f - ascent; }
        // The glyphs are larger at the same height, so the point size per unit of height grows by
        // the same factor.
        float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor() * scale; }
        float getStringWidth (const juce::String& text) override { return inner->getStringWidth (text) * scale; }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                juce::Array<float>& xOffsets) override
        {
            // Positions must grow with the outlines, or the larger glyphs would run into each
            // other.
            inner->getGlyphPositions (text, glyphs, xOffsets);
            for (auto& x : xOffsets)
                x *= scale;
        }

        bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
        {
            if (! inner->getOutlineForGlyph (glyphNumber, path))
                return false;
            path.applyTransform (juce::AffineTransform::scale (scale));
            return true;
        }

        bool isHinted() const override { return inner->isHinted(); }

    private:
        const juce::Typeface::Ptr inner;
        const float scale, ascent;
    };
} // namespace

std::optional<LineMetrics> readLineMetrics (const void* data, size_t size)
{
    // Null data counts as zero bytes, so both searches fail and the result is empty.
    const BigEndian file { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0 };
    // The lengths cover exactly the fields read below: bytes 4 to 7 here, 74 to 77 in the other
    // table.
    const auto hhea = findTable (file, "hhea", 8);
    const auto os2 = findTable (file, "OS/2", 78);
    if (! hhea || ! os2)
        return {};

    return LineMetrics { file.s16 (*hhea + 4), -file.s16 (*hhea + 6), (float) file.u16 (*os2 + 74),
                         (float) file.u16 (*os2 + 76) };
}

float lineHeightScale (const juce::Typeface& face, const LineMetrics& metrics)
{
    const auto line = metrics.ascent + metrics.descent;
    const auto box = metrics.winAscent + metrics.winDescent;
    if (line <= 0.0f || box <= 0.0f)
        return 1.0f;

    // The engine's ascent, as a share of its height, tells which of the two it measured.
    const auto measuredByBox = std::abs (face.getAscent() - metrics.winAscent / box);
    const auto measuredByLine = std::abs (face.getAscent() - metrics.ascent / line);
    // With an hhea line of 900 + 300 the ascent share is 0.75, with a box of 1200 + 300 it is 0.8.
    // A face that reports 0.8 was measured by the box and gets 1500 / 1200 = 1.25. A tie gives 1.
    return measuredByBox < measuredByLine ? box / line : 1.0f;
}

juce::Typeface::Ptr onFileLineHeight (juce::Typeface::Ptr face, const LineMetrics& metrics, const juce::String& family,
                                      const juce::String& style)
{
    if (face == nullptr)
        return face;

    const auto scale = lineHeightScale (*face, metrics);
    // A face that needs no scaling is still wrapped when its names differ, since the wrapper also
    // carries the family and style.
    if (scale == 1.0f && face->getName() == family && face->getStyle() == style)
        return face;

    const auto line = metrics.ascent + metrics.descent;
    // Without a positive line there is nothing to divide by, and the engine's own ascent is kept.
    return new ScaledFace (face, family, style, scale, line > 0.0f ? metrics.ascent / line : face->getAscent());
}

} // namespace velmora::theme
