/*
 * Checks how stored parameter values become a loop and a mix. Parameter keys carry an id and a
 * slot, and the slot indexes both the parameter table and a ParameterValues. Values enter through
 * set, which limits and snaps them, or through restore, which reads an XML state; they leave
 * through settings, mix and tempo in the engine's units. The last test draws random choices and
 * checks them against the same table. Each test builds its own values, so none depends on another
 * having run.
 */
#include "params/ParameterValues.h"
#include "Names.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace velmora
{
namespace
{
    // Malformed text makes parseXML return null, so callers assert on the pointer before they
    // dereference it.
    std::unique_ptr<juce::XmlElement> stateOf (const char* text) { return juce::parseXML (juce::String (text)); }
} // namespace

TEST (ParameterTable, EveryKeyNamesItsOwnSlot)
{
    // The list has to name every parameter: the final size check fails when two keys share a slot,
    // but also when the table gains a row that is not added here.
    std::vector<ParameterKey> keys;
    for (int p = 0; p < numParts; ++p)
        keys.insert (keys.end(), { param::on[p], param::sound[p], param::pattern[p], param::level[p] });
    keys.insert (keys.end(), { param::chords, param::key, param::bars, param::swing, param::space, param::bpm,
                               param::lights, param::volume, param::pump, param::fill,
                               param::midiPlay });

    std::set<int> slots;
    for (const auto& key : keys)
    {
        EXPECT_EQ (parameterIndex (key.id), key.slot) << key.id;
        slots.insert (key.slot);
    }
    EXPECT_EQ (slots.size(), static_cast<size_t> (numParameters)) << "two keys share a slot";

    EXPECT_EQ (parameterIndex ("vm_nothing"), -1);
    EXPECT_EQ (parameterIndex (""), -1);
}

TEST (ParameterValues, DefaultsMakeTheDefaultLoopAndMix)
{
    // The expected values come from default-constructed Settings and MixSettings, so a default
    // changed there has to change in the parameter table too.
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
    EXPECT_EQ (mixed.pump, 0.0f);
    EXPECT_EQ (values.tempo(), 124.0);
}

TEST (ParameterValues, ValuesBecomeTheLoopAndMixInTheirUnits)
{
    // Percentages become fractions (a swing of 30 gives 0.3, a pump of 60 gives 0.6), while
    // decibels, tempo and choice indices pass through unchanged. Bars is the exception among the
    // choices and gets its own loop below.
    ParameterValues values;
    values.set (param::on[clap].slot, 0.0f);
    values.set (param::sound[stabs].slot, 6.0f);
    values.set (param::pattern[hats].slot, 3.0f);
    values.set (param::level[kick].slot, -12.5f);
    values.set (param::chords.slot, 5.0f);
    values.set (param::key.slot, 2.0f);
    values.set (param::swing.slot, 30.0f);
    values.set (param::space.slot, 100.0f);
    values.set (param::volume.slot, 3.0f);
    values.set (param::bpm.slot, 97.0f);
    values.set (param::pump.slot, 60.0f);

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
    EXPECT_FLOAT_EQ (mix.pump, 0.6f);
    EXPECT_EQ (values.tempo(), 97.0);

    // The bars choice is an index into "1", "2", "4".
    for (const auto& [index, bars] : { std::pair { 0.0f, 1 }, std::pair { 1.0f, 2 }, std::pair { 2.0f, 4 } })
    {
        values.set (param::bars.slot, index);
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

    // Out-of-range input stops at the nearer end, so a level of 99 is held as 6 and one of -99 as
    // -36. Input in range moves to the nearest step: 123.6 BPM becomes 124, and 0.7 on a switch
    // becomes 1.
    const Case cases[] = {
        { param::level[kick].slot, 99.0f, 6.0f },   { param::level[kick].slot, -99.0f, -36.0f },
        { param::level[kick].slot, -3.04f, -3.0f }, { param::bpm.slot, 123.6f, 124.0f },
        { param::sound[kick].slot, 20.0f, 7.0f },   { param::sound[clap].slot, -1.0f, 0.0f },
        { param::pattern[stabs].slot, 2.5f, 2.0f }, // halves round to even, as JUCE's choices did
        { param::pattern[stabs].slot, 3.5f, 4.0f }, { param::on[hats].slot, 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        ParameterValues values;
        values.set (c.slot, c.set);
        // The tolerance leaves room for float rounding when a value is snapped to its step.
        EXPECT_NEAR (values[c.slot], c.held, 1e-5f)
            << parameterTable()[static_cast<size_t> (c.slot)].id << " " << c.set;
    }
}

TEST (ParameterValues, RestoreTakesWhatAStateValidlyHolds)
{
    // These starting values differ from the defaults, so a kept value can be told from a reset
    // one: tempo must stay at 90 rather than return to 124, while swing must drop from 40 to its
    // default of 15.
    ParameterValues values;
    values.set (param::bpm.slot, 90.0f);
    values.set (param::swing.slot, 40.0f);
    values.set (param::key.slot, 3.0f);
    values.set (param::volume.slot, -10.0f);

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
    // Restore succeeds although some entries are unusable; a bad entry affects only its own
    // parameter.
    ASSERT_TRUE (values.restore (*state));

    EXPECT_FLOAT_EQ (values[param::level[kick].slot], -7.5f); // restored
    EXPECT_EQ (values[param::bpm.slot], 90.0f); // not a number: kept
    EXPECT_EQ (values[param::swing.slot], 15.0f); // named without a value: the default
    EXPECT_EQ (values[param::space.slot], 100.0f); // limited to the range
    EXPECT_EQ (values[param::chords.slot], 4.0f); // the later entry counts
    EXPECT_EQ (values[param::volume.slot], -10.0f); // too large for a float: kept
    EXPECT_EQ (values[param::key.slot], 3.0f); // not named: kept
    EXPECT_EQ (values[param::sound[stabs].slot], 5.0f); // any element naming a parameter counts, as in the host's tree
}

TEST (ParameterValues, RestoreRefusesTreesThatAreNotOurStates)
{
    ParameterValues values;
    values.set (param::bpm.slot, 90.0f);

    // Both texts hold a valid tempo entry, once under a foreign root and once as the root itself.
    // Tempo staying at 90 shows that a refused tree changes nothing.
    for (const auto* text :
         { R"(<Other><PARAM id="vm_bpm" value="150"/></Other>)", R"(<PARAM id="vm_bpm" value="150"/>)" })
    {
        const auto state = stateOf (text);
        ASSERT_NE (state, nullptr);
        EXPECT_FALSE (values.restore (*state)) << text;
        EXPECT_EQ (values[param::bpm.slot], 90.0f) << text;
    }
}

TEST (ParameterValues, RandomLoopDrawsNineChoicesRepeatablyAndInRange)
{
    // Equal seeds give equal random sequences, so both draws must agree in order as well as in
    // content.
    juce::Random first (42);
    juce::Random second (42);
    const auto draws = drawRandomLoop (first);
    const auto again = drawRandomLoop (second);

    std::set<int> drawn;
    for (size_t i = 0; i < draws.size(); ++i)
    {
        EXPECT_EQ (draws[i].parameter, again[i].parameter);
        EXPECT_EQ (draws[i].choice, again[i].choice);

        // A draw's parameter is a slot, so it finds its table row directly, and its choice is an
        // index that must stay below the number of choices in that row.
        const auto& row = parameterTable()[static_cast<size_t> (draws[i].parameter)];
        EXPECT_EQ (row.kind, ParameterRow::Kind::choice);
        EXPECT_GE (draws[i].choice, 0);
        EXPECT_LT (draws[i].choice, row.choices.size());
        drawn.insert (draws[i].parameter);
    }

    // Every part's sound and rhythm and the chords, each once.
    EXPECT_EQ (drawn.size(), 9u);
    // Two draws for each of four parts plus the chords make nine, so together with the size check
    // this leaves no room for any other parameter, such as a level or the tempo.
    EXPECT_TRUE (drawn.count (param::chords.slot));
    for (int p = 0; p < numParts; ++p)
        EXPECT_TRUE (drawn.count (param::sound[p].slot) && drawn.count (param::pattern[p].slot));
}

} // namespace velmora
