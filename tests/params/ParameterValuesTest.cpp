#include "params/ParameterValues.h"
#include "Names.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace velmora
{
namespace
{
    std::unique_ptr<juce::XmlElement> stateOf (const char* text) { return juce::parseXML (juce::String (text)); }
} // namespace

TEST (ParameterTable, EverySlotHoldsTheParameterItNames)
{
    for (int p = 0; p < numParts; ++p)
    {
        EXPECT_EQ (parameterIndex (pid::on[p]), slot::on (p));
        EXPECT_EQ (parameterIndex (pid::sound[p]), slot::sound (p));
        EXPECT_EQ (parameterIndex (pid::pattern[p]), slot::pattern (p));
        EXPECT_EQ (parameterIndex (pid::level[p]), slot::level (p));
    }

    const std::pair<const char*, int> loopAndMix[] = { { pid::chords, slot::chords }, { pid::key, slot::key },
                                                       { pid::bars, slot::bars },     { pid::swing, slot::swing },
                                                       { pid::space, slot::space },   { pid::bpm, slot::bpm },
                                                       { pid::lights, slot::lights }, { pid::volume, slot::volume } };
    for (const auto& [id, index] : loopAndMix)
        EXPECT_EQ (parameterIndex (id), index) << id;

    EXPECT_EQ (parameterIndex ("vm_nothing"), -1);
    EXPECT_EQ (parameterIndex (""), -1);
}

TEST (ParameterValues, DefaultsMakeTheDefaultLoopAndMix)
{
    const ParameterValues values;
    const Settings loop;
    const MixSettings mix;

    const auto settings = values.settings();
    const auto mixed = values.mix();
    for (int p = 0; p < numParts; ++p)
    {
        EXPECT_EQ (settings.on[p], loop.on[p]);
        EXPECT_EQ (mixed.sound[p], mix.sound[p]);
        EXPECT_EQ (settings.pattern[p], loop.pattern[p]);
        EXPECT_EQ (mixed.levelDb[p], mix.levelDb[p]);
    }
    EXPECT_EQ (settings.chords, loop.chords);
    EXPECT_EQ (settings.key, loop.key);
    EXPECT_EQ (settings.bars, loop.bars);
    EXPECT_FLOAT_EQ (settings.swing, loop.swing);
    EXPECT_FLOAT_EQ (mixed.space, mix.space);
    EXPECT_EQ (mixed.volumeDb, mix.volumeDb);
    EXPECT_EQ (values.tempo(), 124.0);
}

TEST (ParameterValues, ValuesBecomeTheLoopAndMixInTheirUnits)
{
    ParameterValues values;
    values.set (slot::on (clap), 0.0f);
    values.set (slot::sound (stabs), 6.0f);
    values.set (slot::pattern (hats), 3.0f);
    values.set (slot::level (kick), -12.5f);
    values.set (slot::chords, 5.0f);
    values.set (slot::key, 2.0f);
    values.set (slot::swing, 30.0f);
    values.set (slot::space, 100.0f);
    values.set (slot::volume, 3.0f);
    values.set (slot::bpm, 97.0f);

    const auto settings = values.settings();
    const auto mix = values.mix();
    EXPECT_FALSE (settings.on[clap]);
    EXPECT_EQ (mix.sound[stabs], 6);
    EXPECT_EQ (settings.pattern[hats], 3);
    EXPECT_FLOAT_EQ (mix.levelDb[kick], -12.5f);
    EXPECT_EQ (settings.chords, 5);
    EXPECT_EQ (settings.key, 2);
    EXPECT_FLOAT_EQ (settings.swing, 0.3f);
    EXPECT_FLOAT_EQ (mix.space, 1.0f);
    EXPECT_FLOAT_EQ (mix.volumeDb, 3.0f);
    EXPECT_EQ (values.tempo(), 97.0);

    // The bars choice is an index into "1", "2", "4".
    for (const auto& [index, bars] : { std::pair { 0.0f, 1 }, std::pair { 1.0f, 2 }, std::pair { 2.0f, 4 } })
    {
        values.set (slot::bars, index);
        EXPECT_EQ (values.settings().bars, bars);
    }
}

TEST (ParameterValues, SetLimitsToTheRangeAndSnapsToAStep)
{
    struct Case
    {
        int slot;
        float set;
        float held;
    };

    const Case cases[] = {
        { slot::level (kick), 99.0f, 6.0f },   { slot::level (kick), -99.0f, -36.0f },
        { slot::level (kick), -3.04f, -3.0f }, { slot::bpm, 123.6f, 124.0f },
        { slot::sound (kick), 20.0f, 7.0f },   { slot::sound (clap), -1.0f, 0.0f },
        { slot::pattern (stabs), 2.5f, 2.0f }, // halves round to even, as JUCE's choices did
        { slot::pattern (stabs), 3.5f, 4.0f }, { slot::on (hats), 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        ParameterValues values;
        values.set (c.slot, c.set);
        EXPECT_NEAR (values[c.slot], c.held, 1e-5f)
            << parameterTable()[static_cast<size_t> (c.slot)].id << " " << c.set;
    }
}

TEST (ParameterValues, RestoreTakesWhatAStateValidlyHolds)
{
    ParameterValues values;
    values.set (slot::bpm, 90.0f);
    values.set (slot::swing, 40.0f);
    values.set (slot::key, 3.0f);
    values.set (slot::volume, -10.0f);

    const auto state = stateOf (R"(<QLMVelmora>
        <PARAM id="vm_kick_level" value="-7.5"/>
        <PARAM id="vm_bpm" value="nan"/>
        <PARAM id="vm_swing"/>
        <PARAM id="vm_space" value="250"/>
        <PARAM id="vm_chords" value="1"/>
        <PARAM id="vm_chords" value="4"/>
        <PARAM id="vm_volume" value="1e999"/>
        <PARAM id="vm_unknown" value="3"/>
        <OTHER id="vm_stab_sound" value="5"/>
    </QLMVelmora>)");
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (values.restore (*state));

    EXPECT_FLOAT_EQ (values[slot::level (kick)], -7.5f); // restored
    EXPECT_EQ (values[slot::bpm], 90.0f); // not a number: kept
    EXPECT_EQ (values[slot::swing], 15.0f); // named without a value: the default
    EXPECT_EQ (values[slot::space], 100.0f); // limited to the range
    EXPECT_EQ (values[slot::chords], 4.0f); // the later entry counts
    EXPECT_EQ (values[slot::volume], -10.0f); // too large for a float: kept
    EXPECT_EQ (values[slot::key], 3.0f); // not named: kept
    EXPECT_EQ (values[slot::sound (stabs)], 5.0f); // any element naming a parameter counts, as in the host's tree
}

TEST (ParameterValues, RestoreRefusesTreesThatAreNotOurStates)
{
    ParameterValues values;
    values.set (slot::bpm, 90.0f);

    for (const auto* text :
         { R"(<Other><PARAM id="vm_bpm" value="150"/></Other>)", R"(<PARAM id="vm_bpm" value="150"/>)" })
    {
        const auto state = stateOf (text);
        ASSERT_NE (state, nullptr);
        EXPECT_FALSE (values.restore (*state)) << text;
        EXPECT_EQ (values[slot::bpm], 90.0f) << text;
    }
}

TEST (ParameterValues, RandomLoopDrawsNineChoicesRepeatablyAndInRange)
{
    juce::Random first (42);
    juce::Random second (42);
    const auto draws = drawRandomLoop (first);
    const auto again = drawRandomLoop (second);

    std::set<int> drawn;
    for (size_t i = 0; i < draws.size(); ++i)
    {
        EXPECT_EQ (draws[i].parameter, again[i].parameter);
        EXPECT_EQ (draws[i].choice, again[i].choice);

        const auto& row = parameterTable()[static_cast<size_t> (draws[i].parameter)];
        EXPECT_EQ (row.kind, ParameterRow::Kind::choice);
        EXPECT_GE (draws[i].choice, 0);
        EXPECT_LT (draws[i].choice, row.choices.size());
        drawn.insert (draws[i].parameter);
    }

    // Every part's sound and rhythm and the chords, each once.
    EXPECT_EQ (drawn.size(), 9u);
    EXPECT_TRUE (drawn.count (slot::chords));
    for (int p = 0; p < numParts; ++p)
        EXPECT_TRUE (drawn.count (slot::sound (p)) && drawn.count (slot::pattern (p)));
}

} // namespace velmora
