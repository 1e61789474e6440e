// The program change the VST3 wrapper adds, which chooses among the factory loops, as a host reads
// and sets it through the plug-in's own edit controller.

#include "Vst3Module.h"
#include "params/FactoryLoops.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <optional>

namespace velmora::testing
{
namespace
{
    using Steinberg::Vst::ParameterInfo;
    using Steinberg::Vst::ParamValue;

    // Gives the controller's text for a normalised value, or "(no text)" when it refuses, so that
    // a refusal shows up as a readable mismatch in a failed comparison.
    juce::String textOf (Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id, ParamValue value)
    {
        Steinberg::Vst::String128 text {};
        if (controller.getParamStringByValue (id, value, text) != Steinberg::kResultOk)
            return "(no text)";
        // Both character types are 16-bit units, so the cast changes only the type the text is
        // read as.
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    // The loop's position in the list, as a normalised value.
    ParamValue valueOf (const char* loop)
    {
        // The cast keeps this from being an integer division. With five loops, index 2 gives 2 / 4
        // = 0.5; the first loop gives 0 and the last 1.
        return factoryLoopIndex (loop) / static_cast<ParamValue> (factoryLoops().size() - 1);
    }
} // namespace

TEST (ProgramChangeHost, IsAListOfTheFactoryLoopsByName)
{
    Vst3Module module;
    ASSERT_NE (module.controller, nullptr);
    const auto info = module.programChange();
    ASSERT_TRUE (info.has_value());

    EXPECT_NE (info->flags & ParameterInfo::kIsList, 0);
    // A list of n entries has n - 1 steps between them. This has to stop the test on a mismatch,
    // since the loop below uses the step number as an index into the factory loops.
    ASSERT_EQ (info->stepCount + 1, (int) factoryLoops().size());
    for (int i = 0; i <= info->stepCount; ++i)
        EXPECT_EQ (textOf (*module.controller, info->id, i / (ParamValue) info->stepCount),
                   factoryLoops()[(size_t) i].name);
}

// A text that names no factory loop is refused, with nothing changed; a loop's name gives its place
// in the list, from 0 to 1.
TEST (ProgramChangeHost, RefusesTextThatNamesNoLoop)
{
    Vst3Module module;
    ASSERT_NE (module.controller, nullptr);
    const auto info = module.programChange();
    ASSERT_TRUE (info.has_value());

    // Lies outside 0 to 1, so a value written despite a refusal can't be mistaken for it.
    constexpr ParamValue untouched = -42.0;
    const struct
    {
        const char* typed;
        // Empty where the text must be refused.
        std::optional<ParamValue> read;
    } cases[] = {
        { "1e999", std::nullopt },      { "-1", std::nullopt },
        { "nan", std::nullopt },        { "abc", std::nullopt },
        { "", std::nullopt },           { "0", std::nullopt },
        { "deep night", std::nullopt }, { "Deep Night", valueOf ("Deep Night") },
        { "Velmora Default", 0.0 },     { "Piano Anthem", 1.0 },
    };

    const auto before = valueOf ("Soul Keys");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\"");
        // Set anew for each case, so a change made by one can't carry over into the next.
        module.controller->setParamNormalized (info->id, before);

        Steinberg::Vst::String128 text {};
        // The size is in bytes, not characters: 256 for the 128 units of a String128.
        juce::String (c.typed).copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text), sizeof (text));
        ParamValue read = untouched;
        const auto result = module.controller->getParamValueByString (info->id, text, read);

        if (c.read)
        {
            EXPECT_EQ (result, Steinberg::kResultOk);
            EXPECT_DOUBLE_EQ (read, *c.read);
        }
        else
        {
            EXPECT_NE (result, Steinberg::kResultOk);
            EXPECT_EQ (read, untouched);
        }
        // Reading a text only converts it: even an accepted name must leave the parameter where it
        // was.
        EXPECT_EQ (module.controller->getParamNormalized (info->id), before);
    }
}

// Whatever number a host sets, the program change holds 0 to 1 and names a factory loop; NaN
// changes nothing.
TEST (ProgramChangeHost, HoldsZeroToOneWhateverTheHostSets)
{
    Vst3Module module;
    ASSERT_NE (module.controller, nullptr);
    const auto info = module.programChange();
    ASSERT_TRUE (info.has_value());

    const auto infinity = std::numeric_limits<ParamValue>::infinity();
    const auto before = valueOf ("Soul Keys");
    const struct
    {
        ParamValue sent, held;
    } cases[] = {
        { 1999.0, 1.0 },
        { infinity, 1.0 },
        { -1.0, 0.0 },
        { -infinity, 0.0 },
        { std::nan (""), before },
        { 0.5, 0.5 },
        { valueOf ("Deep Night"), valueOf ("Deep Night") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        // Gives the NaN case a known value to keep, and the others one that differs from what they
        // send.
        module.controller->setParamNormalized (info->id, before);
        module.controller->setParamNormalized (info->id, c.sent);

        const auto held = module.controller->getParamNormalized (info->id);
        // Compared exactly: numbers beyond the ends become 0 or 1 themselves, and 0.5 is held as
        // sent, not moved to the nearest loop's value.
        EXPECT_EQ (held, c.held);
        // Asks for the text of the number as sent, not as held, so the conversion to text must
        // itself cope with infinities and NaN.
        EXPECT_TRUE (factoryLoopIndex (textOf (*module.controller, info->id, c.sent)) >= 0)
            << textOf (*module.controller, info->id, c.sent);
    }
}

} // namespace velmora::testing
