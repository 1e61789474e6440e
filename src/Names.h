#pragma once

#include <array>
#include <cstddef>

// Parameter identifiers and display-name tables, shared by every unit.
// The identifiers are the keys of saved states and host automation: never change them.

namespace velmora
{

namespace pid
{
    inline constexpr const char* on[4] = { "vm_kick_on", "vm_clap_on", "vm_hats_on", "vm_stab_on" };
    inline constexpr const char* sound[4] = { "vm_kick_sound", "vm_clap_sound", "vm_hats_sound", "vm_stab_sound" };
    inline constexpr const char* pattern[4] = { "vm_kick_pattern", "vm_clap_pattern", "vm_hats_pattern",
                                                "vm_stab_pattern" };
    inline constexpr const char* level[4] = { "vm_kick_level", "vm_clap_level", "vm_hats_level", "vm_stab_level" };
    inline constexpr const char* chords = "vm_chords";
    inline constexpr const char* key = "vm_key";
    inline constexpr const char* bars = "vm_bars";
    inline constexpr const char* swing = "vm_swing";
    inline constexpr const char* space = "vm_space";
    inline constexpr const char* bpm = "vm_bpm";
    inline constexpr const char* lights = "vm_lights";
    inline constexpr const char* volume = "vm_volume";
} // namespace pid

namespace names
{
    template <std::size_t N>
    using Table = std::array<const char*, N>;

    inline constexpr Table<4> part { "Kick", "Clap", "Hats", "Stabs" };

    inline constexpr Table<8> kickSound { "Classic House", "Deep Round",  "Punchy",      "Long Sub",
                                          "Tight Club",    "Disco Thump", "Analog Boom", "Lo-Fi Box" };
    inline constexpr Table<4> clapSound { "Classic Clap", "Big Room", "Snap", "Rim" };
    inline constexpr Table<4> hatSound { "Crisp", "Metallic", "Shaker", "Dusty" };
    inline constexpr Table<8> stabSound {
        "Organ", "Piano", "Deep Chord", "Rave", "Pluck", "Brass", "Warm Pad", "Vocal"
    };

    inline constexpr Table<4> kickPattern { "Four on the floor", "Four + pickup", "Shuffle kick", "Half time" };
    inline constexpr Table<4> clapPattern { "2 & 4", "2 & 4 + ghosts", "Only 4", "2 & 4 + fill" };
    inline constexpr Table<4> hatPattern { "Offbeat open", "16ths + open", "Swing offbeat", "Tight 8ths" };
    inline constexpr Table<6> stabPattern { "Offbeats",     "Chicago",     "Deep sync",
                                            "Pumping 8ths", "Long chords", "Call & answer" };

    inline constexpr Table<6> chords {
        "Deep minor", "Classic house", "Garage lift", "Soulful", "One chord", "Uplifting"
    };
    inline constexpr Table<12> key { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    inline constexpr Table<3> bars { "1", "2", "4" };

    // A view of one table whose length differs between parts.
    struct List
    {
        const char* const* entries;
        int size;

        const char* operator[] (int i) const { return entries[i]; }
        const char* const* begin() const { return entries; }
        const char* const* end() const { return entries + size; }
    };

    template <std::size_t N>
    constexpr List listOf (const Table<N>& table)
    {
        return { table.data(), static_cast<int> (N) };
    }

    // Any part number other than kick, clap or hats (negative ones included) selects the stabs.
    inline List sounds (int partIndex)
    {
        switch (static_cast<unsigned> (partIndex))
        {
            case 0: return listOf (kickSound);
            case 1: return listOf (clapSound);
            case 2: return listOf (hatSound);
            default: return listOf (stabSound);
        }
    }

    inline List patterns (int partIndex)
    {
        switch (static_cast<unsigned> (partIndex))
        {
            case 0: return listOf (kickPattern);
            case 1: return listOf (clapPattern);
            case 2: return listOf (hatPattern);
            default: return listOf (stabPattern);
        }
    }
} // namespace names

} // namespace velmora
