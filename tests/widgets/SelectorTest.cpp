/*
 * Checks the button group that shows and sets one choice parameter of the plug-in. Each test
 * builds its own Processor first and then binds a Selector to one of its parameters, so the
 * parameter outlives the widget. Changes are driven from both ends: clicks and accessibility
 * actions must reach the parameter, and values set on the parameter must reach the buttons. Clicks
 * arrive as posted messages, so pending messages have to be delivered before the results are read.
 */
#include <gtest/gtest.h>

#include "Names.h"
#include "plugin/Processor.h"
#include "widgets/Selector.h"
#include "widgets/WidgetTestSupport.h"

using namespace velmora;
using namespace velmora::widgets_test;

namespace
{
void click (juce::Button& button)
{
    // triggerClick only posts the click. Without the delivery that follows, the caller would check
    // the state from before it.
    button.triggerClick();
    deliverPendingMessages();
}
} // namespace

TEST (Selector, LightsTheCurrentChoiceAndNamesItsButtons)
{
    Processor processor;
    ui::Selector bars (*processor.parameters().getParameter (param::bars.id), { "1", "2", "4" });

    // An assertion rather than an expectation: with fewer buttons the loop below would ask for
    // ones that do not exist.
    ASSERT_EQ (bars.getNumButtons(), 3);
    // The current choice is an index, not the label: a new Processor stands at index 2, labelled
    // "4".
    EXPECT_EQ (bars.getCurrent(), 2);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bars.getButton (i).getToggleState(), i == 2);

    ui::Selector lights (*processor.parameters().getParameter (param::lights.id), { "FULL", "CALM" });
    // The title carries the parameter's name before the label, as "FULL" alone would not tell a
    // listener what it sets.
    EXPECT_EQ (lights.getButton (0).getTitle(), "Lights: FULL");
}

TEST (Selector, ClickSetsTheChoiceAsOneGesture)
{
    Processor processor;
    auto& parameter = *processor.parameters().getParameter (param::lights.id);
    ui::Selector lights (*processor.parameters().getParameter (param::lights.id), { "FULL", "CALM" });
    std::vector<int> reported;
    lights.onChange = [&reported] (int index) { reported.push_back (index); };
    // Attached after the Selector is built, so the counts cover only what the clicks cause.
    ParameterLog log (parameter);

    click (lights.getButton (1));
    EXPECT_EQ (plainValue (parameter), 1.0f);
    EXPECT_FALSE (lights.getButton (0).getToggleState());
    EXPECT_TRUE (lights.getButton (1).getToggleState());
    EXPECT_EQ (reported, std::vector<int> { 1 });
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    // A click on the lit button keeps it lit and leaves the parameter alone.
    click (lights.getButton (1));
    EXPECT_TRUE (lights.getButton (1).getToggleState());
    EXPECT_EQ (plainValue (parameter), 1.0f);
    // Still the one change from the first click; a repeated write of the same value would make it
    // 2.
    EXPECT_EQ (log.changes, 1);
    EXPECT_EQ (log.begins, 1);
}

