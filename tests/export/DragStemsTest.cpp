#include "export/DragStems.h"
#include "HeldRenders.h"
#include "ScratchFolder.h"
#include "export/DragFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora
{
namespace
{
    using test::contentsOf;
    using test::ScratchFolder;

    // A one-bar loop in a key, quick to render.
    ExportSnapshot loopInKey (int key)
    {
        Settings settings;
        settings.bars = 1;
        settings.key = key;
        return takeSnapshot (settings, {}, ExportTarget::wholeLoop(), 124.0, 48000.0);
    }

    // Drag stems for the loops a test hands it, on a clock the test moves, with numbered folders in a
    // scratch folder.
    struct Drags
    {
        Drags()
            : stems (std::make_unique<DragStems> (
                [this]
                {
                    const auto folder = scratch.folder.getChildFile (juce::String (++foldersMade));
                    return folder.createDirectory() ? folder : juce::File();
                }))
        {
        }

        // Lets the loop rest, then moves the clock on in small steps until the stems are rendered.
        void settle (double fromMs, const ExportSnapshot& loop)
        {
            stems->update (loop, fromMs);
            stems->update (loop, fromMs + DragFiles::settleMs);

            for (auto t = fromMs + DragFiles::settleMs; stems->isRendering(); t += 10.0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                stems->update (loop, t);
            }
        }

        juce::StringArray folders() const { return scratch.fileNames(); }

        ScratchFolder scratch;
        int foldersMade = 0;
        std::unique_ptr<DragStems> stems;
    };

    // The job's files as renderStems makes them for its loop: the same names, in order, and bytes.
    void expectTheStemsOf (const StemJob& job, const ExportSnapshot& loop)
    {
        const auto expected = renderStems (loop);
        const auto& files = job.getFiles();
        ASSERT_EQ (files.size(), (int) expected.size());

        for (int i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ (files[i].getParentDirectory(), job.getFolder());
            EXPECT_EQ (files[i].getFileName(), expected[(size_t) i].name);
            EXPECT_EQ (contentsOf (files[i]), expected[(size_t) i].bytes) << expected[(size_t) i].name;
        }

        EXPECT_EQ (job.getFolder().getFileName(), stemFolderName (loop));
        EXPECT_EQ (job.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), files.size());
    }
} // namespace

// Stems rendered ahead serve a drag of the loop they were rendered for, at once; once the loop has
// changed they go, and the stems of the new loop are rendered ahead in their place. A claim of a loop
// that nothing was rendered ahead for gets a render of its own.
TEST (DragStems, TheStemsRenderedAheadServeTheirLoopAndGoWhenItChanges)
{
    Drags drags;
    const auto am = loopInKey (9), cm = loopInKey (0);

    drags.settle (0.0, am);
    ASSERT_EQ (drags.folders(), juce::StringArray ("1"));

    drags.settle (1000.0, cm);
    drags.stems->update (cm, 2000.0);
    EXPECT_EQ (drags.folders(), juce::StringArray ("2")) << "the stems of the loop before are gone";

    const auto ahead = drags.stems->claim (cm);
    ASSERT_NE (ahead, nullptr);
    EXPECT_TRUE (ahead->isSaved()) << "ready the moment the drag begins";
    EXPECT_EQ (ahead->getFolder().getParentDirectory().getFileName(), "2");
    expectTheStemsOf (*ahead, cm);

    const auto other = drags.stems->claim (am);
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getFolder().getParentDirectory().getFileName(), "3") << "a render of its own";
    while (! other->isFinished())
        std::this_thread::yield();
    ASSERT_TRUE (other->isSaved());
    expectTheStemsOf (*other, am);
}

// Claimed stems are the host's: a later change, another drag or the window closing never touches them,
// while stems nobody claimed go with their folders.
TEST (DragStems, ClaimedStemsAreNeverWrittenOrRemovedAgain)
{
    Drags drags;
    const auto am = loopInKey (9);

    drags.settle (0.0, am);
    const auto first = drags.stems->claim (am);
    ASSERT_TRUE (first->isSaved());
    const auto dropped = contentsOf (first->getFiles()[0]);

    drags.settle (1000.0, am);
    const auto second = drags.stems->claim (am);
    ASSERT_TRUE (second->isSaved());
    EXPECT_NE (second->getFolder(), first->getFolder()) << "the next drag of the same loop has stems of its own";
    EXPECT_EQ (second->getFolder().getFileName(), first->getFolder().getFileName());

    drags.stems->giveBack (second);
    EXPECT_EQ (drags.stems->claim (am), second) << "stems given back serve the next drag";

    drags.settle (2000.0, loopInKey (4));
    drags.stems.reset();

    EXPECT_EQ (contentsOf (first->getFiles()[0]), dropped);
    expectTheStemsOf (*second, am);
    EXPECT_EQ (drags.folders(), juce::StringArray ({ "1", "2" })) << "only the claimed stems are left";
}

// A claim while the stems are still rendering ahead, at background priority, renders them afresh at
// normal priority; whatever is still rendering goes with the window, folders and all.
TEST (DragStems, AClaimWhileTheStemsAreStillRenderingStartsAfreshAtOnce)
{
    Drags drags;
    const auto held = std::make_shared<std::atomic<bool>> (false);
    drags.stems->setAtEachStep (test::holdingMidway (held));

    const auto am = loopInKey (9);
    drags.stems->update (am, 0.0);
    drags.stems->update (am, DragFiles::settleMs);
    while (! held->load())
        std::this_thread::yield();
    ASSERT_TRUE (drags.stems->isRendering());

    const auto job = drags.stems->claim (am);
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->getFolder().getParentDirectory().getFileName(), "2") << "a job of its own";
    EXPECT_FALSE (job->isFinished());

    drags.stems.reset();
    EXPECT_EQ (job->getState(), StemJob::State::cancelled);
    EXPECT_TRUE (drags.folders().isEmpty());
}

TEST (DragStems, NoFolderMeansNoStems)
{
    DragStems stems ([] { return juce::File(); });
    stems.update ({}, 0.0);
    stems.update ({}, DragFiles::settleMs);
    EXPECT_FALSE (stems.isRendering());
    EXPECT_EQ (stems.claim ({}), nullptr);
}

} // namespace velmora
