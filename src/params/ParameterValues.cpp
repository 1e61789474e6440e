/*
 * Holds one float per table row and converts between three forms of it: saved XML, the structs the
 * loop and mix are described by, and random draws. Values come in through restore() or set(),
 * which snaps them to the row's range and step, and go out through settings(), mix() and tempo(),
 * which convert units. randomLoop() works on a copy, so its input stays unchanged.
 */
#include "params/ParameterValues.h"

#include "Names.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    const juce::Identifier valueAttribute { "value" };
    const juce::Identifier idAttribute { "id" };

    // A saved value the sound can take: a float that is a finite number.
    bool isFiniteFloat (const juce::String& text)
    {
        // Parsed as a double so that a number too large for a float shows: "1e39" is finite here
        // but above the float limit of about 3.4e38, and is refused.
        const auto number = text.getDoubleValue();
        return std::isfinite (number) && std::abs (number) <= std::numeric_limits<float>::max();
    }

    int barsFromIndex (float index)
    {
        const auto i = static_cast<int> (index);
        return i == 0 ? 1 : (i == 1 ? 2 : 4);
    }

    // Parameters that came after the first release. A song saved before one of them came does not name
    // it, and played as if it were at its default.
    constexpr ParameterKey addedLater[] = { param::pump, param::fill, param::midiPlay };
} // namespace

ParameterValues::ParameterValues()
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = table[i].defaultValue;
}

void ParameterValues::set (int index, float value)
{
    // The index is not checked, so a -1 from parameterIndex() must be filtered out first. A tempo
    // of 124.4 is stored as 124, and 200 as 160.
    values[static_cast<size_t> (index)] = parameterTable()[static_cast<size_t> (index)].snap (value);
}

bool ParameterValues::restore (const juce::XmlElement& state)
{
    if (! state.hasTagName (stateType))
        return false;

    // Runs before the entries are read, so a value left over from the previous song does not leak
    // into an older one. A parameter added to the table needs an entry in addedLater for this to
    // cover it.
    for (const auto& added : addedLater)
        if (state.getChildByAttribute (idAttribute.toString(), added.id) == nullptr)
            values[static_cast<size_t> (added.slot)] = parameterTable()[static_cast<size_t> (added.slot)].defaultValue;

    for (const auto* entry : state.getChildIterator())
    {
        const auto index = parameterIndex (entry->getStringAttribute (idAttribute));
        // An identifier the table does not have is skipped, and the remaining entries still load.
        if (index < 0)
            continue;

        if (! entry->hasAttribute (valueAttribute))
        {
            values[static_cast<size_t> (index)] = parameterTable()[static_cast<size_t> (index)].defaultValue;
            continue;
        }

        const auto text = entry->getStringAttribute (valueAttribute);
        if (isFiniteFloat (text))
            set (index, text.getFloatValue());
    }

    return true;
}

Settings ParameterValues::settings() const
{
    Settings s;

    for (int p = 0; p < numParts; ++p)
    {
        s.on[p] = (*this)[param::on[p].slot] > 0.5f;
        // The cast drops any fraction, which is exact for choices because set() leaves them on
        // whole numbers.
        s.pattern[p] = static_cast<int32_t> ((*this)[param::pattern[p].slot]);
    }

    s.chords = static_cast<int32_t> ((*this)[param::chords.slot]);
    s.key = static_cast<int32_t> ((*this)[param::key.slot]);
    s.bars = barsFromIndex ((*this)[param::bars.slot]);
    s.swing = 0.01f * (*this)[param::swing.slot];
    s.fill = static_cast<int32_t> ((*this)[param::fill.slot]);
    return s;
}

MixSettings ParameterValues::mix() const
{
    MixSettings m;

    for (int p = 0; p < numParts; ++p)
    {
        m.sound[p] = static_cast<int32_t> ((*this)[param::sound[p].slot]);
        m.levelDb[p] = (*this)[param::level[p].slot];
    }

    // Percent to fraction: 25 becomes 0.25. Levels and volume stay in decibels.
    m.space = 0.01f * (*this)[param::space.slot];
    m.volumeDb = (*this)[param::volume.slot];
    m.pump = 0.01f * (*this)[param::pump.slot];
    return m;
}

double ParameterValues::tempo() const { return static_cast<double> ((*this)[param::bpm.slot]); }

std::array<ChoiceDraw, 9> drawRandomLoop (juce::Random& random)
{
    std::array<ChoiceDraw, 9> draws {};
    size_t next = 0;

    // The order of draws decides what a seed yields, so reordering them changes the loop for every
    // seed. Two draws for each of four parts fill slots 0 to 7, leaving 8 for the chords.
    for (int p = 0; p < numParts; ++p)
    {
        draws[next++] = { param::sound[p].slot, random.nextInt (names::sounds (p).size) };
        draws[next++] = { param::pattern[p].slot, random.nextInt (names::patterns (p).size) };
    }

    draws[next] = { param::chords.slot, random.nextInt (static_cast<int> (names::chords.size())) };
    return draws;
}

ParameterValues randomLoop (const ParameterValues& from, juce::Random& random, Locks locks)
{
    auto values = from;
    for (const auto& draw : drawRandomLoop (random))
        if (! locks.guards (draw.parameter))
            values.set (draw.parameter, static_cast<float> (draw.choice));
    return values;
}

} // namespace velmora
