/*
 * Drives the file writers into failure and checks that whatever stood at the target path outlives
 * it. Each test works in its own scratch folder, puts something in place first, then looks at the
 * returned result, at what is left at the target and at the folder's list of names. Comparing that
 * whole list, not just the target, is what would expose a stray partial file.
 */
#include "export/SafeFileWrite.h"
#include "ScratchFolder.h"
#include "export/MidiExport.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora
{
namespace
{
    const char* const oldContents = "the export from yesterday";

    juce::AudioBuffer<float> noise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        // The fixed seed gives the same samples on every call, so a repeated write gets identical
        // audio. nextFloat() lies in 0 to just under 1, so 0.25 becomes -0.5 and the result stays
        // within -1 to 1.
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }
} // namespace

TEST (SafeFileWrite, AbandonedWriteLeavesTheOldFileAndNoLeftovers)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    ASSERT_TRUE (target.replaceWithText (oldContents));

    const auto written = writeFileSafely (target, 1024,
                                          [] (juce::OutputStream& out)
                                          {
                                              // Some bytes go out before the callback gives up, so
                                              // there is a partial write to discard; returning
                                              // false is what abandons it.
                                              out.writeString ("half a file");
                                              return false;
                                          });

    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), oldContents);
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ("loop.wav"));
}

TEST (SafeFileWrite, AFolderInTheWayIsNeitherReplacedNorDeleted)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    ASSERT_TRUE (target.createDirectory());

    EXPECT_FALSE (writeWav (target, noise (100), 48000.0, loopInfo (Settings {}, 124.0)));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ("loop.wav"));
}

TEST (SafeFileWrite, UnwritablePathFailsWithoutCreatingAnything)
{
    const test::ScratchFolder scratch;
    const auto plainFile = scratch / "notes.txt";
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    // The parent "folder" is a file, so neither the folder nor the export can be made.
    EXPECT_FALSE (writeMidi (plainFile.getChildFile ("loop.mid"), buildMidi (Settings {}, 120.0)));
    EXPECT_EQ (plainFile.loadFileAsString(), "x");
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ("notes.txt"));
}

// The disk fills up halfway through: the old export must survive and no partial file may remain.
TEST (SafeFileWrite, FailingWritesKeepTheOldFile)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "Windows cannot limit the size of a process's files, which stands in for a full disk";
#else
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
    };

    const Case cases[] = {
        { "loop.wav",
          [] (const juce::File& f) { return writeWav (f, noise (48000), 48000.0, loopInfo (Settings {}, 124.0)); } },
        { "loop.mid", [] (const juce::File& f) { return writeMidi (f, buildMidi (Settings {}, 124.0)); } },
    };

    for (const auto& c : cases)
    {
        const test::ScratchFolder scratch;
        const auto target = scratch / c.name;
        ASSERT_TRUE (target.replaceWithText (oldContents));

        // Starts as true so that the check below passes only if the write itself reported failure.
        bool written = true;
        {
            // The limit must cover the write alone: the old contents go in before it, and the
            // inner scope ends it before the retry, which needs more than 200 bytes.
            const test::FileSizeLimit diskFull (200);
            written = c.write (target);
        }

        EXPECT_FALSE (written) << c.name;
        EXPECT_EQ (target.loadFileAsString(), oldContents) << c.name;
        EXPECT_EQ (scratch.fileNames(), juce::StringArray (c.name)) << c.name;

        // With room on the disk again the same write goes through and replaces the old file.
        EXPECT_TRUE (c.write (target)) << c.name;
        // A finished file above 200 bytes proves that it could not have fitted under the limit, so
        // the first attempt really was cut short.
        EXPECT_GT (target.getSize(), 200) << c.name;
        EXPECT_EQ (scratch.fileNames(), juce::StringArray (c.name)) << c.name;
    }
#endif
}

} // namespace velmora
