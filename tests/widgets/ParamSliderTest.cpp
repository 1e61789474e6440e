/*
 * Checks that ui::ParamSlider and the parameter it is built on stay in step, whichever side moves
 * first. A test builds a fresh processor, so that parameters start at their defaults, then a
 * slider on one of them, drives the slider by key or typed text or the parameter directly, and
 * reads the result back. Where gestures matter, a ParameterLog counts value changes and the begin
 * and end of each gesture. The processor is declared first because the slider and the log refer to
 * its parameter and must be destroyed before it.
 */
#include <gtest/gtest.h>

#include "Names.h"
#include "plugin/Processor.h"
#include "theme/LookAndFeel.h"
#include "widgets/ParamSlider.h"
#include "widgets/WidgetTestSupport.h"

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::widgets_test;

namespace
{
const auto shift = juce::ModifierKeys::shiftModifier;

// One unstepped parameter, to show the fine step where no parameter step rounds it away.
class UnsteppedProcessor : public juce::AudioProcessor
{
public:
    // The range is given no interval, so values between 0 and 1 are not rounded to a step. The
    // default of 0.5 lies far from both ends, so no small move is clamped. The null argument means
    // there is no undo manager.
    UnsteppedProcessor()
        : tree (*this, nullptr, "T",
                { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "free", 1 }, "Free",
                                                               juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f) })
    {
    }

    // AudioProcessor leaves these functions pure virtual, so they must be defined before the class
    // can be instantiated. They do nothing, as the test only needs the parameter.
    const juce::String getName() const override { return "T"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Built with *this, so it adds its parameter to this processor. It is public so that a test
    // can fetch "free" from it.
    juce::AudioProcessorValueTreeState tree;
};

// Finds the text box by type, since juce::Slider keeps it as a Label child and offers no accessor
// for it. Returns the first Label, or null if the slider has none. The slider owns the result and
// may replace it when its look changes, so fetch it after such a change.
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
} // namespace

TEST (ParamSlider, StartsFromTheParameterAndShowsItsText)
{
    Processor processor;
    ui::ParamSlider slider (*processor.parameters().getParameter (param::level[1].id));

    EXPECT_DOUBLE_EQ (slider.getMinimum(), -36.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 6.0);
    EXPECT_NEAR (slider.getValue(), -4.0, 1e-6);
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), -4.0, 1e-6);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "-4.0 dB");
    EXPECT_NEAR (slider.getValueFromText ("-12.5 dB"), -12.5, 1e-6);

    // Built from explicit UTF-8, because juce::String's plain char constructor expects ASCII only.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    EXPECT_EQ (slider.getTooltip(),
               "Clap level  " + dot + "  drag, scroll or type a value  " + dot + "  double-click resets");
    EXPECT_EQ (slider.getTitle(), "Clap level");
}

