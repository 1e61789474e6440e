/*
 * Checks how line metrics are read from a font file and used to make text come out alike whichever
 * font engine measured the face. readLineMetrics takes the line and the Windows box from the
 * file's bytes, lineHeightScale turns them and an engine's ascent share into a factor, and
 * onFileLineHeight returns a face that applies it. The tests take these steps in turn, and the
 * last one measures the theme's own fonts.
 */
#include <gtest/gtest.h>

#include "theme/GuiSession.h"
#include "theme/LineHeight.h"
#include "theme/Theme.h"

#include <VMAssets.h>

using namespace velmora;
using theme::LineMetrics;

namespace
{
// A face whose font engine reports only the given ascent share.
struct AscentOnly : juce::Typeface
{
    explicit AscentOnly (float share) : juce::Typeface ("Test", "Regular"), ascent (share) {}

    float getAscent() const override { return ascent; }
    // Both are shares of the font height that add up to 1, so the one number given fixes the whole
    // face.
    float getDescent() const override { return 1.0f - ascent; }
    float getHeightToPointsFactor() const override { return 1.0f; }
    float getStringWidth (const juce::String&) override { return 0.0f; }
    void getGlyphPositions (const juce::String&, juce::Array<int>&, juce::Array<float>&) override {}
    bool getOutlineForGlyph (int, juce::Path&) override { return false; }

    float ascent;
};

// Ascent and descent of the line, then of the Windows box, in font units: the line is 1984 + 494 =
// 2478 high, the box 2269 + 660 = 2929.
constexpr LineMetrics interMetrics { 1984.0f, 494.0f, 2269.0f, 660.0f };
} // namespace

