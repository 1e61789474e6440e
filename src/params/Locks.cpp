/*
 * Keeps the set of locked items as one bit per item and turns it into text, an XML attribute or
 * plain bits and back. Saving runs through toText, and loading through fromText, which looks each
 * word up with lockableNamed. When a random loop is made, guards decides which table parameters
 * keep their values.
 */
#include "params/Locks.h"

#include "Names.h"
#include "loop/Loop.h"
#include "params/ParameterTable.h"

#include <array>

namespace velmora
{
namespace
{
    // Indexed by the value of Lockable in both directions, so the order here must match the enum.
    constexpr std::array<const char*, numLockables> lockableNames { "kick", "clap", "hats", "stabs", "chords", "key" };
    constexpr uint32_t allBits = (1u << numLockables) - 1;
    const juce::Identifier locksAttribute { "locks" };
} // namespace

const char* lockableName (Lockable item) { return lockableNames[static_cast<size_t> (item)]; }

std::optional<Lockable> lockableNamed (const juce::String& name)
{
    for (int i = 0; i < numLockables; ++i)
        if (name.equalsIgnoreCase (lockableNames[static_cast<size_t> (i)]))
            return static_cast<Lockable> (i);
    return std::nullopt;
}

void Locks::set (Lockable item, bool locked) noexcept
{
    const auto bit = 1u << static_cast<int> (item);
    bits = locked ? (bits | bit) : (bits & ~bit);
}

bool Locks::guards (int parameterIndex) const
{
    // The part number doubles as the Lockable value, so part 2 answers for hats. A part's level
    // and on switch are not covered.
    for (int part = 0; part < numParts; ++part)
        if (parameterIndex == param::sound[part].slot || parameterIndex == param::pattern[part].slot)
            return has (static_cast<Lockable> (part));

    if (parameterIndex == param::chords.slot)
        return has (Lockable::chords);

    return parameterIndex == param::key.slot && has (Lockable::key);
}

juce::String Locks::toText() const
{
    juce::StringArray locked;
    for (int i = 0; i < numLockables; ++i)
        if (has (static_cast<Lockable> (i)))
            locked.add (lockableNames[static_cast<size_t> (i)]);
    return locked.joinIntoString (" ");
}

Locks Locks::fromText (const juce::String& text)
{
    Locks locks;
    for (const auto& name : juce::StringArray::fromTokens (text, false))
        if (const auto item = lockableNamed (name))
            locks.set (*item, true);
    return locks;
}

void Locks::saveTo (juce::XmlElement& state) const
{
    if (any())
        state.setAttribute (locksAttribute, toText());
}

Locks Locks::fromState (const juce::XmlElement& state) { return fromText (state.getStringAttribute (locksAttribute)); }

Locks Locks::fromBits (uint32_t bits) noexcept
{
    Locks locks;
    // Six items use bits 0 to 5, a mask of 63, so 65 becomes 1. A stray higher bit would make
    // any() true with nothing locked.
    locks.bits = bits & allBits;
    return locks;
}

} // namespace velmora
