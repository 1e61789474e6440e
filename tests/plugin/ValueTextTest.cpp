/*
 * Turns typed text into parameter values and values into text, and checks how Parameter holds on
 * to its value when it is sent something unusable. The first two tests call valueFromText and
 * textFromValue directly with a parameter's table row; the others go through the parameter as a
 * host would. Loops over the parameters use one index both for the processor's list and for
 * expectedParameters, so the two must keep the same order. The last test sweeps each parameter
 * beside a JUCE one built from the same data.
 */
#include "params/ValueText.h"
#include "Names.h"
#include "ParameterTable.h"
#include "ProcessorHarness.h"
#include "plugin/Parameters.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    // The ID must be one the processor has, since the looked-up pointer is dereferenced at once. A
    // parameter of another class makes the reference cast throw.
    Parameter& parameterOf (Processor& processor, const char* id)
    {
        return dynamic_cast<Parameter&> (*processor.parameters().getParameter (id));
    }

    Parameter& parameterAt (Processor& processor, int index)
    {
        return dynamic_cast<Parameter&> (*processor.getParameters()[index]);
    }

    // The normalised values a parameter's listeners are told of.
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        // Listens from construction to destruction, so it must not outlive the parameter. The test
        // makes one per bad value, which gives each an empty list to start from.
        explicit Heard (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~Heard() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
    };

    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // The parameter as JUCE's own classes made it before, with the same range, choices and texts.
    std::unique_ptr<juce::RangedAudioParameter> asJuceMadeIt (const Parameter& ours)
    {
        const juce::ParameterID id { ours.getParameterID(), 1 };
        const auto name = ours.getName (100);
        // JUCE's constructors want the default in the parameter's own units, an index for a
        // choice, while getDefaultValue() is normalised to 0 to 1.
        const auto defaultValue = ours.convertFrom0to1 (ours.getDefaultValue());

        switch (ours.row().kind)
        {
            case ParameterRow::Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (id, name, ours.row().choices,
                                                                     static_cast<int> (defaultValue));
            case ParameterRow::Kind::onOff:
                return std::make_unique<juce::AudioParameterBool> (id, name, defaultValue > 0.5f);
            // Leaves the switch for the float parameter built below, which is the case for plain
            // numbers.
            case ParameterRow::Kind::number: break;
        }

        // The lambda holds `ours` by reference, so the result must not outlive it. It also shares
        // textFromValue with our class: for numbers, comparing texts shows that the right value
        // reaches that function, not that its wording is unchanged.
        return std::make_unique<juce::AudioParameterFloat> (
            id, name, ours.getNormalisableRange(), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [&ours] (float value, int) { return textFromValue (ours.row(), value); }));
    }
} // namespace

