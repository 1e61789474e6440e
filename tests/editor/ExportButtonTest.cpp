#include "EditorHarness.h"

#include "editor/ExportButton.h"

namespace
{
using velmora::ExportButton;
using velmora::testing::mouseAt;

// An export button whose actions only count; the drag file does not exist, so no real drag starts.
struct CountingButton
{
    CountingButton()
    {
        button.setBounds (0, 0, 60, 30);
        button.setVisible (true);
        button.fileForDrag = [this]
        {
            ++drags;
            return juce::File();
        };
        button.onSave = [this] { ++saves; };
    }

    // One press at (10, 10), moved through the given offsets, then released where it ended.
    void press (std::initializer_list<juce::Point<float>> moves)
    {
        const juce::Point<float> start { 10.0f, 10.0f };
        auto end = start;

        button.mouseDown (mouseAt (button, start, start));
        for (auto offset : moves)
            button.mouseDrag (mouseAt (button, end = start + offset, start));
        static_cast<juce::Component&> (button).mouseUp (mouseAt (button, end, start));
    }

    ExportButton button { "WAV" };
    int drags = 0, saves = 0;
};

TEST (ExportButton, APressBecomesADragFromEightPixels)
{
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

        EXPECT_EQ (counting.drags, c.drags ? 1 : 0);
        EXPECT_EQ (counting.saves, c.drags ? 0 : 1) << "a press saves exactly when it did not become a drag";
    }
}

TEST (ExportButton, OneDragPerPressAndTheNextPressStartsAfresh)
{
    CountingButton counting;

    counting.press ({ { 3.0f, 0.0f }, { 9.0f, 0.0f }, { 20.0f, 0.0f }, { 40.0f, 0.0f } });
    EXPECT_EQ (counting.drags, 1);
    EXPECT_EQ (counting.saves, 0);

    counting.press ({});
    EXPECT_EQ (counting.drags, 1);
    EXPECT_EQ (counting.saves, 1);
}

TEST (ExportButton, WithoutADragFileAMovedPressIsAClick)
{
    CountingButton counting;
    counting.button.fileForDrag = nullptr;

    counting.press ({ { 12.0f, 0.0f } });
    EXPECT_EQ (counting.saves, 1) << "no drag can begin without a file to drag, so the press stays a click";
}

} // namespace
