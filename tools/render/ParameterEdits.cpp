/*
 * Applies typed text and saved states to a ParameterValues, with the parameter table deciding what
 * is valid. setParameter looks up the ID and passes its index to the setter for that kind; a
 * setter writes only after its checks have passed, so a refused edit changes nothing. loadState
 * reads a file and hands its bytes to applyState, which restores the values before merging the
 * locks. describeParameters lists the same table, followed by the factory loops.
 */
#include "ParameterEdits.h"

#include "Options.h"
#include "params/FactoryLoops.h"
#include "params/StateReader.h"
#include "params/ValueText.h"

#include <cmath>

namespace velmora::render
{

namespace
{
    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    // Numbers as people type them: 0.1 rather than 0.100000001.
    juce::String plain (double value)
    {
        // 120 becomes "120.000" and then "120"; 0.1 becomes "0.100" and then "0.1". The zeros go
        // before the point in two separate trims, since trimming both characters at once would cut
        // "120.000" down to "12".
        auto text = juce::String (value, 3);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A small negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    // Tries the names first and reads the text as an index only when none matches. The value must
    // arrive trimmed, since names are compared whole.
    juce::String setChoice (ParameterValues& values, int index, const juce::String& value)
    {
        const auto& choice = parameterTable()[static_cast<size_t> (index)];
        const auto& names = choice.choices;
        auto chosen = -1;

        // Stops at the first match, so the lower index wins if two names differ only in case.
        for (int i = 0; i < names.size() && chosen < 0; ++i)
            if (names[i].equalsIgnoreCase (value))
                chosen = i;

        if (chosen < 0)
        {
            const auto number = parseNumber (value);
            if (! number)
                return choice.id
                       + juce::String (": unknown choice " + quoted (value) + " (one of: " + names.joinIntoString (", ")
                                       + ")");

            // Refuses 1.5, -1 and an index equal to the number of names. This has to come before
            // the cast to int, which would cut 1.5 to 1.
            if (*number != std::floor (*number) || *number < 0 || *number >= names.size())
                return choice.id + (": choice index " + quoted (value) + " out of range 0..")
                       + juce::String (names.size() - 1);

            chosen = (int) *number;
        }

        // A choice is stored as its index in a float, not as its name.
        values.set (index, (float) chosen);
        return {};
    }

    juce::String setSwitch (ParameterValues& values, int index, const juce::String& value)
    {
        const auto& toggle = parameterTable()[static_cast<size_t> (index)];
        const auto text = value.trim().toLowerCase();
        const auto on = text == "1" || text == "on" || text == "true";

        // Text that is neither an on word nor an off word is refused, so "2" or "yes" does not
        // quietly switch the part off.
        if (! on && text != "0" && text != "off" && text != "false")
            return toggle.id + (": a switch takes 0 or 1, got " + quoted (value));

        values.set (index, on ? 1.0f : 0.0f);
        return {};
    }

    juce::String setNumber (ParameterValues& values, int index, const juce::String& value)
    {
        const auto& parameter = parameterTable()[static_cast<size_t> (index)];
        const auto& range = parameter.range;
        const auto number = parseNumber (value);

        if (! number)
            return parameter.id + (": not a number: " + quoted (value));

        // Both ends are allowed. A value outside is refused rather than clamped, so a typing error
        // does not change the loop unnoticed.
        if (*number < range.start || *number > range.end)
            return parameter.id + (": " + quoted (value) + " out of range ") + plain (range.start) + ".."
                   + plain (range.end);

        values.set (index, (float) *number);
        return {};
    }

    juce::String describe (const ParameterRow& parameter)
    {
        const auto defaultValue = parameter.defaultValue;
        // The padding lines up the columns; a longer ID or name is not cut and only pushes the
        // rest along.
        auto line =
            juce::String (parameter.id).paddedRight (' ', 17) + ("\"" + parameter.name + "\"").paddedRight (' ', 16);

        if (parameter.kind == ParameterRow::Kind::choice)
        {
            juce::StringArray entries;
            for (int i = 0; i < parameter.choices.size(); ++i)
                entries.add (juce::String (i) + " \"" + parameter.choices[i] + "\"");

            // The default is kept as a number, so it is rounded to an index before its name is
            // looked up.
            const auto index = juce::roundToInt (defaultValue);
            return line + "choice  " + entries.joinIntoString (", ") + "; default " + juce::String (index) + " (\""
                   + parameter.choices[index] + "\")";
        }

        if (parameter.kind == ParameterRow::Kind::onOff)
            return line + "switch  0 (off) or 1 (on); default " + juce::String (defaultValue >= 0.5f ? 1 : 0);

        const auto& range = parameter.range;
        // Each value appears twice: as the bare number that --set takes, and in the parameter's
        // display text.
        return line + "number  " + plain (range.start) + " to " + plain (range.end) + " in steps of "
               + plain (range.interval) + " (" + textFromValue (parameter, range.start) + " to "
               + textFromValue (parameter, range.end) + "); default " + plain (defaultValue) + " ("
               + textFromValue (parameter, defaultValue) + ")";
    }
} // namespace

bool applyState (ParameterValues& values, Locks& locks, const juce::MemoryBlock& contents)
{
    const auto xml = readStateFile (contents);
    // The null test must come first, as restore needs the parsed XML. Returning here leaves the
    // locks untouched.
    if (xml == nullptr || ! values.restore (*xml))
        return false;

    // A union of both sets: --lock kick with a state that locks clap keeps both. A state can add
    // locks but not release one already given.
    locks = Locks::fromBits (locks.toBits() | Locks::fromState (*xml).toBits());
    return true;
}

juce::String loadState (ParameterValues& values, Locks& locks, const juce::File& file)
{
    juce::MemoryBlock contents;
    // The existence test also turns away a folder. An unreadable file and a readable one with
    // foreign contents get different messages.
    if (! file.existsAsFile() || ! file.loadFileAsData (contents))
        return "cannot read the state file " + quoted (file.getFullPathName());

    if (! applyState (values, locks, contents))
        return quoted (file.getFullPathName()) + " is not a state saved by QLM Velmora";

    return {};
}

juce::String setParameter (ParameterValues& values, const juce::String& id, const juce::String& value)
{
    const auto index = parameterIndex (id);
    // Tested before the index is cast to size_t for the table lookup.
    if (index < 0)
        return "unknown parameter ID " + quoted (id) + " (see --list)";

    switch (parameterTable()[static_cast<size_t> (index)].kind)
    {
        // Trimmed here because setChoice does not do it; setSwitch trims for itself and setNumber
        // does so through parseNumber.
        case ParameterRow::Kind::choice: return setChoice (values, index, value.trim());
        case ParameterRow::Kind::onOff: return setSwitch (values, index, value);
        // Leaves the switch for the return below, so the function ends in a return on each path.
        case ParameterRow::Kind::number: break;
    }

    return setNumber (values, index, value);
}

juce::String describeParameters()
{
    juce::StringArray lines;
    for (const auto& parameter : parameterTable())
        lines.add (describe (parameter));

    // An empty entry becomes a blank line between the parameters and the factory loops.
    lines.add ({});
    lines.add ("Factory loops (--preset NAME):");
    for (const auto& loop : factoryLoops())
        lines.add (juce::String ("  ") + loop.name);

    // Joining puts line breaks only between entries, so the last one is added by hand.
    return lines.joinIntoString ("\n") + "\n";
}

} // namespace velmora::render
