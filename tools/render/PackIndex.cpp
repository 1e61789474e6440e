/*
 * Builds a CSV text from a list of loops, one header row and then one row per loop in the order
 * given. Each value is turned into text through the parameter table, collected in column order,
 * then escaped and joined by the row helper.
 */
#include "PackIndex.h"

#include "Names.h"
#include "params/ParameterTable.h"
#include "params/ValueText.h"

namespace velmora::render
{

namespace
{
    juce::String shown (const ParameterValues& values, ParameterKey key)
    {
        return textFromValue (parameterTable()[(size_t) key.slot], values[key.slot]);
    }

    // Up to a thousandth of a beat a minute, without trailing zeros: "124", "124.5".
    juce::String tempoText (double bpm)
    {
        // Zeros go first and stop at the point, so 120 passes from "120.000" through "120." to
        // "120" and keeps its own zero.
        return juce::String (bpm, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    juce::String row (const juce::StringArray& fields)
    {
        juce::StringArray written;
        for (const auto& field : fields)
            written.add (csvField (field));
        return written.joinIntoString (",") + "\r\n";
    }
} // namespace

juce::String csvField (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\r\n"))
        return text;

    // Inner quotes are doubled before the outer pair is added: a "b", c becomes "a ""b"", c".
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String packIndex (const std::vector<PackLoop>& loops)
{
    juce::StringArray header { "folder", "seed", "bpm", "key", "bars", "fill" };
    for (const auto* part : { "kick", "clap", "hats", "stabs" })
        for (const auto* column : { "_on", "_sound", "_rhythm", "_level" })
            header.add (juce::String (part) + column);
    header.add ("chords");

    auto text = row (header);
    for (const auto& loop : loops)
    {
        const auto& values = loop.values;
        juce::StringArray fields { loop.folder, juce::String (loop.seed), tempoText (loop.snapshot.bpm),
                                   shown (values, param::key) + "m", shown (values, param::bars),
                                   shown (values, param::fill) };
        // Part indices must run in the header's order, kick, clap, hats, stabs, or values land
        // under the wrong columns.
        for (int part = 0; part < numParts; ++part)
            fields.addArray ({ shown (values, param::on[part]), shown (values, param::sound[part]),
                               shown (values, param::pattern[part]), shown (values, param::level[part]) });
        fields.add (shown (values, param::chords));

        text << row (fields);
    }
    return text;
}

} // namespace velmora::render
