#include "ParameterEdits.h"

#include "Options.h"
#include "plugin/Parameters.h"
#include "plugin/StateReader.h"

#include <cmath>

namespace velmora::render
{

namespace
{
    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    // Numbers as people type them: 0.1 rather than 0.100000001.
    juce::String plain (double value)
    {
        auto text = juce::String (value, 3);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String setChoice (Parameter& choice, const juce::String& value)
    {
        const auto& names = choice.choices;
        auto index = -1;

        for (int i = 0; i < names.size() && index < 0; ++i)
            if (names[i].equalsIgnoreCase (value))
                index = i;

        if (index < 0)
        {
            const auto number = parseNumber (value);
            if (! number)
                return choice.paramID + ": unknown choice " + quoted (value)
                       + " (one of: " + names.joinIntoString (", ") + ")";

            if (*number != std::floor (*number) || *number < 0 || *number >= names.size())
                return choice.paramID + ": choice index " + quoted (value) + " out of range 0.."
                       + juce::String (names.size() - 1);

            index = (int) *number;
        }

        choice.setValueNotifyingHost (choice.convertTo0to1 ((float) index));
        return {};
    }

    juce::String setSwitch (Parameter& toggle, const juce::String& value)
    {
        const auto text = value.trim().toLowerCase();
        const auto on = text == "1" || text == "on" || text == "true";

        if (! on && text != "0" && text != "off" && text != "false")
            return toggle.paramID + ": a switch takes 0 or 1, got " + quoted (value);

        toggle.setValueNotifyingHost (on ? 1.0f : 0.0f);
        return {};
    }

    juce::String setNumber (juce::RangedAudioParameter& parameter, const juce::String& value)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto number = parseNumber (value);

        if (! number)
            return parameter.paramID + ": not a number: " + quoted (value);

        if (*number < range.start || *number > range.end)
            return parameter.paramID + ": " + quoted (value) + " out of range " + plain (range.start) + ".."
                   + plain (range.end);

        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) *number));
        return {};
    }

    juce::String describe (Parameter& parameter)
    {
        const auto defaultValue = parameter.getDefaultValue();
        auto line =
            parameter.paramID.paddedRight (' ', 17) + ("\"" + parameter.getName (64) + "\"").paddedRight (' ', 16);

        if (parameter.kind == Parameter::Kind::choice)
        {
            juce::StringArray entries;
            for (int i = 0; i < parameter.choices.size(); ++i)
                entries.add (juce::String (i) + " \"" + parameter.choices[i] + "\"");

            const auto index = juce::roundToInt (parameter.convertFrom0to1 (defaultValue));
            return line + "choice  " + entries.joinIntoString (", ") + "; default " + juce::String (index) + " (\""
                   + parameter.choices[index] + "\")";
        }

        if (parameter.kind == Parameter::Kind::onOff)
            return line + "switch  0 (off) or 1 (on); default " + juce::String (defaultValue >= 0.5f ? 1 : 0);

        const auto& range = parameter.getNormalisableRange();
        return line + "number  " + plain (range.start) + " to " + plain (range.end) + " in steps of "
               + plain (range.interval) + " (" + parameter.getText (0.0f, 32) + " to " + parameter.getText (1.0f, 32)
               + "); default " + plain (parameter.convertFrom0to1 (defaultValue)) + " ("
               + parameter.getText (defaultValue, 32) + ")";
    }
} // namespace

bool applyState (Processor& processor, const juce::MemoryBlock& contents)
{
    const auto xml = readStateFile (contents);
    return xml != nullptr && processor.restoreState (*xml);
}

juce::String loadState (Processor& processor, const juce::File& file)
{
    juce::MemoryBlock contents;
    if (! file.existsAsFile() || ! file.loadFileAsData (contents))
        return "cannot read the state file " + quoted (file.getFullPathName());

    if (! applyState (processor, contents))
        return quoted (file.getFullPathName()) + " is not a state saved by QLM Velmora";

    return {};
}

juce::String setParameter (Processor& processor, const juce::String& id, const juce::String& value)
{
    auto* parameter = dynamic_cast<Parameter*> (processor.parameters().getParameter (id));
    if (parameter == nullptr)
        return "unknown parameter ID " + quoted (id) + " (see --list)";

    switch (parameter->kind)
    {
        case Parameter::Kind::choice: return setChoice (*parameter, value.trim());
        case Parameter::Kind::onOff: return setSwitch (*parameter, value);
        case Parameter::Kind::number: break;
    }

    return setNumber (*parameter, value);
}

juce::String describeParameters (Processor& processor)
{
    juce::StringArray lines;
    for (auto* parameter : processor.getParameters())
        if (auto* ours = dynamic_cast<Parameter*> (parameter))
            lines.add (describe (*ours));

    return lines.joinIntoString ("\n") + "\n";
}

} // namespace velmora::render
