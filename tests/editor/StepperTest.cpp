/*
 * Binds a Stepper to a parameter of a real Processor and checks that the parameter's value, the
 * stepper's current index and the read-out's text agree after each kind of input. Input comes from
 * arrow clicks, direct steps, changes to the parameter itself, list results and accessibility
 * presses. Clicks are delivered as messages, so a test must run the message loop before it looks
 * at the outcome. Tests that open the list follow a fixed order: show and focus the stepper, click
 * the read-out, wait for a modal component, then watch a SafePointer to it become null.
 */
#include "EditorHarness.h"

#include "Names.h"
#include "editor/Stepper.h"
#include "plugin/Processor.h"
#include "theme/LookAndFeel.h"
#include "theme/MessageWaits.h"

namespace
{
using velmora::Processor;
using velmora::Stepper;
using velmora::testing::deliverPendingMessages;
using velmora::testing::dispatchUntil;
namespace names = velmora::names;
namespace param = velmora::param;

// The raw value is the parameter's plain value held as a float, not the 0 to 1 form a host sees,
// so rounding it gives the list index directly.
int choiceOf (Processor& processor, const char* id)
{
    return juce::roundToInt (processor.parameters().getRawParameterValue (id)->load());
}

// setValueNotifyingHost expects a normalised value, so the index is converted first: in a range of
// 0 to 7, index 7 becomes 1.0. Listeners are notified as they are for a host's change, which is
// how an existing stepper hears of it.
void setChoice (Processor& processor, const char* id, int index)
{
    auto* parameter = processor.parameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

// One arrow click and its outcome. Only the sign of `delta` is used, to pick the arrow, so a row
// has to describe a single step.
struct WrapCase
{
    const char* id;
    names::List list;
    int start;
    int delta;
    int expected;
};

TEST (Stepper, ArrowsStepAndWrapAtBothEnds)
{
    // The first four rows cross an end: index 7 is the last kick sound, so +1 gives 0, and chords
    // go from 0 back to 5. The last two step in the middle of a list, where nothing may wrap.
    const WrapCase cases[] = {
        { param::sound[velmora::kick].id, names::sounds (velmora::kick), 7, +1, 0 },
        { param::sound[velmora::kick].id, names::sounds (velmora::kick), 0, -1, 7 },
        { param::chords.id, names::listOf (names::chords), 0, -1, 5 },
        { param::chords.id, names::listOf (names::chords), 5, +1, 0 },
        { param::pattern[velmora::stabs].id, names::patterns (velmora::stabs), 2, +1, 3 },
        { param::key.id, names::listOf (names::key), 4, -1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + " by " + juce::String (c.delta));
        // A new processor and stepper for each row keep one row's choice from leaking into the
        // next.
        Processor processor;
        Stepper stepper (*processor.parameters().getParameter (c.id), c.list);
        setChoice (processor, c.id, c.start);

        (c.delta > 0 ? stepper.getNextButton() : stepper.getPrevButton()).triggerClick();
        // triggerClick only posts the click. Without this the checks below would still see the
        // start index.
        deliverPendingMessages();

        // The parameter, the stepper's index and the text are checked apart, because a step could
        // reach one and leave another behind.
        EXPECT_EQ (choiceOf (processor, c.id), c.expected);
        EXPECT_EQ (stepper.getCurrent(), c.expected);
        EXPECT_EQ (stepper.getValueButton().getButtonText(), juce::String (c.list[c.expected]));
    }
}

// The choice is set before the stepper exists, so the first text can only come from reading the
// parameter at construction. The second change comes from outside the stepper, and its text is
// expected at once, with no messages delivered in between.
TEST (Stepper, ShowsTheCurrentChoiceFromTheStartAndFollowsTheParameter)
{
    Processor processor;
    setChoice (processor, param::sound[velmora::stabs].id, 5);

    Stepper stepper (*processor.parameters().getParameter (param::sound[velmora::stabs].id),
                     names::sounds (velmora::stabs));
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Brass");

    setChoice (processor, param::sound[velmora::stabs].id, 1);
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Piano");
}

// Hosts group automation and undo by gesture, so a step has to arrive as one begin, one change and
// one end.
TEST (Stepper, StepIsOneCompleteHostGesture)
{
    // Counts the calls the parameter makes to its listeners; `starting` tells the begin of a
    // gesture from its end.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0, changes = 0;
    };

    Processor processor;
    Stepper stepper (*processor.parameters().getParameter (param::chords.id), names::listOf (names::chords));
    GestureCounter counter;
    processor.parameters().getParameter (param::chords.id)->addListener (&counter);

    // Two places in one call must still make a single change. Stepping there one place at a time
    // would count two.
    stepper.step (+2);

    // The parameter keeps a bare pointer to the counter, which is destroyed before the processor,
    // so it has to be taken off the list first.
    processor.parameters().getParameter (param::chords.id)->removeListener (&counter);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 1);
}

