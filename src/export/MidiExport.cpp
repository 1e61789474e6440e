/*
 * Turns the loop's events into a multi-track MIDI file, either in memory or on disk.
 * loopMidiNotes() first works out the key, velocity and ticks for the events, then partTrack()
 * picks out those of one part and puts them in playing order. The conductor track comes first and
 * carries the tempo for the rest. One end tick is shared by the tracks, so they have the same
 * length whatever their last note is.
 */
#include "MidiExport.h"

#include "Names.h"
#include "SafeFileWrite.h"
#include "loop/LoopBuilder.h"
#include "loop/LoopNotes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{

namespace
{
    juce::MidiMessage at (juce::MidiMessage message, double tick)
    {
        message.setTimeStamp (tick);
        return message;
    }

    juce::MidiMessageSequence conductorTrack (double bpm, double endTick)
    {
        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, "QLM Velmora"), 0));
        // The tempo event holds whole microseconds per quarter note: 124 bpm gives 60,000,000 /
        // 124 = 483,870.97, stored as 483,871. The division needs a bpm above zero.
        track.addEvent (at (juce::MidiMessage::tempoMetaEvent ((int) std::round (60000000.0 / bpm)), 0));
        track.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0));
        track.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        return track;
    }

    juce::MidiMessageSequence partTrack (const EventList& list, const MidiNotes& notes, int part, double endTick)
    {
        std::vector<juce::MidiMessage> messages;
        for (int i = 0; i < list.count; ++i)
        {
            // Notes and events share an index, so the note at i belongs to the event at i and
            // neither list may be reordered alone.
            const auto& n = notes[(size_t) i];
            if (list.events[i].part != part || ! n.kept)
                continue;

            messages.push_back (at (juce::MidiMessage::noteOn (n.channel, n.key, n.velocity), n.onTick));
            messages.push_back (at (juce::MidiMessage::noteOff (n.channel, n.key), n.offTick));
        }

        // A key that ends on the tick it starts again must be released before it is struck.
        std::stable_sort (messages.begin(), messages.end(),
                          [] (const auto& a, const auto& b)
                          {
                              // Time decides first, and the release rule only breaks ties: with a
                              // release and a strike both on tick 960, the release goes first.
                              // Other ties, such as the notes of a chord, keep the order of the
                              // event list.
                              if (a.getTimeStamp() != b.getTimeStamp())
                                  return a.getTimeStamp() < b.getTimeStamp();

                              return a.isNoteOff() && b.isNoteOn();
                          });

        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, names::part[(size_t) part]), 0));

        // addEvent() places a message after those with the same time, so the sorted order
        // survives.
        for (const auto& m : messages)
            track.addEvent (m);

        track.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        // Links each note-on to its note-off, which needs the events to be in place already.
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
    // With 960 ticks per beat, a loop of 16 beats ends on tick 15,360. Ending there rather than at
    // the last note keeps trailing silence in the loop.
    const auto endTick = std::round (list.loopBeats * MidiNote::ticksPerBeat);
    const auto notes = std::make_unique<MidiNotes>();
    loopMidiNotes (list, on, *notes);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (MidiNote::ticksPerBeat);
    midi.addTrack (conductorTrack (bpm, endTick));

    // A part that is on but has no notes still gets its named, empty track.
    for (int part = 0; part < numParts; ++part)
        if (on[part])
            midi.addTrack (partTrack (list, *notes, part, endTick));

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
    // A false from writeTo() abandons the temporary file, so the existing one stays.
    return writeFileSafely (file, 16384, [&] (juce::OutputStream& out) { return midi.writeTo (out, 1); });
}

} // namespace velmora
