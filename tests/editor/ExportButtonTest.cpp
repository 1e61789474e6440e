/*
 * Checks how an export button turns mouse input into either a save or a file drag. A helper wires
 * the button's callbacks to counters and lists, then feeds it synthetic mouse events, so no real
 * drag or save takes place. A press that moves far enough claims a job, and the drag starts once
 * that job has run, either within the move itself or on a later `tick()`. Jobs run only when a
 * test calls `run()`, which lets it stop between claim and completion and look at the waiting
 * state.
 */
#include "EditorHarness.h"

#include "editor/ExportButton.h"

#include <memory>
#include <vector>

namespace
{
using velmora::ExportButton;
using velmora::ExportFormat;
using velmora::ExportJob;
using velmora::testing::mouseAt;
using velmora::testing::ScratchFolder;

// A MIDI export into the scratch folder, not run yet: the test decides when its file is done.
std::shared_ptr<ExportJob> pendingJob (const juce::File& file)
{
    return std::make_shared<ExportJob> (velmora::ExportSnapshot {}, ExportFormat::midi, file);
}

// An export button whose drag hands out a job the test controls and whose drag and save only count.
struct CountingButton
{
    // The callbacks capture `this`, so an instance has to stay where it was built; a copy would
    // still count into the original.
    CountingButton()
    {
        button.setBounds (0, 0, 60, 30);
        button.setVisible (true);
        // Reads the `job` member at the moment of the claim, so a test can swap in another job
        // after construction as long as it does so before the press moves.
        button.jobForDrag = [this]
        {
            ++claims;
            return job;
        };
        button.onDragFile = [this] (std::shared_ptr<ExportJob> finished, bool started) {
            results.push_back ({ finished, started });
        };
        button.startDrag = [this] (const juce::File& file) { dragged.push_back (file); };
        button.onSave = [this] { ++saves; };
        // By default the file is finished before any press, so a drag can start within the move
        // itself and needs no `tick()`.
        job->run();
    }

    void down() { button.mouseDown (mouseAt (button, start, start)); }
    // Offsets count from `start`, not from the previous move: 3 and then 9 put the mouse at x = 13
    // and then 19. The position is kept in `end` for `up()` to release at.
    void moveBy (juce::Point<float> offset) { button.mouseDrag (mouseAt (button, end = start + offset, start)); }
    // `mouseUp` is public in juce::Component, and the virtual call through the base still reaches
    // the button's own handling.
    void up() { static_cast<juce::Component&> (button).mouseUp (mouseAt (button, end, start)); }

    // One press, moved through the given offsets, then released where it ended.
    void press (std::initializer_list<juce::Point<float>> moves)
    {
        down();
        for (auto offset : moves)
            moveBy (offset);
        up();
    }

    // One call of `onDragFile`: the job it was about and whether a drag really started.
    struct Result
    {
        std::shared_ptr<ExportJob> job;
        bool started;
    };

