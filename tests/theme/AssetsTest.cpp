/*
 * Checks the resources embedded through VMAssets against one table of names, file names and font
 * faces. The listing test walks the table by position, while the font test loads each face from
 * memory and compares the family and style it reports. The logo and the lookups that must fail are
 * tested on their own.
 */
#include <gtest/gtest.h>

#include "theme/GuiSession.h"
#include <VMAssets.h>

#include <cstring>

namespace
{
struct Resource
{
    const char* name;
    const char* fileName;
    const char* family; // empty for the logo
    const char* style;
};

// The order of the resource lists is part of the table's contract.
constexpr Resource resources[] = {
    { "qlmlogo_svg", "qlm-logo.svg", "", "" },
    { "InterRegular_ttf", "Inter-Regular.ttf", "Inter", "Regular" },
    { "InterMedium_ttf", "Inter-Medium.ttf", "Inter", "Medium" },
    { "InterSemiBold_ttf", "Inter-SemiBold.ttf", "Inter", "SemiBold" },
    { "SpaceGroteskMedium_ttf", "SpaceGrotesk-Medium.ttf", "Space Grotesk", "Medium" },
    { "SpaceGroteskBold_ttf", "SpaceGrotesk-Bold.ttf", "Space Grotesk", "Bold" },
};
} // namespace

TEST (Assets, ListsNameAndFileOfEveryResourceInOrder)
{
    ASSERT_EQ (VMAssets::namedResourceListSize, 6);

    // The index pairs both lists with the table, so the size check above has to end the test
    // before a longer list could read past the table's six rows.
    for (int i = 0; i < VMAssets::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (resources[i].name);
        EXPECT_STREQ (VMAssets::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (VMAssets::originalFilenames[i], resources[i].fileName);
        EXPECT_STREQ (VMAssets::getNamedResourceOriginalFilename (resources[i].name), resources[i].fileName);
    }
}

TEST (Assets, FontResourcesLoadAsTheNamedFaces)
{
    for (const auto& resource : resources)
    {
        if (*resource.family == 0)
            continue;

        SCOPED_TRACE (resource.name);
        int size = 0;
        const auto* data = VMAssets::getNamedResource (resource.name, size);
        ASSERT_NE (data, nullptr);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        ASSERT_NE (typeface, nullptr);
#if JUCE_WINDOWS
        // JUCE's Windows fonts name a face loaded from memory by its full name, with no style; the
        // window's faces get their family and style back when they are loaded (theme::faces).
        EXPECT_EQ (typeface->getName(), juce::String (resource.family) + " " + resource.style);
        EXPECT_EQ (typeface->getStyle(), "");
#else
        EXPECT_EQ (typeface->getName(), resource.family);
        EXPECT_EQ (typeface->getStyle(), resource.style);
#endif
    }
}

TEST (Assets, LogoIsAnSvgThatFitsTheHeaderBox)
{
    int size = 0;
    const auto* data = VMAssets::getNamedResource ("qlmlogo_svg", size);
    ASSERT_NE (data, nullptr);

    const auto logo = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
    ASSERT_NE (logo, nullptr);

    const auto bounds = logo->getDrawableBounds();
    EXPECT_GT (bounds.getWidth(), 60.0f);
    // The right and bottom edges are tested rather than the height and width alone, so an offset
    // counts too: a drawing 72 wide that starts at x = 5 ends at 77 and fails.
    EXPECT_LE (bounds.getRight(), 76.0f);
    EXPECT_LE (bounds.getBottom(), 30.0f);
}

TEST (Assets, UnknownNamesFindNothing)
{
    // Lookup goes by the exact resource name: a null pointer, a change of case and the original
    // file name must all miss.
    for (const char* name : { static_cast<const char*> (nullptr), "", "nope", "interregular_ttf", "qlm-logo.svg" })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // Starts at something other than 0, so the check below proves that a failed lookup writes
        // the size.
        int size = 123;
        EXPECT_EQ (VMAssets::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);

        if (name != nullptr)
        {
            EXPECT_EQ (VMAssets::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}
