#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace velmora
{

// Every per-part array is indexed in this order.
enum PartIndex : int
{
    kick = 0,
    clap = 1,
    hats = 2,
    stabs = 3
};

inline constexpr int numParts = 4;

// What the loop is made of: everything that decides which notes it contains.
struct Settings
{
    bool on[numParts] { true, true, true, true };
    int32_t pattern[numParts] { 0, 0, 0, 0 };
    int32_t chords = 0;
    int32_t key = 9;
    int32_t bars = 4;
    float swing = 0.15f;
    int32_t fill = 0; // 0 none, 1 a fill every 4 bars, 2 every 8 (see Phrase.h)
};

// How the loop sounds without changing its notes: the voice of each part, how loud and how wet.
struct MixSettings
{
    int32_t sound[numParts] { 0, 0, 0, 2 };
    float levelDb[numParts] { 0.0f, -4.0f, -6.0f, -3.0f };
    float space = 0.25f;
    float volumeDb = -4.0f;
    float pump = 0.0f; // how deep the stabs, hats and reverb duck under the kick, 0..1
};

inline bool operator== (const Settings& a, const Settings& b)
{
    return std::equal (std::begin (a.on), std::end (a.on), std::begin (b.on))
           && std::equal (std::begin (a.pattern), std::end (a.pattern), std::begin (b.pattern)) && a.chords == b.chords
           && a.key == b.key && a.bars == b.bars && a.swing == b.swing && a.fill == b.fill;
}

inline bool operator!= (const Settings& a, const Settings& b) { return ! (a == b); }

inline bool operator== (const MixSettings& a, const MixSettings& b)
{
    return std::equal (std::begin (a.sound), std::end (a.sound), std::begin (b.sound))
           && std::equal (std::begin (a.levelDb), std::end (a.levelDb), std::begin (b.levelDb)) && a.space == b.space
           && a.volumeDb == b.volumeDb && a.pump == b.pump;
}

inline bool operator!= (const MixSettings& a, const MixSettings& b) { return ! (a == b); }

// One note of the loop. Positions and lengths are in beats (quarter notes).
struct Event
{
    double start = 0.0;
    double length = 0.0;
    float velocity = 1.0f;
    uint8_t part = 0;
    uint8_t note = 0;
    uint16_t index = 0; // position in its list; seeds the voice's noise
};

static_assert (sizeof (Event) == 24, "Event must stay 24 bytes");

// The notes of one loop, in order of their start.
struct EventList
{
    static constexpr int capacity = 1024;

    Event events[capacity] {};
    int32_t count = 0;
    double loopBeats = 16.0;

    // Appends unless the list is full; a full list drops the event silently.
    bool add (const Event& e)
    {
        if (count >= capacity)
            return false;

        events[count++] = e;
        return true;
    }
};

// Bars as the loop length is derived from them: below 2 is one bar, exactly 2 is two, else four.
constexpr int loopBars (int bars) { return bars < 2 ? 1 : (bars == 2 ? 2 : 4); }

} // namespace velmora
