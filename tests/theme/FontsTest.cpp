/*
 * Checks that the theme's font functions give the intended face, height and letter spacing, and
 * that they draw on one shared set of typefaces, which also supplies the look-and-feel's default.
 * Text widths are tested mainly by how they relate to each other.
 */
#include <gtest/gtest.h>

#include "theme/GuiSession.h"
#include "theme/LookAndFeel.h"
#include "theme/Theme.h"

using namespace velmora;

namespace
{
struct FontCase
{
    const char* function;
    juce::Font font;
    const char* family;
    const char* style;
    float height;
    float kerning;
};
} // namespace

TEST (Fonts, EachFunctionUsesItsFaceHeightAndKerning)
{
    // Built inside the test, once GuiSession has started JUCE; a table at namespace scope would
    // make its fonts before main. Kerning is a share of the height, so the caption at 9.5 adds
    // 0.95 pixels per character.
    const FontCase cases[] = {
        { "body", theme::body (13.5f), "Inter", "Regular", 13.5f, 0.0f },
        { "body bold", theme::body (12.0f, true), "Inter", "Medium", 12.0f, 0.0f },
        { "uiBold", theme::uiBold (12.5f), "Inter", "SemiBold", 12.5f, 0.0f },
        { "display", theme::display (13.0f), "Space Grotesk", "Medium", 13.0f, 0.0f },
        { "display bold", theme::display (24.0f, true), "Space Grotesk", "Bold", 24.0f, 0.0f },
        { "caption", theme::caption (9.5f), "Inter", "SemiBold", 9.5f, 0.1f },
        { "lcdFont", theme::lcdFont (20.0f), "Space Grotesk", "Medium", 20.0f, 0.04f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.function);
        const auto face = c.font.getTypefacePtr();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
    }
}

TEST (Fonts, ShareTheOneSetOfTypefaces)
{
    const auto& faces = theme::faces();
    EXPECT_EQ (&faces, &theme::faces());
    // Typefaces are compared by pointer, so a second load of the same font would look alike and
    // still fail.
    EXPECT_EQ (theme::body (10.0f).getTypefacePtr(), faces.interRegular);
    EXPECT_EQ (theme::caption (10.0f).getTypefacePtr(), faces.interSemiBold);
    EXPECT_EQ (theme::display (30.0f, true).getTypefacePtr(), faces.groteskBold);
}

TEST (Fonts, LookAndFeelMakesInterRegularTheDefault)
{
    theme::LookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (14.0f)), theme::faces().interRegular);
}

TEST (Fonts, StringWidthGrowsWithTextAndCountsSpaces)
{
    const auto font = theme::body (12.5f);
    EXPECT_FLOAT_EQ (theme::stringWidth (font, {}), 0.0f);

    const auto word = theme::stringWidth (font, "Tempo");
    EXPECT_GT (word, 20.0f);
    EXPECT_GT (theme::stringWidth (font, "Tempo "), word);
    // Twice the height (25 against 12.5) should give twice the width, with half a pixel left for
    // rounding.
    EXPECT_NEAR (theme::stringWidth (theme::body (25.0f), "Tempo"), 2.0f * word, 0.5f);
}
