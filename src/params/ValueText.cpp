/*
 * Converts between parameter values and the text shown or typed for them. Both directions branch
 * on the kind of the row: choices and switches compare whole words, while numbers take a longer
 * path. There the unit is stripped, isDecimalNumber checks the spelling, readNumber converts it,
 * and the result is limited to the range. A step that fails returns an empty optional, which
 * passes straight up to the caller.
 */
#include "params/ValueText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velmora
{
namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    size_t skipDigits (const std::string& text, size_t i)
    {
        while (i < text.size() && isDigit (text[i]))
            ++i;
        return i;
    }

    // A plain decimal number: a sign, digits with or without a point, and an exponent. The standard
    // readers also take "nan", "inf" and hexadecimal, which nobody types as a level or a tempo.
    bool isDecimalNumber (const std::string& text)
    {
        size_t i = 0;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;

        // Digits are counted on both sides of the point, so "5." and ".5" pass while "." alone
        // does not.
        const auto integerEnd = skipDigits (text, i);
        auto digits = integerEnd - i;
        i = integerEnd;

        if (i < text.size() && text[i] == '.')
        {
            const auto fractionEnd = skipDigits (text, i + 1);
            // The extra one removes the point itself: in "3.25" the point is at 1 and the fraction
            // ends at 4, which leaves 2 digits.
            digits += fractionEnd - i - 1;
            i = fractionEnd;
        }

        if (digits == 0)
            return false;

        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;

            const auto exponentEnd = skipDigits (text, i);
            // An exponent needs at least one digit, so "1e" and "1e+" are refused.
            if (exponentEnd == i)
                return false;
            i = exponentEnd;
        }

        // Characters left over make the text something other than a number: "12x" stops at 2 of 3.
        return i == text.size();
    }

    // Read the same whatever locale the host has set, unlike strtod.
    std::optional<double> readNumber (const juce::String& text)
    {
        const auto bytes = text.toStdString();
        if (! isDecimalNumber (bytes))
            return std::nullopt;

        // Reading the first byte is valid because isDecimalNumber has already refused empty text.
        const auto* first = bytes.data() + (bytes[0] == '+' ? 1 : 0); // from_chars takes no plus sign
        const auto* last = bytes.data() + bytes.size();
        double number = 0.0;
        const auto [end, error] = std::from_chars (first, last, number);

        // A correctly spelled number can still fail here: "1e999" is reported as out of range.
        if (error != std::errc() || end != last || ! std::isfinite (number))
            return std::nullopt;

        return number;
    }

    std::optional<float> numberFromText (const ParameterRow& parameter, const juce::String& typed)
    {
        auto digits = typed;
        // "-6 dB" loses its unit and then the space before it, leaving "-6". Text without the unit
        // goes on unchanged.
        if (digits.endsWithIgnoreCase (parameter.unit))
            digits = digits.dropLastCharacters (parameter.unit.length()).trimEnd();

        const auto number = readNumber (digits);
        if (! number)
            return std::nullopt;

        const auto& range = parameter.range;
        // Limited but not snapped to a step: for the tempo "200" gives 160, while "124.6" stays
        // 124.6 until ParameterValues::set or another caller snaps it.
        return static_cast<float> (juce::jlimit<double> (range.start, range.end, *number));
    }

    std::optional<float> choiceFromText (const ParameterRow& parameter, const juce::String& typed)
    {
        for (int i = 0; i < parameter.choices.size(); ++i)
            if (parameter.choices[i].equalsIgnoreCase (typed))
                return static_cast<float> (i);

        return std::nullopt;
    }

    std::optional<float> switchFromText (const juce::String& typed)
    {
        for (const auto* word : { "on", "1", "true" })
            if (typed.equalsIgnoreCase (word))
                return 1.0f;

        for (const auto* word : { "off", "0", "false" })
            if (typed.equalsIgnoreCase (word))
                return 0.0f;

        return std::nullopt;
    }
} // namespace

juce::String textFromValue (const ParameterRow& parameter, float value)
{
    switch (parameter.kind)
    {
        // The cast cuts off any fraction, so the value should already be a whole index.
        case ParameterRow::Kind::choice: return parameter.choices[static_cast<int> (value)];
        case ParameterRow::Kind::onOff: return value >= 0.5f ? "On" : "Off";
        case ParameterRow::Kind::number: break;
    }

    // Without decimals the value is rounded to an integer first, so no point appears in the text.
    // In the default rounding mode halves go to the even number.
    const auto number = parameter.decimals > 0 ? juce::String (value, parameter.decimals)
                                               : juce::String (static_cast<int> (std::nearbyint (value)));
    return number + " " + parameter.unit;
}

std::optional<float> valueFromText (const ParameterRow& parameter, const juce::String& text)
{
    // Trimmed once here because choices and switches are compared as whole strings, where a stray
    // space would prevent a match.
    const auto typed = text.trim();

    switch (parameter.kind)
    {
        case ParameterRow::Kind::choice: return choiceFromText (parameter, typed);
        case ParameterRow::Kind::onOff: return switchFromText (typed);
        case ParameterRow::Kind::number: break;
    }

    return numberFromText (parameter, typed);
}

} // namespace velmora
