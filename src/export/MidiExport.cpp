#include "MidiExport.h"

#include "Names.h"
#include "SafeFileWrite.h"
#include "loop/LoopBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace velmora
{

namespace
{
    constexpr int ticksPerBeat = 960;
    constexpr int drumChannel = 10;
    constexpr int stabChannel = 1;

    // Drum hits are triggers: a short fixed length reads well in a piano roll, whatever the voice does.
    constexpr double drumLengthBeats = 0.125;

    double toTicks (double beats) { return std::round (beats * ticksPerBeat); }

    juce::MidiMessage at (juce::MidiMessage message, double tick)
    {
        message.setTimeStamp (tick);
        return message;
    }

    juce::MidiMessageSequence conductorTrack (double bpm, double endTick)
    {
        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, "QLM Velmora"), 0));
        track.addEvent (at (juce::MidiMessage::tempoMetaEvent ((int) std::round (60000000.0 / bpm)), 0));
        track.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0));
        track.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        return track;
    }

    struct Note
    {
        double onTick, offTick;
        int key, velocity;
    };

    juce::MidiMessageSequence partTrack (const EventList& list, int part, double endTick)
    {
        const auto channel = part == PartIndex::stabs ? stabChannel : drumChannel;

        // A key sounds once at a time, so every note-off ends the note that is sounding: a note still held
        // when its key starts again ends there, and of notes starting together on one key only one is
        // kept, the longest (then the loudest). The list is in start order, so each key's notes are too.
        std::vector<Note> notes;
        std::array<int, 256> latestOfKey;
        latestOfKey.fill (-1);

        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[i];

            if (e.part != part)
                continue;

            // Swing stays in the timing: swung sixteenths land between the grid ticks.
            const auto onTick = toTicks (e.start);
            const auto velocity = std::clamp ((int) std::round (e.velocity * 127.0), 1, 127);
            const auto length = part == PartIndex::stabs ? e.length : drumLengthBeats;
            const auto offTick = std::max (onTick + 1, std::min (toTicks (e.start + length), endTick));
            const Note note { onTick, offTick, e.note, velocity };

            if (const auto latest = latestOfKey[e.note]; latest >= 0)
            {
                auto& held = notes[(size_t) latest];

                if (held.onTick == onTick)
                {
                    if (std::tie (offTick, velocity) > std::tie (held.offTick, held.velocity))
                        held = note;

                    continue;
                }

                held.offTick = std::min (held.offTick, onTick);
            }

            latestOfKey[e.note] = (int) notes.size();
            notes.push_back (note);
        }

        std::vector<juce::MidiMessage> messages;
        for (const auto& n : notes)
        {
            messages.push_back (at (juce::MidiMessage::noteOn (channel, n.key, (juce::uint8) n.velocity), n.onTick));
            messages.push_back (at (juce::MidiMessage::noteOff (channel, n.key), n.offTick));
        }

        // A key that ends on the tick it starts again must be released before it is struck.
        std::stable_sort (messages.begin(), messages.end(),
                          [] (const auto& a, const auto& b)
                          {
                              if (a.getTimeStamp() != b.getTimeStamp())
                                  return a.getTimeStamp() < b.getTimeStamp();

                              return a.isNoteOff() && b.isNoteOn();
                          });

        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, names::part[(size_t) part]), 0));

        for (const auto& m : messages)
            track.addEvent (m);

        track.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        track.updateMatchedPairs();
        return track;
    }
} // namespace

juce::MidiFile buildMidi (const Settings& settings, double bpm)
{
    // About 24 KiB: on the heap rather than on the caller's (possibly small) stack.
    const auto list = std::make_unique<EventList>();
    buildLoop (settings, *list);

    return buildMidi (*list, settings.on, bpm);
}

juce::MidiFile buildMidi (const EventList& list, const bool (&on)[numParts], double bpm)
{
    const auto endTick = toTicks (list.loopBeats);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (conductorTrack (bpm, endTick));

    for (int part = 0; part < numParts; ++part)
        if (on[part])
            midi.addTrack (partTrack (list, part, endTick));

    return midi;
}

juce::MemoryBlock encodeMidi (const juce::MidiFile& midi)
{
    juce::MemoryOutputStream out;
    midi.writeTo (out, 1);
    return out.getMemoryBlock();
}

bool writeMidi (const juce::File& file, const juce::MidiFile& midi)
{
    return writeFileSafely (file, 16384, [&] (juce::OutputStream& out) { return midi.writeTo (out, 1); });
}

} // namespace velmora