TEST (ValueText, ReadsNumbersWithTheirUnitChoicesByNameAndSwitchesAndRefusesTheRest)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<float> value; // empty: refused
    };

    // Left empty, which marks a row whose text must not be read. A number outside the range is not
    // refused but limited, so "-99 dB" gives -36 and "1e30" gives 6 for the volume, while "1e999",
    // too large for any float or double, is refused. Choices go by name: for the bars "4" gives
    // index 2, and "3" is refused because no choice is called that.
    const std::optional<float> refused;

    const Case cases[] = {
        { param::level[0].id, "-6", -6.0f },
        { param::level[0].id, "-6 dB", -6.0f },
        { param::level[0].id, "-6dB", -6.0f },
        { param::level[0].id, "  -6.5 db ", -6.5f },
        { param::level[0].id, "+2.25", 2.25f },
        { param::level[0].id, ".5", 0.5f },
        { param::level[0].id, "-1e1 dB", -10.0f },
        { param::level[0].id, "-99 dB", -36.0f }, // limited to the range
        { param::volume.id, "1e30", 6.0f },
        { param::space.id, "25 %", 25.0f },
        { param::space.id, "25%", 25.0f },
        { param::swing.id, "120", 100.0f },
        { param::bpm.id, "124 BPM", 124.0f },
        { param::bpm.id, "98 bpm", 98.0f },
        { param::bpm.id, "20", 80.0f },
        { param::key.id, "C#", 1.0f },
        { param::key.id, "c#", 1.0f },
        { param::sound[3].id, " WARM pad ", 6.0f },
        { param::pattern[1].id, "2 & 4 + ghosts", 1.0f },
        { param::bars.id, "4", 2.0f }, // a name, not an index
        { param::lights.id, "calm", 1.0f },
        { param::on[0].id, "off", 0.0f },
        { param::on[0].id, "On", 1.0f },
        { param::on[0].id, "0", 0.0f },
        { param::on[0].id, "TRUE", 1.0f },

        { param::space.id, "", refused },
        { param::space.id, "   ", refused },
        { param::space.id, "abc", refused },
        { param::space.id, "nan", refused },
        { param::space.id, "NaN %", refused },
        { param::space.id, "inf", refused },
        { param::space.id, "-infinity", refused },
        { param::space.id, "1e999", refused },
        { param::space.id, "0x10", refused },
        { param::space.id, "25 % more", refused },
        { param::space.id, "25 dB", refused },
        { param::space.id, "25,5", refused },
        { param::space.id, "%", refused },
        { param::space.id, "- 5", refused },
        { param::space.id, "5e", refused },
        { param::space.id, ".", refused },
        { param::bpm.id, "124 BPM BPM", refused },
        { param::key.id, "H", refused },
        { param::key.id, "1", refused }, // choices are named, not numbered
        { param::bars.id, "3", refused },
        { param::sound[0].id, "", refused },
        { param::on[0].id, "maybe", refused },
        { param::on[0].id, "2", refused },
        { param::on[0].id, "", refused },
    };

    const auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.text + "\"");
        const auto value = valueFromText (parameterOf (*processor, c.id).row(), c.text);
        // ASSERT, so that beyond this line both sides have a value or neither has, and reading
        // `*c.value` below is valid.
        ASSERT_EQ (value.has_value(), c.value.has_value());
        if (value)
        {
            EXPECT_FLOAT_EQ (*value, *c.value);
        }
    }
}

TEST (ValueText, EveryShownTextReadsBackAsTheValueItShows)
{
    const auto processor = makeProcessor();

    for (int i = 0; i < 24; ++i)
    {
        auto& parameter = parameterAt (*processor, i);
        SCOPED_TRACE (parameter.getParameterID());
        const auto& range = parameter.getNormalisableRange();

        // The number of intervals in the range, which needs an interval above zero. A range of 0
        // to 100 in steps of 1 would give 100 intervals and so 101 values, which is why the loop
        // includes `steps` itself.
        const auto steps = juce::roundToInt ((range.end - range.start) / range.interval);
        for (int step = 0; step <= steps; ++step)
        {
            const auto held = parameter.convertFrom0to1 (static_cast<float> (step) / static_cast<float> (steps));
            const auto shown = textFromValue (parameter.row(), held);
            const auto read = valueFromText (parameter.row(), shown);
            ASSERT_TRUE (read.has_value()) << shown;
            // The number that was read goes to normalised and back first, which snaps it to the
            // parameter's grid as `held` was. That makes an exact comparison fair even if the text
            // shows fewer digits than the float has.
            EXPECT_EQ (parameter.convertFrom0to1 (parameter.convertTo0to1 (*read)), held) << shown;
        }
    }
}

TEST (Parameters, RefusedTextLeavesTheValueWhereItWas)
{
    const auto processor = makeProcessor();

    for (int i = 0; i < 24; ++i)
    {
        auto& parameter = parameterAt (*processor, i);
        SCOPED_TRACE (parameter.getParameterID());
        // Still the default here, which is why the text is compared with the table's below.
        // getValueForText has to return a normalised number even for text it refuses, so the value
        // stays put just when that number is the current one.
        const auto before = parameter.getValue();

        // What a host does with the text its user typed.
        parameter.setValueNotifyingHost (parameter.getValueForText ("abc"));
        EXPECT_EQ (parameter.getValue(), before);
        EXPECT_EQ (parameter.getCurrentValueAsText(), expectedParameters[i].text);
    }

    auto& level = parameterOf (*processor, param::level[2].id);
    // The counterpart to the loop: a parameter that ignored text altogether would pass the checks
    // above but fail here.
    level.setValueNotifyingHost (level.getValueForText ("-12.5dB"));
    EXPECT_FLOAT_EQ (rawValue (*processor, param::level[2].id), -12.5f);
}