TEST (ParamSlider, KeysMoveTheValue)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        float start;
        juce::KeyPress key;
        float expected;
    };

    // Levels span 42 dB in 0.1 dB steps, so 1 % is 0.42 dB and lands on 0.4 dB.
    const Case cases[] = {
        { "up", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::upKey), 0.4f },
        { "right", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::rightKey), 0.4f },
        { "down", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::downKey), -0.4f },
        { "left", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::leftKey), -0.4f },
        { "page up", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::pageUpKey), 4.2f },
        { "page down", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::pageDownKey), -4.2f },
        { "up at 99.5 %", param::level[0].id, 5.8f, juce::KeyPress (juce::KeyPress::upKey), 6.0f },
        { "up at the top", param::level[0].id, 6.0f, juce::KeyPress (juce::KeyPress::upKey), 6.0f },
        { "page down near the bottom", param::level[0].id, -34.0f, juce::KeyPress (juce::KeyPress::pageDownKey),
          -36.0f },
        // A thousandth of the range is shorter than one step: Shift moves by exactly one step.
        { "shift up", param::level[0].id, 0.0f, juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.1f },
        { "shift down", param::bpm.id, 124.0f, juce::KeyPress (juce::KeyPress::downKey, shift, 0), 123.0f },
        { "shift up at the top", param::bpm.id, 160.0f, juce::KeyPress (juce::KeyPress::upKey, shift, 0), 160.0f },
        { "home", param::volume.id, 0.0f, juce::KeyPress (juce::KeyPress::homeKey), -24.0f },
        { "end", param::volume.id, 0.0f, juce::KeyPress (juce::KeyPress::endKey), 6.0f },
        { "delete", param::level[1].id, -20.0f, juce::KeyPress (juce::KeyPress::deleteKey), -4.0f },
        { "backspace", param::bpm.id, 90.0f, juce::KeyPress (juce::KeyPress::backspaceKey), 124.0f },
    };

    // Each case gets its own processor and slider, so no value or gesture carries over to the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        auto& parameter = *processor.parameters().getParameter (c.parameter);
        ui::ParamSlider slider (*processor.parameters().getParameter (c.parameter));
        // Set after the slider exists, so the slider has to follow it, and before the log is
        // attached, so this change is not counted.
        setPlainValue (parameter, c.start);
        ParameterLog log (parameter);

        // The key counts as handled even where the value cannot move, as with "up at the top".
        EXPECT_TRUE (slider.keyPressed (c.key));
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-4);
        EXPECT_NEAR (plainValue (parameter), c.expected, 1e-4);

        // A key that leaves the value where it was must not open a gesture. "up at the top" goes
        // from 6.0 to 6.0 and expects no change and no gesture, while "up at 99.5 %" goes from 5.8
        // to 6.0, cut short by the end of the range, and expects one of each.
        const auto moved = std::abs (c.expected - c.start) > 1e-4f;
        EXPECT_EQ (log.changes, moved ? 1 : 0);
        EXPECT_EQ (log.begins, moved ? 1 : 0); // each move is one complete gesture
        EXPECT_EQ (log.ends, log.begins);
    }
}

TEST (ParamSlider, ShiftMovesOneTenthAsFarWhereTheRangeAllows)
{
    UnsteppedProcessor processor;
    ui::ParamSlider slider (*processor.tree.getParameter ("free"));

    // One per cent of a range of 1 is 0.01, so 0.5 becomes 0.51. With Shift the move is 0.001,
    // giving 0.511, and Shift with the left key takes that back to 0.51.
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (slider.getValue(), 0.51, 1e-6);

    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, shift, 0));
    EXPECT_NEAR (slider.getValue(), 0.511, 1e-6);

    slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, shift, 0));
    EXPECT_NEAR (slider.getValue(), 0.51, 1e-6);
}

TEST (ParamSlider, ReturnOpensTheValueBoxAndOtherKeysGoToTheSlider)
{
    Processor processor;
    ui::ParamSlider slider (*processor.parameters().getParameter (param::swing.id));
    slider.setBounds (0, 0, 90, 100);

    auto* box = valueBoxOf (slider);
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isBeingEdited());

    // An unused key is reported as not handled, so that it can travel on to the parent component,
    // and the value stays at its default of 15.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a')));
    EXPECT_NEAR (slider.getValue(), 15.0, 1e-6);

    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (box->isBeingEdited());
    // Passing true discards the editor's text, so closing it sets no value.
    box->hideEditor (true);
}

TEST (ParamSlider, FollowsChangesMadeElsewhere)
{
    Processor processor;
    auto& tempo = *processor.parameters().getParameter (param::bpm.id);
    ui::ParamSlider slider (*processor.parameters().getParameter (param::bpm.id));

    setPlainValue (tempo, 140.0f);
    // No messages are delivered in between, so the slider must have followed within the call that
    // set the parameter.
    EXPECT_NEAR (slider.getValue(), 140.0, 1e-4);
}

TEST (ParamSlider, ValueBoxIsThemedWhenTheWindowsLookAndFeelCameFirst)
{
    Processor processor;
    theme::LookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);

    ui::ParamSlider slider (*processor.parameters().getParameter (param::swing.id));
    // The slider was built without a parent, so it can only find the window's look and feel from
    // here on. The box is looked up afterwards, in case the slider replaced it.
    window.addAndMakeVisible (slider);

    auto* box = valueBoxOf (slider);
    ASSERT_NE (box, nullptr);
    // A property that was never set converts to false, so this fails for a box without the mark.
    EXPECT_TRUE (static_cast<bool> (box->getProperties()["lcd"]));
    EXPECT_EQ (box->getText(), "15 %");

    // Detached first, so that clearing the window's look and feel is not passed down to the
    // slider.
    window.removeChildComponent (&slider);
    window.setLookAndFeel (nullptr);
}

