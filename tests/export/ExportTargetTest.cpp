#include "export/ExportTarget.h"

#include <gtest/gtest.h>

namespace velmora
{

TEST (ExportSettings, SinglePartIsSwitchedOnAndEverythingElseOff)
{
    Settings settings;
    settings.on[PartIndex::clap] = false;
    settings.on[PartIndex::hats] = false;
    settings.pattern[PartIndex::clap] = 3;
    settings.swing = 0.4f;

    for (int part = 1; part <= 4; ++part)
    {
        const auto narrowed = exportSettings (settings, part);

        for (int i = 0; i < numParts; ++i)
            EXPECT_EQ (narrowed.on[i], i == part - 1) << "part " << part << ", index " << i;

        EXPECT_EQ (narrowed.pattern[PartIndex::clap], 3);
        EXPECT_EQ (narrowed.swing, 0.4f);
    }
}

TEST (ExportSettings, WholeLoopAndUnknownPartsKeepTheSwitches)
{
    Settings settings;
    settings.on[PartIndex::kick] = false;

    for (const int part : { 0, -1, 5 })
    {
        const auto copy = exportSettings (settings, part);
        EXPECT_FALSE (copy.on[PartIndex::kick]) << part;
        EXPECT_TRUE (copy.on[PartIndex::clap]) << part;
        EXPECT_TRUE (copy.on[PartIndex::stabs]) << part;
    }
}

TEST (ExportBaseName, NamesPartKeyAndRoundedTempo)
{
    struct Case
    {
        int key, part;
        double bpm;
        const char* expected;
    };

    const Case cases[] = {
        { 9, 0, 124.0, "QLM Velmora Loop Am 124 BPM" },  { 9, 1, 124.0, "QLM Velmora Kick 124 BPM" },
        { 9, 2, 124.0, "QLM Velmora Clap 124 BPM" },     { 9, 3, 124.0, "QLM Velmora Hats 124 BPM" },
        { 9, 4, 124.0, "QLM Velmora Stabs Am 124 BPM" }, { 1, 0, 124.0, "QLM Velmora Loop C#m 124 BPM" },
        { 9, 0, 124.5, "QLM Velmora Loop Am 124 BPM" }, // halves go to the even neighbour
        { 9, 0, 125.5, "QLM Velmora Loop Am 126 BPM" },  { 9, 0, 123.6, "QLM Velmora Loop Am 124 BPM" },
        { 11, 4, 80.0, "QLM Velmora Stabs Bm 80 BPM" },
    };

    for (const auto& c : cases)
    {
        Settings settings;
        settings.key = c.key;
        EXPECT_EQ (exportBaseName (settings, c.part, c.bpm), juce::String (c.expected));
    }
}

} // namespace velmora