TEST (Selector, FollowsChangesMadeElsewhere)
{
    Processor processor;
    ui::Selector key (*processor.parameters().getParameter (param::key.id),
                      juce::StringArray ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"));
    // No button has index -1, so a callback that never came would show.
    int reported = -1;
    key.onChange = [&reported] (int index) { reported = index; };

    setPlainValue (*processor.parameters().getParameter (param::key.id), 4.0f);
    // No messages are delivered in between: the Selector must have followed by the time the
    // parameter call returns.
    EXPECT_EQ (key.getCurrent(), 4);
    EXPECT_EQ (reported, 4);
    EXPECT_TRUE (key.getButton (4).getToggleState());
    EXPECT_FALSE (key.getButton (9).getToggleState());
}

TEST (Selector, LaysButtonsOutInEqualCellsInOrderWithoutTouching)
{
    struct Case
    {
        bool horizontal;
        int w, h;
    };

    // The last two are too short for comfort. In 4 pixels, three equal buttons with two gaps of at
    // least 1 leave 2 pixels to share, so each length must be 0.
    const Case cases[] = {
        { true, 230, 24 }, { true, 140, 32 }, { false, 60, 100 }, { true, 4, 20 }, { false, 30, 5 }
    };

    Processor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.horizontal ? "side by side, " : "stacked, ") + juce::String (c.w) + " x "
                      + juce::String (c.h));
        ui::Selector bars (*processor.parameters().getParameter (param::bars.id), { "1", "2", "4" });
        bars.setHorizontal (c.horizontal);
        bars.setSize (c.w, c.h);

        // Along the row (or column): start, length; across it: start, length.
        const auto along = [&c] (juce::Rectangle<int> r) {
            return c.horizontal ? juce::Range<int> (r.getX(), r.getRight())
                                : juce::Range<int> (r.getY(), r.getBottom());
        };
        const auto across = [&c] (juce::Rectangle<int> r) {
            return c.horizontal ? juce::Range<int> (r.getY(), r.getBottom())
                                : juce::Range<int> (r.getX(), r.getRight());
        };
        const auto length = c.horizontal ? c.w : c.h;
        const auto breadth = c.horizontal ? c.h : c.w;

        for (int i = 0; i < 3; ++i)
        {
            const auto button = bars.getButton (i).getBounds();
            EXPECT_TRUE (bars.getLocalBounds().contains (button)) << i << ": " << button.toString();
            EXPECT_EQ (across (button), juce::Range<int> (0, breadth)) << i;
            EXPECT_EQ (along (button).getLength(), along (bars.getButton (0).getBounds()).getLength()) << i;
            // Allows for gaps and rounding: at 230 long, 230 / 3 - 2 asks for at least 74 of the
            // 76 possible. For lengths 4 and 5 the bound is -1 and demands nothing.
            EXPECT_GE (along (button).getLength(), length / 3 - 2) << i;

            if (i > 0)
            {
                // A range's end is exclusive, so the + 1 demands at least one empty pixel between
                // neighbours.
                EXPECT_GE (along (button).getStart(), along (bars.getButton (i - 1).getBounds()).getEnd() + 1)
                    << "a gap before button " << i;
            }
        }
    }
}

TEST (Selector, ScreenReadersHearRadioButtonsAndWhichOneIsChosen)
{
    Processor processor;
    auto& parameter = *processor.parameters().getParameter (param::bars.id);
    ui::Selector bars (*processor.parameters().getParameter (param::bars.id), { "1 BAR", "2 BARS", "4 BARS" });
    bars.setBounds (0, 0, 230, 30);
    bars.addToDesktop (0); // only a component on screen has an accessibility handler
    ParameterLog log (parameter);

    // Looked up anew on each call instead of kept, since JUCE may replace a component's handler.
    const auto handler = [&bars] (int index) { return bars.getButton (index).getAccessibilityHandler(); };
    // Joins the titles of all checked buttons, so none chosen gives an empty string and two chosen
    // give both names; either fails the comparison with a single title.
    const auto chosen = [&bars, &handler]
    {
        juce::StringArray titles;
        for (int i = 0; i < bars.getNumButtons(); ++i)
        {
            EXPECT_EQ (handler (i)->getRole(), juce::AccessibilityRole::radioButton);
            EXPECT_TRUE (handler (i)->getCurrentState().isCheckable());
            if (handler (i)->getCurrentState().isChecked())
                titles.add (handler (i)->getTitle());
        }
        return titles.joinIntoString (", ").toStdString();
    };

    EXPECT_EQ (chosen(), "Bars: 4 BARS");

    EXPECT_TRUE (handler (1)->getActions().invoke (juce::AccessibilityActionType::press));
    deliverPendingMessages();
    EXPECT_EQ (chosen(), "Bars: 2 BARS");
    EXPECT_EQ (plainValue (parameter), 1.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    // Whatever a screen reader does to the chosen button, it stays chosen.
    for (const auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle })
    {
        // The result is not checked, because invoke returns false for an action the handler does
        // not offer; only the state afterwards matters.
        handler (1)->getActions().invoke (action);
        deliverPendingMessages();
        EXPECT_EQ (chosen(), "Bars: 2 BARS");
    }
    EXPECT_EQ (log.changes, 1);

    setPlainValue (parameter, 0.0f);
    EXPECT_EQ (chosen(), "Bars: 1 BAR") << "a change made elsewhere";
}
