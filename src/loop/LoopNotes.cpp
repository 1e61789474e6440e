#include "loop/LoopNotes.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velmora
{
namespace
{
    // Drum hits are triggers: a short fixed length reads well in a piano roll, whatever the voice does.
    constexpr double drumLengthBeats = 0.125;

    int32_t toTicks (double beats) { return static_cast<int32_t> (std::lround (beats * MidiNote::ticksPerBeat)); }
} // namespace

void loopMidiNotes (const EventList& list, const bool (&on)[numParts], MidiNotes& notes)
{
    const auto endTick = toTicks (list.loopBeats);

    for (int part = 0; part < numParts; ++part)
    {
        // The list is in start order, so each key's notes are too.
        std::array<int, 256> latestOfKey;
        latestOfKey.fill (-1);

        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[i];
            if (e.part != part)
                continue;

            auto& note = notes[static_cast<size_t> (i)];
            note.kept = false;
            if (! on[part])
                continue;

            // Swing stays in the timing: swung sixteenths land between the grid ticks.
            const auto onTick = toTicks (e.start);
            const auto velocity = static_cast<uint8_t> (std::clamp ((int) std::lround (e.velocity * 127.0), 1, 127));
            const auto length = part == PartIndex::stabs ? e.length : drumLengthBeats;
            const auto offTick = std::max (onTick + 1, std::min (toTicks (e.start + length), endTick));

            if (const auto latest = latestOfKey[e.note]; latest >= 0)
            {
                auto& held = notes[static_cast<size_t> (latest)];

                if (held.onTick == onTick)
                {
                    if (std::tie (offTick, velocity) > std::tie (held.offTick, held.velocity))
                    {
                        held.offTick = offTick;
                        held.velocity = velocity;
                    }
                    continue;
                }

                held.offTick = std::min (held.offTick, onTick);
            }

            latestOfKey[e.note] = i;
            note = {
                true,   static_cast<uint8_t> (part == PartIndex::stabs ? MidiNote::stabChannel : MidiNote::drumChannel),
                e.note, velocity,
                onTick, offTick
            };
        }
    }
}

} // namespace velmora