// A list opens as a window of its own, and JUCE closes it again while none of the program's windows
// has the keyboard focus, as when it opens from a window the user is not in. So the stepper is put
// on screen and given the focus first, as it would be in the plug-in's window: on a shared display
// the focus may be anywhere, even nowhere, after the programs before.
static void showFocused (juce::Component& stepper)
{
    // Asking for the front only requests the focus, which the window system grants later; hence
    // the wait. A failed wait is recorded here but does not stop the calling test.
    stepper.addToDesktop (0);
    stepper.setVisible (true);
    stepper.toFront (true);
    EXPECT_TRUE (dispatchUntil ([] { return juce::Process::isForegroundProcess(); }))
        << "the display never gave the program the focus";
}

// A list opens asynchronously, after the click's message has been delivered.
static bool runUntilAListIsOpen()
{
    return dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
}

// The open list; it is deleted once it has closed and told the stepper how.
static juce::Component::SafePointer<juce::Component> openList()
{
    // Index 0 is the frontmost modal component. The SafePointer turns null when that component is
    // deleted, which is what the tests wait for as proof that the list has closed.
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

// Dismissal is tried on a real open list, while the choice is made by handing the stepper a result
// directly, so no item on screen has to be hit.
TEST (Stepper, ListChoiceSelectsAndDismissalChangesNothing)
{
    Processor processor;
    Stepper stepper (*processor.parameters().getParameter (param::pattern[velmora::clap].id),
                     names::patterns (velmora::clap));
    stepper.setBounds (0, 0, 186, 28);
    showFocused (stepper);

    stepper.getValueButton().triggerClick();
    ASSERT_TRUE (runUntilAListIsOpen()) << "the list opened";
    const auto list = openList();
    // Returns true only if a menu was active, so this also proves that the modal component was a
    // popup menu.
    ASSERT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (dispatchUntil ([&list] { return list == nullptr; })) << "the list never closed";
    EXPECT_EQ (choiceOf (processor, param::pattern[velmora::clap].id), 0);

    // Results count from 1, since a popup menu reports 0 when nothing was picked. Result 3 is
    // therefore index 2.
    stepper.listClosed (3);
    EXPECT_EQ (choiceOf (processor, param::pattern[velmora::clap].id), 2);
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Only 4");
}

// The list is drawn in the stepper's look, not in JUCE's default one.
TEST (Stepper, TheListWearsTheStepperLook)
{
    // The look is declared before the stepper, so it is destroyed after it and outlives each use
    // the stepper makes of it.
    Processor processor;
    velmora::theme::LookAndFeel look;
    Stepper stepper (*processor.parameters().getParameter (param::chords.id), names::listOf (names::chords));
    stepper.setLookAndFeel (&look);
    stepper.setBounds (0, 0, 160, 28);
    showFocused (stepper);

    stepper.getValueButton().triggerClick();
    ASSERT_TRUE (runUntilAListIsOpen());
    const auto list = openList();
    // Addresses are compared: the list must use this very object, not another of the same class.
    EXPECT_EQ (&list->getLookAndFeel(), &look);

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([&list] { return list == nullptr; })) << "the list never closed";
    stepper.setLookAndFeel (nullptr);
}

// The stepper is destroyed while its list is open, so the list's closing finds no stepper to tell.
// The processor lives on, which lets the last check show that the key was left alone.
TEST (Stepper, AListClosingAfterTheStepperIsGoneDoesNothing)
{
    Processor processor;
    auto stepper =
        std::make_unique<Stepper> (*processor.parameters().getParameter (param::key.id), names::listOf (names::key));
    stepper->setBounds (0, 0, 100, 28);
    showFocused (*stepper);

    stepper->getValueButton().triggerClick();
    ASSERT_TRUE (runUntilAListIsOpen());
    const auto list = openList();
    stepper.reset();

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([&list] { return list == nullptr; })) << "the list never closed";
    // Nothing in this test sets the key, so 9 is simply the value a new processor starts with.
    EXPECT_EQ (choiceOf (processor, param::key.id), 9);
}

