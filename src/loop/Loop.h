#pragma once

#include <cstdint>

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
    int32_t sound[numParts] { 0, 0, 0, 2 };
    int32_t pattern[numParts] { 0, 0, 0, 0 };
    float levelDb[numParts] { 0.0f, -4.0f, -6.0f, -3.0f };
    int32_t chords = 0;
    int32_t key = 9;
    int32_t bars = 4;
    float swing = 0.15f;
};

// How loud and how wet the loop plays, without changing its notes.
struct MixSettings
{
    float levelDb[numParts] { 0.0f, -4.0f, -6.0f, -3.0f };
    float space = 0.25f;
    float volumeDb = -4.0f;
};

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