TEST (LineHeight, ReadsTheLineAndTheWindowsBoxOfEachEmbeddedFace)
{
    const struct
    {
        const char* resource;
        LineMetrics expected;
    } cases[] = {
        { "InterRegular_ttf", interMetrics },
        { "InterSemiBold_ttf", interMetrics },
        { "SpaceGroteskMedium_ttf", { 984.0f, 292.0f, 1150.0f, 292.0f } },
        { "SpaceGroteskBold_ttf", { 984.0f, 292.0f, 1150.0f, 292.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        int size = 0;
        const auto* data = VMAssets::getNamedResource (c.resource, size);
        const auto metrics = theme::readLineMetrics (data, (size_t) size);
        ASSERT_TRUE (metrics.has_value());
        EXPECT_EQ (metrics->ascent, c.expected.ascent);
        EXPECT_EQ (metrics->descent, c.expected.descent);
        EXPECT_EQ (metrics->winAscent, c.expected.winAscent);
        EXPECT_EQ (metrics->winDescent, c.expected.winDescent);
    }
}

TEST (LineHeight, DataWithoutBothTablesGivesNothing)
{
    int size = 0;
    const auto* inter = VMAssets::getNamedResource ("InterRegular_ttf", size);
    // Overwrites the size of the Inter data, so `size` is the logo's from here on and the Inter
    // cases below give their own lengths.
    const auto* logo = VMAssets::getNamedResource ("qlmlogo_svg", size);
    // Copies a 12-byte header and 20 directory entries of 16 bytes, 332 bytes in all, so the
    // embedded font stays untouched. Byte 8 of an entry is the high byte of its big-endian offset,
    // so 0x7f points about two billion bytes in.
    juce::MemoryBlock pointingOutside (inter, 12 + 16 * 20);
    // Every table's offset past the end of the data.
    for (size_t entry = 12; entry < pointingOutside.getSize(); entry += 16)
        pointingOutside[entry + 8] = (char) 0x7f;

    // The short lengths end at different places: 12 bytes hold the header without an entry, and
    // 100 cut the sixth entry in half, as (100 - 12) / 16 = 5.5.
    const struct
    {
        const char* name;
        const void* data;
        size_t size;
    } cases[] = {
        { "nothing", nullptr, 0 },
        { "the directory alone", inter, 12 },
        { "a directory cut short", inter, 100 },
        { "tables outside the data", pointingOutside.getData(), pointingOutside.getSize() },
        { "an SVG", logo, (size_t) size },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (theme::readLineMetrics (c.data, c.size).has_value()) << c.name;
}

TEST (LineHeight, GlyphsGrowOnlyWhereTheEngineMeasuredTheWindowsBox)
{
    // The ascent share tells which height the engine used: 1984 / 2478 is about 0.801, 2269 / 2929
    // about 0.775. In the second case the glyphs were fitted to the taller box and have to grow by
    // 2929 / 2478, about 1.18.
    const struct
    {
        const char* engine;
        float ascentShare;
        float scale;
    } cases[] = {
        { "FreeType: the hhea line", 1984.0f / 2478.0f, 1.0f },
        { "GDI: the usWin box", 2269.0f / 2929.0f, 2929.0f / 2478.0f },
    };

    for (const auto& c : cases)
    {
        // Typeface is reference counted, so this one on the stack may only be passed by reference;
        // a Typeface::Ptr to it would delete it on release.
        const AscentOnly face (c.ascentShare);
        EXPECT_FLOAT_EQ (theme::lineHeightScale (face, interMetrics), c.scale) << c.engine;
    }
}

// The wrapper's arithmetic, on this system's own engine: metrics made up so that the engine seems
// to have measured the box, and the line is 80 % of it, with three quarters above the baseline.
TEST (LineHeight, AGrownFaceScalesGlyphsWidthsAndPointsAlike)
{
    const auto inner =
        juce::Typeface::createSystemTypefaceFor (VMAssets::InterRegular_ttf, (size_t) VMAssets::InterRegular_ttfSize);
    // The box repeats the engine's own shares and so adds up to 1000, against a line of 600 + 200
    // = 800. That gives a scale of 1.25, an ascent of 600 / 800 = 0.75 and a descent of 0.25.
    const LineMetrics metrics { 600.0f, 200.0f, 1000.0f * inner->getAscent(), 1000.0f * inner->getDescent() };

    const auto grown = theme::onFileLineHeight (inner, metrics, "Inter", "Regular");
    ASSERT_NE (grown.get(), inner.get());
    EXPECT_EQ (grown->getName(), "Inter");
    EXPECT_EQ (grown->getStyle(), "Regular");
    EXPECT_FLOAT_EQ (grown->getAscent(), 0.75f);
    EXPECT_FLOAT_EQ (grown->getDescent(), 0.25f);

    const auto scale = 1000.0f / 800.0f;
    EXPECT_FLOAT_EQ (grown->getStringWidth ("Velmora"), inner->getStringWidth ("Velmora") * scale);
    EXPECT_FLOAT_EQ (grown->getHeightToPointsFactor(), inner->getHeightToPointsFactor() * scale);

    juce::Array<int> glyphs, innerGlyphs;
    juce::Array<float> offsets, innerOffsets;
    grown->getGlyphPositions ("AV W", glyphs, offsets);
    inner->getGlyphPositions ("AV W", innerGlyphs, innerOffsets);
    ASSERT_EQ (glyphs, innerGlyphs);
    for (int i = 0; i < offsets.size(); ++i)
        EXPECT_FLOAT_EQ (offsets[i], innerOffsets[i] * scale);

    juce::Path outline, innerOutline;
    ASSERT_TRUE (grown->getOutlineForGlyph (glyphs[0], outline));
    ASSERT_TRUE (inner->getOutlineForGlyph (glyphs[0], innerOutline));
    EXPECT_FLOAT_EQ (outline.getBounds().getWidth(), innerOutline.getBounds().getWidth() * scale);
    // The baseline lies at y = 0, so the top edge scales by the same factor only if the glyph
    // grows from the baseline.
    EXPECT_FLOAT_EQ (outline.getBounds().getY(), innerOutline.getBounds().getY() * scale);
}

// A file whose hhea gives no line (none of ours) leaves the engine's measure as it was.
TEST (LineHeight, WithoutALineTheFaceIsOnlyRenamed)
{
    const auto inner =
        juce::Typeface::createSystemTypefaceFor (VMAssets::InterRegular_ttf, (size_t) VMAssets::InterRegular_ttfSize);
    const auto renamed = theme::onFileLineHeight (inner, { 0.0f, 0.0f, 2269.0f, 660.0f }, "Renamed", "Face");

    EXPECT_EQ (renamed->getName(), "Renamed");
    EXPECT_EQ (renamed->getStyle(), "Face");
    EXPECT_EQ (renamed->getAscent(), inner->getAscent());
    EXPECT_EQ (renamed->getStringWidth ("Velmora"), inner->getStringWidth ("Velmora"));
}

// Whichever engine drew them, the window's fonts set text as the Linux build does: the baseline
// and the widths below were measured there with FreeType.
TEST (LineHeight, TheWindowsFontsSetTextAsOnLinux)
{
    // At height 100 the ascents are the files' own shares: 1984 / 2478 gives 80.06 and 984 / (984
    // + 292) gives 77.12. Widths may differ by 0.5 %, about 4 pixels here.
    const struct
    {
        const char* function;
        juce::Font font;
        float ascent;
        float width;
    } cases[] = {
        { "body", theme::body (100.0f), 80.06f, 846.93f },
        { "uiBold", theme::uiBold (100.0f), 80.06f, 853.79f },
        { "display bold", theme::display (100.0f, true), 77.12f, 786.60f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.function);
        EXPECT_NEAR (c.font.getAscent(), c.ascent, 0.01f);
        EXPECT_NEAR (c.font.getStringWidthFloat ("Deep House 124 BPM"), c.width, c.width * 0.005f);
    }
}