TEST (Stepper, ArrowsSitAtTheEndsAndTheReadOutFillsTheGapBetween)
{
    Processor processor;
    Stepper stepper (*processor.parameters().getParameter (param::key.id), names::listOf (names::key));

    // Two arrows of 26 need 52 pixels, so 40 is too narrow for them at full width. There only the
    // rules for any width apply: parts stay inside, at full height, and never overlap.
    for (const int width : { 186, 100, 60, 40 })
    {
        SCOPED_TRACE (width);
        // The offset of 10 shows that the parts are laid out in the stepper's own coordinates: the
        // left arrow is still expected at 0.
        stepper.setBounds (10, 10, width, 28);
        const auto prev = stepper.getPrevButton().getBounds();
        const auto value = stepper.getValueButton().getBounds();
        const auto next = stepper.getNextButton().getBounds();

        for (const auto& part : { prev, value, next })
        {
            EXPECT_TRUE (stepper.getLocalBounds().contains (part)) << part.toString();
            EXPECT_EQ (part.getHeight(), 28);
        }

        EXPECT_EQ (prev.getX(), 0);
        EXPECT_EQ (next.getRight(), width);
        EXPECT_FALSE (prev.intersects (next));
        EXPECT_FALSE (value.intersects (prev) || value.intersects (next));

        // With room for both arrows, they keep a finger's width and the read-out gets the rest,
        // with the same gap to either arrow.
        if (width >= 60)
        {
            EXPECT_EQ (prev.getWidth(), 26);
            EXPECT_EQ (next.getWidth(), 26);
            EXPECT_EQ (value.getX() - prev.getRight(), next.getX() - value.getRight());
            // Allows at most 4 pixels of gap on either side: at 186 the read-out gets at least
            // 126, and at 60 the bound falls to 0.
            EXPECT_GE (value.getWidth(), width - 2 * 26 - 2 * 4);
        }
    }
}

TEST (Stepper, TooltipsNameTheParameter)
{
    Processor processor;
    Stepper stepper (*processor.parameters().getParameter (param::sound[velmora::kick].id),
                     names::sounds (velmora::kick));

    EXPECT_EQ (stepper.getPrevButton().getTooltip(), "Previous kick sound");
    EXPECT_EQ (stepper.getNextButton().getTooltip(), "Next kick sound");
    EXPECT_EQ (stepper.getValueButton().getTooltip(), "Kick sound: click for the list, or use the arrows");
    // A property that was never set reads as false here, so the flag must really be present on the
    // read-out.
    EXPECT_TRUE (static_cast<bool> (stepper.getValueButton().getProperties()["lcdButton"]));
}

// Each row gives the titles a screen reader should announce for one parameter. The test then
// presses the next arrow through its accessibility action, without a mouse event.
TEST (Stepper, ScreenReadersHearWhichParameterTheArrowsAndTheReadOutStep)
{
    const struct
    {
        const char* id;
        names::List list;
        const char *previous, *readOut, *next;
    } cases[] = {
        { param::chords.id, names::listOf (names::chords), "Previous chords", "Chords", "Next chords" },
        { param::key.id, names::listOf (names::key), "Previous key", "Key", "Next key" },
        { param::sound[velmora::kick].id, names::sounds (velmora::kick), "Previous kick sound", "Kick sound",
          "Next kick sound" },
        { param::pattern[velmora::stabs].id, names::patterns (velmora::stabs), "Previous stabs rhythm", "Stabs rhythm",
          "Next stabs rhythm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Processor processor;
        Stepper stepper (*processor.parameters().getParameter (c.id), c.list);
        stepper.setBounds (0, 0, 186, 28);
        stepper.addToDesktop (0); // only a component on screen has an accessibility handler

        auto* previous = stepper.getPrevButton().getAccessibilityHandler();
        auto* readOut = stepper.getValueButton().getAccessibilityHandler();
        auto* next = stepper.getNextButton().getAccessibilityHandler();
        ASSERT_TRUE (previous != nullptr && readOut != nullptr && next != nullptr);

        EXPECT_EQ (previous->getTitle(), c.previous);
        EXPECT_EQ (readOut->getTitle(), c.readOut);
        EXPECT_EQ (next->getTitle(), c.next);
        EXPECT_EQ (previous->getRole(), juce::AccessibilityRole::button);
        // The read-out is a button in code but must be announced as a combo box, since it holds a
        // value and opens a list.
        EXPECT_EQ (readOut->getRole(), juce::AccessibilityRole::comboBox);
        EXPECT_EQ (next->getRole(), juce::AccessibilityRole::button);

        // Starts from whatever the new processor holds, so the test does not depend on any
        // parameter's default.
        const auto start = choiceOf (processor, c.id);
        ASSERT_NE (readOut->getValueInterface(), nullptr);
        EXPECT_EQ (readOut->getValueInterface()->getCurrentValueAsString(), juce::String (c.list[start]));

        EXPECT_TRUE (next->getActions().invoke (juce::AccessibilityActionType::press));
        deliverPendingMessages();
        // The modulo keeps the expectation right even when a parameter starts on its last entry:
        // in a list of 6, index 5 leads to 0.
        const auto stepped = (start + 1) % c.list.size;
        EXPECT_EQ (choiceOf (processor, c.id), stepped);
        EXPECT_EQ (readOut->getValueInterface()->getCurrentValueAsString(), juce::String (c.list[stepped]));
    }
}

} // namespace
