/*
 * Checks how files for dragging out of the window are rendered ahead, handed over and cleaned up.
 * A fixture feeds snapshots to DragFiles with a time of the test's choosing, and gives it numbered
 * folders, so counting folders tells how many jobs were started. Once a snapshot has rested for
 * settleMs, a WAV and a MIDI file are rendered for it. A claim then takes a finished file or
 * starts a new job, and the tests follow what is left on disk after a change, a second drag or the
 * end of the DragFiles.
 */
#include "export/DragFiles.h"
#include "HeldRenders.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora
{
namespace
{
    using test::contentsOf;
    using test::ScratchFolder;

    // Drag files for the snapshots a test hands it, on a clock the test moves, with numbered folders
    // in a scratch folder.
    struct Drags
    {
        // The callback keeps a pointer to this fixture, so a Drags must stay where it was built.
        // It numbers folders from 1 in the order they are asked for, and returns an empty File if
        // one cannot be made.
        Drags()
            : files (std::make_unique<DragFiles> (
                [this]
                {
                    const auto folder = scratch.folder.getChildFile (juce::String (++foldersMade));
                    return folder.createDirectory() ? folder : juce::File();
                }))
        {
        }

        void at (double ms, const ExportSnapshot& snapshot = {}) { files->update (snapshot, ms); }

        // Moves the clock on in small steps until the rendering has finished.
        void settle (double fromMs, const ExportSnapshot& snapshot = {})
        {
            // The first call starts the wait for this snapshot and the second, settleMs later,
            // ends it and starts the rendering.
            at (fromMs, snapshot);
            at (fromMs + DragFiles::settleMs, snapshot);

            for (auto t = fromMs + DragFiles::settleMs; files->isRendering(); t += 10.0)
            {
                // Rendering takes real time while the clock is only a number, so the loop sleeps 2
                // ms for every 10 ms it puts on the clock.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                at (t, snapshot);
            }
        }

        juce::StringArray folders() const { return scratch.fileNames(); }

        // The order of these members matters: files is declared last and so destroyed first, while
        // the scratch folder and the counter its callback uses still exist.
        ScratchFolder scratch;
        int foldersMade = 0;
        std::unique_ptr<DragFiles> files;
    };

    // Waits without calling update, so a claimed job has to finish without the clock moving.
    // Finished need not mean saved, which the tests check separately.
    void waitFor (const ExportJob& job)
    {
        while (! job.isFinished())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ExportSnapshot inKey (int key)
    {
        ExportSnapshot snapshot;
        snapshot.settings.key = key;
        return snapshot;
    }
} // namespace

TEST (DragFiles, NothingIsRenderedUntilTheSnapshotHasRested)
{
    Drags drags;
    drags.at (0.0);
    drags.at (DragFiles::settleMs - 1.0);
    drags.at (DragFiles::settleMs - 1.0, inKey (3));
    // This is only 101 ms after the change of key, though settleMs + 100 after the first snapshot.
    // A wait counted from the first one would have ended here.
    drags.at (DragFiles::settleMs + 100.0, inKey (3));
    EXPECT_EQ (drags.foldersMade, 0) << "the change started the wait again";

    // Now settleMs + 1 ms have passed since the change, so the wait is over.
    drags.at (2 * DragFiles::settleMs, inKey (3));
    EXPECT_EQ (drags.foldersMade, 2) << "a WAV and a MIDI file, each in a folder of its own";
}

TEST (DragFiles, AClaimAfterRestHandsOutTheFileRenderedAhead)
{
    Drags drags;
    drags.settle (0.0);
    ASSERT_EQ (drags.foldersMade, 2);

    for (const auto format : { ExportFormat::midi, ExportFormat::wav })
    {
        const auto job = drags.files->claim ({}, format);
        EXPECT_TRUE (job->isSaved()) << "ready the moment the drag begins";
        EXPECT_EQ (job->getFile().getFileName(), exportFileName ({}, format));
        // Rendering the same export again must give the same bytes, so the file can be compared
        // with a fresh render.
        EXPECT_EQ (contentsOf (job->getFile()), renderExport ({}, format));
    }

    EXPECT_EQ (drags.foldersMade, 2) << "both were the files rendered ahead";
}

TEST (DragFiles, AClaimWhileTheFileIsStillRenderingAheadStartsItAfreshAtOnce)
{
    Drags drags;
    const auto held = std::make_shared<std::atomic<bool>> (false);
    drags.files->setAtEachStep (test::holdingMidway (held));
    ExportSnapshot slow;
    slow.bpm = 40.0;
    slow.sampleRate = 192000.0;
    drags.at (0.0, slow);
    drags.at (DragFiles::settleMs, slow);
    // The claim below is only a test of an unfinished file if the rendering is still going on
    // here.
    ASSERT_TRUE (drags.files->isRendering());

    const auto job = drags.files->claim (slow, ExportFormat::wav);
    EXPECT_EQ (drags.foldersMade, 3);
    // Folders 1 and 2 went to the two files rendered ahead, so a job started by the claim gets the
    // third.
    EXPECT_EQ (job->getFile().getParentDirectory().getFileName(), "3") << "a job of its own, not the one ahead";
    drags.files.reset();
    EXPECT_EQ (job->getState(), ExportJob::State::cancelled) << "and the drag's own job goes with the window";
    EXPECT_TRUE (drags.folders().isEmpty());
}

TEST (DragFiles, AClaimedFileIsNeverWrittenOrRemovedAgain)
{
    Drags drags;
    drags.settle (0.0);
    const auto first = drags.files->claim ({}, ExportFormat::midi);
    waitFor (*first);
    const auto dropped = contentsOf (first->getFile());

    // The first MIDI file has been claimed and is out of reach, so letting the same snapshot
    // settle again has to render another one for the next drag.
    drags.settle (1000.0);
    const auto second = drags.files->claim ({}, ExportFormat::midi);
    waitFor (*second);
    EXPECT_NE (second->getFile(), first->getFile()) << "the next drag of the same export has a file of its own";
    EXPECT_EQ (second->getFile().getFileName(), first->getFile().getFileName());

    // Both ways of discarding files are tried, a change of snapshot and the end of the DragFiles.
    // Neither may touch the two claimed ones.
    drags.settle (2000.0, inKey (4));
    drags.files.reset();

    EXPECT_EQ (contentsOf (first->getFile()), dropped);
    EXPECT_TRUE (second->getFile().existsAsFile());
    EXPECT_EQ (drags.folders().size(), 2)
        << "only the claimed files are left: " << drags.folders().joinIntoString (" ");
}

TEST (DragFiles, FilesNobodyClaimedGoWithTheirFolders)
{
    Drags drags;
    drags.settle (0.0);
    const auto renderedAhead = drags.folders();
    ASSERT_EQ (renderedAhead.size(), 2);

    // The new key brings two files of its own, so the old folders are looked up by name rather
    // than counted.
    drags.settle (1000.0, inKey (5));
    for (const auto& name : renderedAhead)
        EXPECT_FALSE (drags.folders().contains (name)) << "a change discards what was rendered for the old export";

    drags.files.reset();
    EXPECT_TRUE (drags.folders().isEmpty());
}

TEST (DragFiles, AClaimForAnExportNotRenderedYetStartsAtOnce)
{
    Drags drags;
    drags.at (0.0);

    // Only the default snapshot has been seen so far, and it has not rested, so nothing rendered
    // ahead can serve this claim.
    const auto job = drags.files->claim (inKey (6), ExportFormat::wav);
    ASSERT_NE (job, nullptr);
    waitFor (*job);
    EXPECT_TRUE (job->isSaved());
    EXPECT_EQ (job->getFile().getFileName(), exportFileName (inKey (6), ExportFormat::wav));
}

TEST (DragFiles, AFileGivenBackServesTheNextDrag)
{
    Drags drags;
    drags.settle (0.0);
    const auto job = drags.files->claim ({}, ExportFormat::midi);
    waitFor (*job);

    drags.files->giveBack (job);
    // The same job comes back, not merely an equal file, so nothing is rendered again for a drag
    // that was dropped nowhere.
    EXPECT_EQ (drags.files->claim ({}, ExportFormat::midi), job);
}

TEST (DragFiles, NoFolderMeansNoFile)
{
    // The callback returns an empty File, as when no folder can be made. Both the rendering ahead
    // and the claim must cope with it, and the claim returns null, which callers have to check
    // for.
    DragFiles files ([] { return juce::File(); });
    files.update ({}, 0.0);
    files.update ({}, DragFiles::settleMs);
    EXPECT_EQ (files.claim ({}, ExportFormat::wav), nullptr);
}

} // namespace velmora
