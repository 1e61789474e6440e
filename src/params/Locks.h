#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace velmora
{

// What the user keeps when pressing RANDOM: each part (its sound and rhythm together), the chords
// and the key. The parts come first, in part order.
enum class Lockable
{
    kick,
    clap,
    hats,
    stabs,
    chords,
    key
};
inline constexpr int numLockables = 6;

// "kick", "clap", "hats", "stabs", "chords", "key": how songs and the command line name them.
const char* lockableName (Lockable item);
std::optional<Lockable> lockableNamed (const juce::String& name); // case-insensitive

class Locks final
{
public:
    bool has (Lockable item) const noexcept { return (bits >> static_cast<int> (item)) & 1u; }
    void set (Lockable item, bool locked) noexcept;
    bool any() const noexcept { return bits != 0; }

    // Whether the parameter at `index` in the table belongs to something locked.
    bool guards (int parameterIndex) const;

    // Space-separated names, as a song saves them; unknown names (from a newer version) are skipped.
    juce::String toText() const;
    static Locks fromText (const juce::String& text);

    // In a saved song's tree: an attribute that only a song with something locked has, so older songs
    // and songs that lock nothing read as nothing locked.
    void saveTo (juce::XmlElement& state) const;
    static Locks fromState (const juce::XmlElement& state);

    // Each item as one bit, so the set fits in an atomic.
    uint32_t toBits() const noexcept { return bits; }
    static Locks fromBits (uint32_t bits) noexcept;

    bool operator== (const Locks& other) const noexcept { return bits == other.bits; }

private:
    uint32_t bits = 0;
};

} // namespace velmora
