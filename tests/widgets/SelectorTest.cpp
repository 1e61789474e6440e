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
    button.triggerClick();
    pumpMessages();
}
} // namespace

TEST (Selector, LightsTheCurrentChoiceAndNamesItsButtons)
{
    Processor processor;
    ui::Selector bars (processor.apvts, pid::bars, { "1", "2", "4" });

    ASSERT_EQ (bars.getNumButtons(), 3);
    EXPECT_EQ (bars.getCurrent(), 2);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bars.getButton (i).getToggleState(), i == 2);

    ui::Selector lights (processor.apvts, pid::lights, { "FULL", "CALM" });
    EXPECT_EQ (lights.getButton (0).getTitle(), "Lights: FULL");
}

TEST (Selector, ClickSetsTheChoiceAsOneGesture)
{
    Processor processor;
    auto& parameter = *processor.apvts.getParameter (pid::lights);
    ui::Selector lights (processor.apvts, pid::lights, { "FULL", "CALM" });
    std::vector<int> reported;
    lights.onChange = [&reported] (int index) { reported.push_back (index); };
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
    EXPECT_EQ (log.changes, 1);
    EXPECT_EQ (log.begins, 1);
}

TEST (Selector, FollowsChangesMadeElsewhere)
{
    Processor processor;
    ui::Selector key (processor.apvts, pid::key,
                      juce::StringArray ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"));
    int reported = -1;
    key.onChange = [&reported] (int index) { reported = index; };

    setPlainValue (*processor.apvts.getParameter (pid::key), 4.0f);
    EXPECT_EQ (key.getCurrent(), 4);
    EXPECT_EQ (reported, 4);
    EXPECT_TRUE (key.getButton (4).getToggleState());
    EXPECT_FALSE (key.getButton (9).getToggleState());
}

TEST (Selector, LaysButtonsOutInEqualCells)
{
    struct Case
    {
        bool horizontal;
        int w, h;
        std::vector<juce::Rectangle<int>> buttons;
    };

    // Pixels left over by the division stay empty at the right or bottom.
    const Case cases[] = {
        { true, 230, 24, { { 1, 0, 74, 24 }, { 77, 0, 74, 24 }, { 153, 0, 74, 24 } } },
        { false, 60, 100, { { 0, 1, 60, 31 }, { 0, 34, 60, 31 }, { 0, 67, 60, 31 } } },
        { true, 4, 20, { { 1, 0, 0, 20 }, { 2, 0, 0, 20 }, { 3, 0, 0, 20 } } },
    };

    Processor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        ui::Selector bars (processor.apvts, pid::bars, { "1", "2", "4" });
        bars.horizontal = c.horizontal;
        bars.setSize (c.w, c.h);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (bars.getButton (i).getBounds(), c.buttons[static_cast<size_t> (i)]);
    }
}

TEST (Selector, ScreenReadersHearRadioButtonsAndWhichOneIsChosen)
{
    Processor processor;
    auto& parameter = *processor.apvts.getParameter (pid::bars);
    ui::Selector bars (processor.apvts, pid::bars, { "1 BAR", "2 BARS", "4 BARS" });
    bars.setBounds (0, 0, 230, 30);
    bars.addToDesktop (0); // only a component on screen has an accessibility handler
    ParameterLog log (parameter);

    const auto handler = [&bars] (int index) { return bars.getButton (index).getAccessibilityHandler(); };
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
    pumpMessages();
    EXPECT_EQ (chosen(), "Bars: 2 BARS");
    EXPECT_EQ (plainValue (parameter), 1.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    // Whatever a screen reader does to the chosen button, it stays chosen.
    for (const auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle })
    {
        handler (1)->getActions().invoke (action);
        pumpMessages();
        EXPECT_EQ (chosen(), "Bars: 2 BARS");
    }
    EXPECT_EQ (log.changes, 1);

    setPlainValue (parameter, 0.0f);
    EXPECT_EQ (chosen(), "Bars: 1 BAR") << "a change made elsewhere";
}
