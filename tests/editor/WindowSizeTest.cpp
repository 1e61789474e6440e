/*
 * Checks that the editor keeps the 1120 by 744 proportion between 75 % and 200 %, whichever way
 * its size is set: by percent, grip, grip menu, keyboard, host or saved song. A chosen size lives
 * in the Processor's state, so the tests follow it by saving that state as XML, restoring it and
 * opening another Editor. A plug-in editor without a saved size opens at 100 %, while a standalone
 * one is fitted to the work area of its screen. The helpers find the editor's parts by type or
 * child order, so they depend on how it adds its children.
 */
#include "EditorHarness.h"

#include "editor/Editor.h"
#include "editor/WindowSize.h"
#include "theme/DispatchUntil.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace
{
using namespace velmora;
using velmora::testing::mouseAt;

// Goes through the same call a host makes to save a song. The processor has to write its state in
// JUCE's binary XML form, since the parsed result is dereferenced; the element is returned as a
// copy of its own.
juce::XmlElement savedState (Processor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return *juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
}

// The reverse of savedState, through the call a host makes to load a song. Tests can alter the XML
// in between.
void restore (Processor& processor, const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Every component the user sees in the window, at any depth below the background, in window pixels.
void collectControls (juce::Component& window, juce::Component& parent, std::vector<juce::Rectangle<int>>& found)
{
    for (auto* child : parent.getChildren())
    {
        // Skipping a hidden component also skips everything inside it.
        if (! child->isVisible())
            continue;
        // A button counts as one control even if it has children; otherwise they would be reported
        // as overlapping it. Other components with children are only containers and are searched
        // instead. getLocalArea takes scaling on the way up into account, so the areas are in real
        // window pixels.
        if (child->getNumChildComponents() == 0 || dynamic_cast<juce::Button*> (child) != nullptr)
            found.push_back (window.getLocalArea (child, child->getLocalBounds()));
        else
            collectControls (window, *child, found);
    }
}

// The grip sits directly in the editor, not in the background. Throwing fails the test with a
// clear message instead of returning a reference to nothing.
juce::Component& grip (Editor& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<SizeGrip*> (child) != nullptr)
            return *child;
    throw std::logic_error ("no grip");
}

// Relies on the background being the editor's first child, behind the others.
juce::Component& background (Editor& editor) { return *editor.getChildComponent (0); }

TEST (WindowSize, AStandaloneOpensAtTheLargestListedSizeItsScreenHolds)
{
    struct Case
    {
        juce::Rectangle<int> workArea; // the screen less its taskbar
        int percent;
    };
    // The tighter side decides. In 1920 by 1040, 125 % is 1400 by 930 and fits, but 150 % is 1116
    // high and does not; with a height of 1200 it does. 640 by 480 holds no listed size and still
    // gets the smallest. The area starting at 40 shows that only its size matters.
    const Case cases[] = {
        { { 0, 0, 1280, 680 }, 75 },   { { 0, 0, 1366, 728 }, 75 },    { { 0, 0, 1600, 860 }, 100 },
        { { 0, 0, 1920, 1040 }, 125 }, { { 0, 0, 2560, 1400 }, 150 },  { { 0, 0, 3840, 2120 }, 200 },
        { { 0, 0, 1920, 1200 }, 150 }, { { 0, 40, 1280, 1024 }, 100 }, { { 0, 0, 640, 480 }, 75 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.workArea.toString());
        const auto percent = window::firstPercentFor (c.workArea);
        EXPECT_EQ (percent, c.percent);

        // The whole window, title bar and frame included, is on the screen wherever one fits at all.
        const auto size = window::sizeAt (percent);
        // 840 is the width at 75 %. A narrower area cannot hold any listed size, so the 640 by 480
        // row skips these checks.
        if (c.workArea.getWidth() >= 840 + window::frameWidth)
        {
            EXPECT_LE (size.getWidth() + window::frameWidth, c.workArea.getWidth());
            EXPECT_LE (size.getHeight() + window::titleAndFrameHeight, c.workArea.getHeight());
        }
    }
}

TEST (WindowSize, EveryListedSizeShowsTheWholeWindowInProportion)
{
    Processor processor;
    Editor editor (processor);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1120, 744)) << "a plug-in opens at 100 %";

    for (const auto percent : window::listedPercents)
    {
        SCOPED_TRACE (percent);
        editor.setSizePercent (percent);
        // One percent is 11.2 by 7.44 pixels, so 75 % gives 840 by 558.
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (11.2 * percent));
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (7.44 * percent));
        // Whole pixels cannot express each percentage exactly, so the size read back may differ
        // slightly from the one set.
        EXPECT_NEAR (editor.getSizePercent(), percent, 0.05);

        // The background, and with it every control, covers the window exactly: nothing is cut off
        // and nothing is left blank.
        const auto shown = editor.getLocalArea (&background (editor), background (editor).getLocalBounds());
        // The background's area is converted to editor pixels, including any scaling, and may miss
        // the far edges by one pixel of rounding. Its top left corner must match exactly.
        EXPECT_LE (std::abs (shown.getRight() - editor.getWidth()), 1);
        EXPECT_LE (std::abs (shown.getBottom() - editor.getHeight()), 1);
        EXPECT_EQ (shown.getPosition(), juce::Point<int>());
    }
}