    // Declaration order matters here: `job` takes its path from `scratch`, and `end` is
    // initialised from `start`.
    ScratchFolder scratch;
    std::shared_ptr<ExportJob> job = pendingJob (scratch.folder.getChildFile ("loop.mid"));
    ExportButton button { "MIDI" };
    const juce::Point<float> start { 10.0f, 10.0f };
    juce::Point<float> end = start;
    int claims = 0, saves = 0;
    std::vector<juce::File> dragged;
    std::vector<Result> results;
};

TEST (ExportButton, APressBecomesADragFromEightPixels)
{
    // The threshold is inclusive and measured in a straight line. (4, 5) is about 6.4 pixels and
    // stays a click although its sides add up to 9, while (5, 6.5) is about 8.2 and drags although
    // neither side reaches 8.
    const struct
    {
        juce::Point<float> move;
        bool drags;
    } cases[] = {
        { { 7.0f, 0.0f }, false }, { { 8.0f, 0.0f }, true },  { { 0.0f, -8.0f }, true },  { { 4.0f, 5.0f }, false },
        { { 5.0f, 6.5f }, true },  { { 7.4f, 0.0f }, false }, { { 200.0f, 0.0f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.move.toString());
        CountingButton counting;
        counting.press ({ c.move });

        EXPECT_EQ (counting.dragged.size(), c.drags ? 1u : 0u);
        EXPECT_EQ (counting.saves, c.drags ? 0 : 1) << "a press saves exactly when it did not become a drag";
    }
}

TEST (ExportButton, AFinishedFileIsDraggedAtOnceAndOnlyOncePerPress)
{
    CountingButton counting;

    // The drag begins at offset 9, the first one past the threshold; 20 and 40 belong to the same
    // press and must not start another.
    counting.press ({ { 3.0f, 0.0f }, { 9.0f, 0.0f }, { 20.0f, 0.0f }, { 40.0f, 0.0f } });
    ASSERT_EQ (counting.dragged.size(), 1u);
    EXPECT_EQ (counting.dragged[0], counting.job->getFile());
    ASSERT_EQ (counting.results.size(), 1u);
    EXPECT_TRUE (counting.results[0].started);
    EXPECT_EQ (counting.saves, 0);

    // A press without moves claims nothing, so `claims` stays at 1 from the first press. `end`
    // still holds (50, 10), which lies inside the 60 by 30 button, so the release counts as a
    // click.
    counting.press ({});
    EXPECT_EQ (counting.claims, 1);
    EXPECT_EQ (counting.saves, 1);
}

TEST (ExportButton, WithoutADragJobAMovedPressIsAClick)
{
    CountingButton counting;
    counting.button.jobForDrag = nullptr;

    counting.press ({ { 12.0f, 0.0f } });
    EXPECT_EQ (counting.saves, 1) << "no drag can begin without a file to drag, so the press stays a click";
}

// A drag that begins while its file renders shows progress and waits; what happens when the file
// is done depends on whether the button is still held and whether the file was written.
TEST (ExportButton, ADragWaitsForItsFileWhileTheButtonIsHeld)
{
    const struct
    {
        const char* name;
        bool releasedFirst;
        bool writable;
        bool drags;
    } cases[] = {
        { "held until the file is done", false, true, true },
        { "released before the file is done", true, true, false },
        { "the file could not be written", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingButton counting;
        // A plain file cannot contain other files, so a job whose target lies beneath it runs to
        // its end without writing anything.
        const auto notAFolder = counting.scratch.folder.getChildFile ("plain file");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));
        counting.job = pendingJob (c.writable ? counting.scratch.folder.getChildFile ("late.mid")
                                              : notAFolder.getChildFile ("late.mid"));

        counting.down();
        counting.moveBy ({ 0.0f, 30.0f });
        counting.moveBy ({ 0.0f, 60.0f });
        EXPECT_TRUE (counting.button.isBusy());
        EXPECT_EQ (counting.claims, 1) << "moving on while waiting starts no second job";
        counting.button.tick();
        EXPECT_TRUE (counting.dragged.empty()) << "nothing is dragged before its file exists";

        if (c.releasedFirst)
            counting.up();

        // Running the job alone does not tell the button; the following `tick()` is where it
        // notices the end and reports the result.
        counting.job->run();
        counting.button.tick();

        EXPECT_EQ (counting.dragged.size(), c.drags ? 1u : 0u);
        // The result arrives once in all three cases, with `started` false when no drag followed,
        // so the receiver always gets the job back.
        ASSERT_EQ (counting.results.size(), 1u);
        EXPECT_EQ (counting.results[0].started, c.drags);
        EXPECT_EQ (counting.results[0].job, counting.job);
        EXPECT_FALSE (counting.button.isBusy());

        if (! c.releasedFirst)
            counting.up();
        EXPECT_EQ (counting.saves, 0) << "a press that became a drag never saves";
    }
}

TEST (ExportButton, ShowsTheProgressOfItsJobUntilItFinishes)
{
    ScratchFolder scratch;
    ExportButton button { "WAV" };
    button.setBounds (0, 0, 60, 30);

    // Baseline for the two later snapshots, which are compared with it at the same pixel near the
    // right end, where a job that has not run leaves the shading.
    const auto idle = button.createComponentSnapshot (button.getLocalBounds());
    auto job = pendingJob (scratch.folder.getChildFile ("loop.mid"));
    button.showProgressOf (job);
    EXPECT_TRUE (button.isBusy());

    const auto rendering = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_NE (rendering.getPixelAt (50, 10), idle.getPixelAt (50, 10)) << "the part still to come is shaded";

    job->run();
    button.tick();
    EXPECT_FALSE (button.isBusy());
    const auto done = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (done.getPixelAt (50, 10), idle.getPixelAt (50, 10));
}

} // namespace
