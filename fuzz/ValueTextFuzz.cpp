// Feeds arbitrary text to every parameter as a person typing into its value box or a host's text
// field would. The first byte picks the parameter (modulo their count), the rest is the text, which reaches
// the plug-in as well-formed UTF-8 (a value box types nothing else, and JUCE converts a host's text
// to it). What the text is read as must be refused or a finite value inside the range; a refusal
// must leave the parameter as it was; an accepted value's shown text must read back as that value;
// and afterwards every parameter must hold a finite value inside its range.

#include "FuzzedProcessor.h"
#include "params/ParameterTable.h"
#include "params/Utf8.h"
#include "params/ValueText.h"
#include "plugin/Parameters.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "value text fuzz: %s\n", what);
        std::abort();
    }
}

bool inRange (const velmora::Parameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    return std::isfinite (value) && value >= range.start && value <= range.end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;

    const auto* bytes = reinterpret_cast<const char*> (data + 1);
    const auto length = size - 1;
    if (! velmora::isWellFormedUtf8 (bytes, length) || std::memchr (bytes, 0, length) != nullptr)
        return 0;

    auto& plugin = velmora::fuzz::processor();
    auto& parameter = dynamic_cast<velmora::Parameter&> (*plugin.getParameters()[data[0] % velmora::numParameters]);
    const auto text = juce::String::fromUTF8 (bytes, (int) length);
    const auto before = parameter.get();

    const auto read = velmora::valueFromText (parameter.row(), text);
    check (! read || inRange (parameter, *read), "text was read as a value outside the range");

    // What a host and a value box do with typed text.
    parameter.setValueNotifyingHost (parameter.getValueForText (text));

    if (read)
    {
        check (parameter.get() == parameter.convertFrom0to1 (parameter.convertTo0to1 (*read)),
               "the parameter does not hold the value the text was read as");

        const auto shown = parameter.getCurrentValueAsText();
        const auto again = velmora::valueFromText (parameter.row(), shown);
        check (again && parameter.convertFrom0to1 (parameter.convertTo0to1 (*again)) == parameter.get(),
               "the shown text does not read back as the value");
    }
    else
    {
        check (parameter.get() == before, "refused text changed the parameter");
    }

    for (auto* each : plugin.getParameters())
    {
        const auto& ours = dynamic_cast<velmora::Parameter&> (*each);
        check (inRange (ours, ours.get()), "a parameter is not finite or out of its range");
        check (inRange (ours, plugin.parameters().getRawParameterValue (ours.getParameterID())->load()),
               "the value the sound reads is not finite or out of its range");
    }

    return 0;
}