TEST (WindowSize, AtTheSmallestAndLargestSizeEveryControlIsInsideAndNoneOverlaps)
{
    Processor processor;
    Editor editor (processor);

    // The two ends of the range are where rounding and crowding show most.
    for (const auto percent : { window::smallestPercent, window::largestPercent })
    {
        SCOPED_TRACE (percent);
        editor.setSizePercent (percent);

        std::vector<juce::Rectangle<int>> controls;
        collectControls (editor, background (editor), controls);
        // Guards against an empty pass: if the search found few or no controls, the loops below
        // would prove nothing.
        ASSERT_GT (controls.size(), 50u);
        // collectControls looks only below the background, so the grip is added by hand and must
        // keep clear of the controls too.
        controls.push_back (grip (editor).getBounds());

        for (size_t a = 0; a < controls.size(); ++a)
        {
            EXPECT_TRUE (editor.getLocalBounds().contains (controls[a])) << controls[a].toString();
            // Starting at a + 1 compares each pair once and no control with itself. Areas that
            // only share an edge do not count as intersecting.
            for (size_t b = a + 1; b < controls.size(); ++b)
                EXPECT_FALSE (controls[a].intersects (controls[b]))
                    << controls[a].toString() << " and " << controls[b].toString();
        }
    }
}

TEST (WindowSize, TheGripAndTheHostResizeWithinTheLimitsInProportion)
{
    Processor processor;
    Editor editor (processor);
    auto& corner = grip (editor);

    // A drag of the grip, in pixels from where it was pressed, and the window width it should lead
    // to from 100 %.
    struct Case
    {
        juce::Point<float> dragBy;
        int width;
    };
    // Dragged mostly across, mostly down, and beyond either limit.
    const Case drags[] = { { { 280.0f, 20.0f }, 1400 },
                           { { 10.0f, 372.0f }, 1680 },
                           { { -900.0f, -900.0f }, 840 },
                           { { 3000.0f, 3000.0f }, 2240 } };

    // The side that grows more in proportion leads. 280 across is 25 % of 1120 against 20 down, so
    // the width becomes 1400; 372 down is half of 744, so it becomes 1680. The last two drags stop
    // at 840 and 2240.
    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.dragBy.toString());
        // Each drag starts from 1120 by 744, since the expected widths are worked out from there.
        editor.setSizePercent (100);
        const juce::Point<float> start { 8.0f, 8.0f };
        corner.mouseDown (mouseAt (corner, start, start));
        corner.mouseDrag (mouseAt (corner, start + drag.dragBy, start));
        corner.mouseUp (mouseAt (corner, start + drag.dragBy, start));

        EXPECT_NEAR (editor.getWidth(), drag.width, 2);
        EXPECT_NEAR (static_cast<double> (editor.getWidth()) / editor.getHeight(), 1120.0 / 744.0, 0.004);
        // The grip must move with the corner, or the next drag would have nothing to hold there.
        EXPECT_EQ (corner.getBounds().getBottomRight(), editor.getLocalBounds().getBottomRight());
    }

    // A host asks through the same limits.
    editor.setBoundsConstrained ({ 0, 0, 1500, 600 });
    // 1500 by 600 has a ratio of 2.5 where the window needs about 1.505, so one side has to give
    // way. Only the ratio and the lower limit are checked, not which side yields.
    EXPECT_NEAR (static_cast<double> (editor.getWidth()) / editor.getHeight(), 1120.0 / 744.0, 0.004);
    EXPECT_GE (editor.getWidth(), 840);
}