TEST (ParamSlider, TypedTextSetsTheValueOrIsRefusedAndTheBoxShowsTheValueAgain)
{
    struct Case
    {
        const char* parameter;
        const char* typed;
        float expected; // from the default
        const char* shown;
    };

    // Text that is not a finite number is refused and leaves the default, while a number outside
    // the range is clamped. So "300 BPM" gives 160, but "1e999", too large for a double, stays at
    // 124, and "-inf" does not drop the volume to its minimum. Spaces around the number and a
    // missing unit are accepted; stray characters after the unit are not.
    const Case cases[] = {
        { param::space.id, "40", 40.0f, "40 %" },         { param::space.id, " 40% ", 40.0f, "40 %" },
        { param::space.id, "nan", 25.0f, "25 %" },        { param::space.id, "abc", 25.0f, "25 %" },
        { param::space.id, "", 25.0f, "25 %" },           { param::swing.id, "NaN", 15.0f, "15 %" },
        { param::bpm.id, "nan", 124.0f, "124 BPM" },      { param::bpm.id, "1e999", 124.0f, "124 BPM" },
        { param::bpm.id, "300 BPM", 160.0f, "160 BPM" },  { param::level[0].id, "-6dB", -6.0f, "-6.0 dB" },
        { param::level[0].id, "-6 dB!", 0.0f, "0.0 dB" }, { param::volume.id, "-inf", -4.0f, "-4.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " <- \"" + c.typed + "\"");
        Processor processor;
        auto& parameter = *processor.parameters().getParameter (c.parameter);
        ui::ParamSlider slider (*processor.parameters().getParameter (c.parameter));
        slider.setBounds (0, 0, 90, 100);
        auto* box = valueBoxOf (slider);
        ASSERT_NE (box, nullptr);
        const auto before = plainValue (parameter);
        ParameterLog log (parameter);

        // Typed into the box and confirmed with Return.
        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText (c.typed);
        // Passing false keeps the typed text, so the label takes it over as Return would make it
        // do.
        box->hideEditor (false);

        EXPECT_NEAR (plainValue (parameter), c.expected, 1e-4);
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-4);
        // The box is rewritten even when the value stays: " 40% " is tidied to "40 %" and "abc"
        // gives way to "25 %".
        EXPECT_EQ (box->getText(), juce::String (c.shown));

        // Refused text must leave no trace on the parameter: "abc" keeps 25 and expects no
        // gesture, while "300 BPM" moves 124 to 160 in a single one.
        const auto moved = std::abs (c.expected - before) > 1e-4f;
        EXPECT_EQ (log.changes, moved ? 1 : 0);
        EXPECT_EQ (log.begins, moved ? 1 : 0);
        EXPECT_EQ (log.ends, log.begins);
    }
}

TEST (ParamSlider, KeepsItsValueWhenTheParameterIsSentOneThatIsNotANumber)
{
    Processor processor;
    auto& space = *processor.parameters().getParameter (param::space.id);
    ui::ParamSlider slider (*processor.parameters().getParameter (param::space.id));
    slider.setBounds (0, 0, 90, 100);
    // Differs from the default of 25, so keeping the value can be told apart from resetting it.
    setPlainValue (space, 40.0f);

    // As the VST3 wrapper passes on what a host sent: the parameter refuses it, but its listeners
    // hear of it all the same, and of the value it kept soon after.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A slider holding NaN never settles: its value and the Value behind it keep updating each
        // other through the message loop, so the test stops here rather than pump messages.
        space.setValueNotifyingHost (bad);
        ASSERT_TRUE (std::isfinite (slider.getValue())) << bad;

        // Until the posted messages have run the slider need only hold a finite number; afterwards
        // it must show the kept 40 again, in the knob and in the box.
        deliverPendingMessages();
        EXPECT_EQ (slider.getValue(), 40.0) << bad;
        EXPECT_EQ (valueBoxOf (slider)->getText(), "40 %") << bad;
    }

    // The next move starts from the value the knob shows.
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // One step up from 40 gives 41. A slider that had fallen back to its default of 25 would end
    // up elsewhere.
    EXPECT_NEAR (plainValue (space), 41.0f, 1e-4);
}