TEST (Parameters, ValuesThatAreNotFiniteLeaveEveryParameterAsItWas)
{
    const auto processor = makeProcessor();

    for (int i = 0; i < 24; ++i)
    {
        auto& parameter = parameterAt (*processor, i);
        SCOPED_TRACE (parameter.getParameterID());

        // Away from the default, and off the ends of the range, where a clamped infinity would land.
        parameter.setValueNotifyingHost (parameter.isDiscrete() ? 1.0f / 3.0f : 0.4f);
        // Read back and not assumed, because a stepped parameter may move the number it was sent
        // to its nearest step.
        const auto value = parameter.getValue();
        const auto raw = rawValue (*processor, expectedParameters[i].id);
        const auto text = parameter.getCurrentValueAsText();

        for (const auto bad : { notANumber, infinity, -infinity })
        {
            // Made after the parameter was moved, so it hears nothing of that change, just what
            // follows from the bad value.
            Heard heard (parameter);
            parameter.setValueNotifyingHost (bad);
            EXPECT_EQ (parameter.getValue(), value) << bad;
            EXPECT_EQ (parameter.get(), raw) << bad;
            EXPECT_EQ (rawValue (*processor, expectedParameters[i].id), raw) << bad;
            EXPECT_EQ (parameter.getText (bad, 100), text) << bad;

            // Listeners, the host among them, first hear what was sent, then the value kept, which
            // comes as a posted message: how soon it is delivered is up to the system, so the test
            // waits until everything posted so far has been.
            deliverPendingMessages();
            // ASSERT also protects the next line, as back() on an empty vector is undefined. Two
            // entries are the bad number as it was sent and the correction after it.
            ASSERT_EQ (heard.values.size(), 2u) << bad;
            EXPECT_EQ (heard.values.back(), value) << bad;
        }
    }
}

// Songs and automation lanes saved when the parameters were JUCE's float, choice and bool
// parameters must land on the same values, steps and texts.
TEST (Parameters, NormalisedValuesMapAsWithJucesOwnParameters)
{
    const auto processor = makeProcessor();

    for (int i = 0; i < 24; ++i)
    {
        auto& ours = parameterAt (*processor, i);
        const auto juceMade = asJuceMadeIt (ours);
        auto& theirs = static_cast<juce::AudioProcessorParameter&> (*juceMade);
        SCOPED_TRACE (ours.getParameterID());

        EXPECT_EQ (ours.getDefaultValue(), theirs.getDefaultValue());
        EXPECT_EQ (ours.getNumSteps(), theirs.getNumSteps());
        EXPECT_EQ (ours.isDiscrete(), theirs.isDiscrete());
        EXPECT_EQ (ours.isBoolean(), theirs.isBoolean());
        EXPECT_EQ (ours.getLabel(), theirs.getLabel());

        // 2001 points, 0.0005 apart, so most fall between the steps of a parameter with few
        // choices. That tests where each class rounds from one step to the next, which decides
        // what an old automation lane lands on.
        for (int step = 0; step <= 2000; ++step)
        {
            const auto normalised = static_cast<float> (step) / 2000.0f;
            // setValue tells no listeners, so the JUCE parameter can be driven the same way
            // although it was never added to a processor.
            ours.setValue (normalised);
            theirs.setValue (normalised);

            // A switch of JUCE's kept the very number it was sent; its value was the same.
            const auto held = ours.convertFrom0to1 (ours.getValue());
            EXPECT_EQ (held, juceMade->convertFrom0to1 (theirs.getValue())) << normalised;
            // Sent 0.3, a JUCE switch reports 0.3 while its value is off. The stored numbers are
            // therefore compared for the other kinds alone, and switches by the converted value
            // above.
            if (! ours.isBoolean())
            {
                EXPECT_EQ (ours.getValue(), theirs.getValue()) << normalised;
            }

            // The first check asks for the text of a number that may lie between steps, the second
            // for the text of the value actually held. Hosts can show either, so both have to
            // agree with JUCE's.
            EXPECT_EQ (ours.getText (normalised, 100), theirs.getText (normalised, 100)) << normalised;
            EXPECT_EQ (ours.getText (ours.getValue(), 100), theirs.getCurrentValueAsText()) << normalised;
        }
    }
}

} // namespace velmora