TEST (WindowSize, TheChosenSizeIsSavedWithTheSongAndOlderSongsOpenAt100)
{
    Processor processor;
    auto editor = std::make_unique<Editor> (processor);
    EXPECT_FALSE (savedState (processor).hasAttribute ("windowSize")) << "nothing saved until a size is chosen";
    // Taken before any size is chosen, this state serves below as a song saved without a window
    // size.
    const auto older = savedState (processor);

    editor->setSizePercent (150);
    EXPECT_DOUBLE_EQ (savedState (processor).getDoubleAttribute ("windowSize"), 150.0);

    // Ctrl+minus and Ctrl+plus step through the listed sizes, plus shifted or not, or the number pad's.
    const auto command = juce::ModifierKeys::commandModifier;
    // From 150 % the steps go down to 125 % (1400), then up to 150 % (1680) and 200 % (2240).
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('-', command, 0)));
    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('=', command, 0)));
    EXPECT_EQ (editor->getWidth(), 1680);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('=', command | juce::ModifierKeys::shiftModifier, '+')));
    EXPECT_EQ (editor->getWidth(), 2240);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::numberPadSubtract, command, 0)));
    EXPECT_EQ (editor->getWidth(), 1680);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::numberPadAdd, command, 0)));
    EXPECT_EQ (editor->getWidth(), 2240);
    editor->keyPressed (juce::KeyPress ('=', command, 0));
    EXPECT_EQ (editor->getWidth(), 2240) << "beyond the largest";
    // The keys left the window at 200 %, so 150 % is set again before the song is saved.
    editor->setSizePercent (150);
    const auto song = savedState (processor);
    editor.reset();

    Processor reopened;
    restore (reopened, song);
    EXPECT_EQ (Editor (reopened).getBounds(), juce::Rectangle<int> (0, 0, 1680, 1116));

    // The same processor held 150 % a moment ago. A song without the attribute must clear that,
    // not inherit it.
    restore (reopened, older);
    EXPECT_EQ (Editor (reopened).getBounds(), juce::Rectangle<int> (0, 0, 1120, 744));
    EXPECT_FALSE (savedState (reopened).hasAttribute ("windowSize"));

    // A size beyond the range, from a damaged song, opens at the nearest one.
    auto damaged = song;
    // 900 lies above the largest size, so the window opens at 200 %, which is 2240 wide.
    damaged.setAttribute ("windowSize", 900.0);
    restore (reopened, damaged);
    EXPECT_EQ (Editor (reopened).getWidth(), 2240);
}

// A click on the grip, without a drag, offers the listed sizes in the window's look; the keyboard
// picks one there as the mouse would.
TEST (WindowSize, AClickOnTheGripOffersTheListedSizes)
{
    Processor processor;
    Editor editor (processor);
    // JUCE closes a menu when the program is not in the foreground, so the editor needs a real
    // window and the focus before the click.
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.toFront (true);
    ASSERT_TRUE (velmora::testing::dispatchUntil ([] { return juce::Process::isForegroundProcess(); }));

    auto& corner = grip (editor);
    const juce::Point<float> at { 8.0f, 8.0f };
    corner.mouseDown (mouseAt (corner, at, at));
    // Released where it was pressed, so the grip sees a click and not a drag.
    corner.mouseUp (mouseAt (corner, at, at));

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (velmora::testing::dispatchUntil ([&modal] { return modal.getNumModalComponents() > 0; }))
        << "no menu opened";
    const juce::Component::SafePointer<juce::Component> menu (modal.getModalComponent (0));
    EXPECT_EQ (&menu->getLookAndFeel(), &editor.getLookAndFeel());
    EXPECT_EQ (editor.getWidth(), 1120) << "a click alone resizes nothing";

    // Past the heading to the first size, 75 %, and chosen.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Two waits, because the menu's disappearance and the resize that follows from its result need
    // not happen in the same message.
    ASSERT_TRUE (velmora::testing::dispatchUntil ([&menu] { return menu == nullptr; })) << "the menu never closed";
    ASSERT_TRUE (velmora::testing::dispatchUntil ([&editor] { return editor.getWidth() == 840; }))
        << "at " << editor.getWidth();
    EXPECT_EQ (editor.getHeight(), 558);
}

TEST (WindowSize, AStandaloneWindowFitsItsScreen)
{
    Processor processor;
    // Passing StandaloneServices makes this a standalone editor; the plug-in editors in the other
    // tests are built without it.
    Editor editor (processor, StandaloneServices { [] { return true; }, [] {} });
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The real display decides the size, so the expectation is computed from its work area instead
    // of written as a number. The display must hold at least the 75 % window for the checks below
    // to pass.
    EXPECT_EQ (editor.getSizePercent(), window::firstPercentFor (area));
    EXPECT_LE (editor.getWidth() + window::frameWidth, area.getWidth());
    EXPECT_LE (editor.getHeight() + window::titleAndFrameHeight, area.getHeight());
    EXPECT_FALSE (savedState (processor).hasAttribute ("windowSize")) << "the window's own pick is not the user's";

    // A size chosen on a larger screen is shown only as large as this one holds; one that fits is kept.
    for (const auto chosen : { 200.0, 75.0 })
    {
        SCOPED_TRACE (chosen);
        // Sets the size on the processor before the editor exists, as if an earlier session had
        // chosen it.
        processor.setWindowPercent (chosen);
        Editor reopened (processor, StandaloneServices { [] { return true; }, [] {} });
        EXPECT_NEAR (reopened.getSizePercent(), window::fittedPercent (chosen, area), 0.1);
        EXPECT_LE (reopened.getHeight() + window::titleAndFrameHeight, area.getHeight());
        EXPECT_LE (reopened.getWidth() + window::frameWidth, area.getWidth());
    }
    EXPECT_NEAR (window::fittedPercent (75.0, area), 75.0, 0.01);
    // Even 75 % is 840 wide and does not fit in 640, but the lower limit wins over the screen.
    EXPECT_DOUBLE_EQ (window::fittedPercent (200.0, { 0, 0, 640, 480 }), 75.0) << "never below the smallest";
}

} // namespace
