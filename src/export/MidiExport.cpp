#include "MidiExport.h"

#include "Names.h"
#include "SafeFileWrite.h"
#include "loop/LoopBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

    juce::MidiMessageSequence partTrack (const EventList& list, int part, double endTick)
    {
        const auto channel = part == PartIndex::stabs ? stabChannel : drumChannel;

        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, names::part[(size_t) part]), 0));

        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[i];

            if (e.part != part)
                continue;

            // Swing stays in the timing: swung sixteenths land between the grid ticks.
            const auto onTick = toTicks (e.start);
            const auto velocity = (juce::uint8) std::clamp ((int) std::round (e.velocity * 127.0), 1, 127);
            const auto length = part == PartIndex::stabs ? e.length : drumLengthBeats;
            const auto offTick = std::max (onTick + 1, std::min (toTicks (e.start + length), endTick));

            track.addEvent (at (juce::MidiMessage::noteOn (channel, e.note, velocity), onTick));
            track.addEvent (at (juce::MidiMessage::noteOff (channel, e.note), offTick));
        }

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

    const auto endTick = toTicks (list->loopBeats);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (conductorTrack (bpm, endTick));

    for (int part = 0; part < numParts; ++part)
        if (settings.on[part])
            midi.addTrack (partTrack (*list, part, endTick));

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
