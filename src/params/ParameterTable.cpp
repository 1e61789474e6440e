/*
 * Builds the fixed list of rows that gives each parameter its identifier, range, default and
 * names. Small helpers make one row of each kind, buildTable() pushes them in order, and
 * parameterTable() keeps the result. A row's position is its index: parameterIndex() finds it from
 * an identifier, and ParameterValues stores its values in the same order, so moving a row changes
 * which parameter an index means.
 */
#include "params/ParameterTable.h"

#include "Names.h"
#include "loop/Loop.h"

namespace velmora
{
namespace
{
    // The mapping of JUCE's choice parameters, kept so that normalised values from a host still pick
    // the same choice: rounding halves to even, as roundToInt does, is part of it.
    juce::NormalisableRange<float> choiceRange (int numChoices)
    {
        // The end is the last index, and a host's value is scaled by it, then rounded: 0.5 among
        // six choices becomes 2.5 and snaps to 2, among four it becomes 1.5 and also snaps to 2.
        // The end is a divisor too, so a list needs at least two names.
        juce::NormalisableRange<float> range {
            0.0f, static_cast<float> (numChoices - 1),
            [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
            [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
            [] (float start, float end, float v)
            { return static_cast<float> (juce::roundToInt (juce::jlimit (start, end, v))); }
        };
        // The function above does the snapping; the interval only tells code that asks for it that
        // steps are whole.
        range.interval = 1.0f;
        return range;
    }

    juce::StringArray namesOf (names::List list)
    {
        juce::StringArray items;
        for (const auto* entry : list)
            items.add (entry);
        return items;
    }

    ParameterRow number (const char* id, const juce::String& name, float low, float high, float step,
                         float defaultValue, const juce::String& unit, int decimals)
    {
        return { id, name, ParameterRow::Kind::number, { low, high, step }, defaultValue, unit, decimals, {} };
    }

    ParameterRow choice (const char* id, const juce::String& name, const juce::StringArray& names, int defaultIndex)
    {
        return {
            id, name, ParameterRow::Kind::choice, choiceRange (names.size()), static_cast<float> (defaultIndex), {},
            0,  names
        };
    }

    ParameterRow onOff (const char* id, const juce::String& name, bool defaultValue)
    {
        return { id, name, ParameterRow::Kind::onOff, { 0.0f, 1.0f, 1.0f }, defaultValue ? 1.0f : 0.0f, {}, 0, {} };
    }

    std::vector<ParameterRow> buildTable()
    {
        static constexpr const char* lightModes[] = { "Full", "Calm" };
        // An index, not a count: barsFromIndex() in ParameterValues.cpp turns 2 into 4 bars.
        static constexpr int fourBars = 2;

        const Settings loop;
        const MixSettings mix;

        std::vector<ParameterRow> table;

        for (int p = 0; p < numParts; ++p)
        {
            const juce::String part = names::part[p];

            table.push_back (onOff (param::on[p].id, part + " on", loop.on[p]));
            table.push_back (choice (param::sound[p].id, part + " sound", namesOf (names::sounds (p)), mix.sound[p]));
            table.push_back (
                choice (param::pattern[p].id, part + " rhythm", namesOf (names::patterns (p)), loop.pattern[p]));
            table.push_back (number (param::level[p].id, part + " level", -36.0f, 6.0f, 0.1f, mix.levelDb[p], "dB", 1));
        }

        table.push_back (choice (param::chords.id, "Chords", namesOf (names::listOf (names::chords)), loop.chords));
        table.push_back (choice (param::key.id, "Key", namesOf (names::listOf (names::key)), loop.key));
        table.push_back (choice (param::bars.id, "Bars", namesOf (names::listOf (names::bars)), fourBars));
        table.push_back (number (param::swing.id, "Swing", 0.0f, 100.0f, 1.0f, 15.0f, "%", 0));
        table.push_back (number (param::space.id, "Space", 0.0f, 100.0f, 1.0f, 25.0f, "%", 0));
        table.push_back (number (param::bpm.id, "Tempo", 80.0f, 160.0f, 1.0f, 124.0f, "BPM", 0));
        table.push_back (choice (param::lights.id, "Lights", namesOf ({ lightModes, 2 }), 0));
        table.push_back (number (param::volume.id, "Volume", -24.0f, 6.0f, 0.1f, mix.volumeDb, "dB", 1));
        // The mix holds pump as a fraction, the row as a percentage; ParameterValues::mix() scales
        // it back by 0.01.
        table.push_back (number (param::pump.id, "Pump", 0.0f, 100.0f, 1.0f, 100.0f * mix.pump, "%", 0));
        table.push_back (choice (param::fill.id, "Fill", namesOf (names::listOf (names::fill)), loop.fill));

        // Last, so that songs saved before it load with every other value where it was.
        table.push_back (onOff (param::midiPlay.id, "MIDI play", false));

        // Checked in debug builds only. ParameterValues reads numParameters rows without a bounds
        // check, so the constant must change along with the rows.
        jassert (table.size() == numParameters);
        return table;
    }
} // namespace

const std::vector<ParameterRow>& parameterTable()
{
    // Built on the first call, with concurrent first callers made to wait; the vector is const, so
    // references to its rows stay valid.
    static const auto table = buildTable();
    return table;
}

int parameterIndex (const juce::String& id)
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return static_cast<int> (i);

    return -1;
}

} // namespace velmora
