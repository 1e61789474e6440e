#pragma once

#include <array>
#include <cstddef>

// Parameter keys and display-name tables, shared by every unit.

namespace velmora
{

// Each parameter's one key: the identifier that saved songs and host automation know it by, and its
// slot, the place it has in the order hosts list the parameters (four per part, then the loop's and
// the mix's own). The identifiers never change.
struct ParameterKey
{
    const char* id;
    int slot;
};

namespace param
{
    inline constexpr ParameterKey on[4] = {
        { "vm_kick_on", 0 }, { "vm_clap_on", 4 }, { "vm_hats_on", 8 }, { "vm_stab_on", 12 }
    };
    inline constexpr ParameterKey sound[4] = {
        { "vm_kick_sound", 1 }, { "vm_clap_sound", 5 }, { "vm_hats_sound", 9 }, { "vm_stab_sound", 13 }
    };
    inline constexpr ParameterKey pattern[4] = {
        { "vm_kick_pattern", 2 }, { "vm_clap_pattern", 6 }, { "vm_hats_pattern", 10 }, { "vm_stab_pattern", 14 }
    };
    inline constexpr ParameterKey level[4] = {
        { "vm_kick_level", 3 }, { "vm_clap_level", 7 }, { "vm_hats_level", 11 }, { "vm_stab_level", 15 }
    };
    inline constexpr ParameterKey chords { "vm_chords", 16 };
    inline constexpr ParameterKey key { "vm_key", 17 };
    inline constexpr ParameterKey bars { "vm_bars", 18 };
    inline constexpr ParameterKey swing { "vm_swing", 19 };
    inline constexpr ParameterKey space { "vm_space", 20 };
    inline constexpr ParameterKey bpm { "vm_bpm", 21 };
    inline constexpr ParameterKey lights { "vm_lights", 22 };
    inline constexpr ParameterKey volume { "vm_volume", 23 };
    inline constexpr ParameterKey pump { "vm_pump", 24 };
    inline constexpr ParameterKey fill { "vm_fill", 25 };
    inline constexpr ParameterKey midiPlay { "vm_midi_play", 26 };
} // namespace param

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
    inline constexpr Table<3> fill { "Off", "Every 4 bars", "Every 8 bars" };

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
