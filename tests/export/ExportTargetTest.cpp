/*
 * Checks how an export target narrows the loop's settings and how the file gets its name.
 * Narrowing works on a copy and touches just the part switches, so patterns and swing come through
 * unchanged. The name is put together from the part, the key where the part has pitch, and the
 * tempo rounded to a whole number.
 */
#include "export/ExportTarget.h"

#include <gtest/gtest.h>

#include <iterator>

namespace velmora
{

TEST (ExportSettings, SinglePartIsSwitchedOnAndEverythingElseOff)
{
    Settings settings;
    // Clap and hats start switched off, so exporting either alone has to turn it on. The pattern
    // and swing are set to show that they carry over.
    settings.on[PartIndex::clap] = false;
    settings.on[PartIndex::hats] = false;
    settings.pattern[PartIndex::clap] = 3;
    settings.swing = 0.4f;

    for (int part = 1; part <= 4; ++part)
    {
        // Parts count from 1 here and indices from 0, so part 2 asks for index 1.
        const auto narrowed = exportSettings (settings, ExportTarget::only (static_cast<PartIndex> (part - 1)));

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

    // The two odd targets lie just outside the valid indices, 0 to numParts - 1.
    const ExportTarget targets[] = { ExportTarget::wholeLoop(), ExportTarget::only (static_cast<PartIndex> (-1)),
                                     ExportTarget::only (static_cast<PartIndex> (numParts)) };

    for (size_t k = 0; k < std::size (targets); ++k)
    {
        const auto copy = exportSettings (settings, targets[k]);
        EXPECT_FALSE (copy.on[PartIndex::kick]) << k;
        EXPECT_TRUE (copy.on[PartIndex::clap]) << k;
        EXPECT_TRUE (copy.on[PartIndex::stabs]) << k;
    }
}

TEST (ExportBaseName, NamesPartKeyAndRoundedTempo)
{
    struct Case
    {
        // Semitones above C: 1 is C#, 9 is A and 11 is B.
        int key;
        ExportTarget target;
        double bpm;
        const char* expected;
    };

    const auto loop = ExportTarget::wholeLoop();
    const auto only = [] (PartIndex part) { return ExportTarget::only (part); };

    const Case cases[] = {
        { 9, loop, 124.0, "QLM Velmora Loop Am 124 BPM" },
        { 9, only (PartIndex::kick), 124.0, "QLM Velmora Kick 124 BPM" },
        { 9, only (PartIndex::clap), 124.0, "QLM Velmora Clap 124 BPM" },
        { 9, only (PartIndex::hats), 124.0, "QLM Velmora Hats 124 BPM" },
        { 9, only (PartIndex::stabs), 124.0, "QLM Velmora Stabs Am 124 BPM" },
        { 1, loop, 124.0, "QLM Velmora Loop C#m 124 BPM" },
        { 9, loop, 124.5, "QLM Velmora Loop Am 124 BPM" }, // halves go to the even neighbour
        { 9, loop, 125.5, "QLM Velmora Loop Am 126 BPM" },
        { 9, loop, 123.6, "QLM Velmora Loop Am 124 BPM" },
        { 11, only (PartIndex::stabs), 80.0, "QLM Velmora Stabs Bm 80 BPM" },
    };

    for (const auto& c : cases)
    {
        Settings settings;
        settings.key = c.key;
        EXPECT_EQ (exportBaseName (settings, c.target, c.bpm), juce::String (c.expected));
    }
}

} // namespace velmora
