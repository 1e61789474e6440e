/*
 * Turns the notes the engine starts into MIDI note-ons and sends each note-off when its beat
 * arrives, possibly in a later block. follow must run before play, since it fills the notes that
 * play looks up by event number; it also ends notes of parts that were switched off or changed
 * sound. The notes still held are the first numSounding entries of sounding, which all methods
 * share.
 */
#include "plugin/LiveMidi.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

void LiveMidi::follow (const Engine& engine, juce::MidiBuffer& out)
{
    const auto& settings = engine.getSettings();
    // The flag forces the first fill, when notesFor does not yet describe any notes.
    if (! haveNotes || settings != notesFor)
    {
        loopMidiNotes (engine.getEvents(), settings.on, notes);
        notesFor = settings;
        haveNotes = true;
    }

    for (int part = 0; part < numParts; ++part)
    {
        const auto sound = engine.getMix().sound[part];
        if (! settings.on[part] || sound != soundOf[part])
            endPart (part, out);
        soundOf[part] = sound;
    }
}

void LiveMidi::play (const Engine& engine, double startBeat, double samplesPerBeat, int numSamples,
                     juce::MidiBuffer& out)
{
    // A note-off falls on the sample nearest to it, as a note does: into this block when that sample is one
    // of the block's.
    const auto offsetOf = [&] (double beat)
    { return static_cast<int> (std::llround ((beat - startBeat) * samplesPerBeat)); };
    const auto endUpTo = [&] (int lastSample)
    {
        // Counts down because end moves the last entry into the freed slot, and that entry has
        // already been checked. An off that is already overdue goes to sample 0.
        for (int i = numSounding; --i >= 0;)
            if (const auto at = offsetOf (sounding[static_cast<size_t> (i)].offBeat); at <= lastSample)
                end (i, out, std::max (at, 0));
    };

    const auto& events = engine.getEvents();
    for (int s = 0; s < engine.numStartedNotes(); ++s)
    {
        const auto started = engine.startedNotes()[s];
        // Offs due by this sample are written before the new note-on, so a key that ends and
        // restarts here is not cut off.
        endUpTo (started.offset);

        const auto& note = notes[static_cast<size_t> (started.event)];
        if (! note.kept)
            continue;

        // Where the loop's repetition that this note belongs to begins in the song.
        const auto& event = events.events[started.event];
        const auto noteBeat = startBeat + started.offset / samplesPerBeat;
        // Rounding absorbs small timing differences: with a 16-beat loop, an event at beat 4 heard
        // at 36.02 gives round(2.001), so its repetition begins at beat 32.
        const auto repetition = events.loopBeats * std::round ((noteBeat - event.start) / events.loopBeats);

        // A key sounds once at a time.
        for (int i = numSounding; --i >= 0;)
            if (sounding[static_cast<size_t> (i)].channel == note.channel
                && sounding[static_cast<size_t> (i)].key == note.key)
                end (i, out, started.offset);

        // Frees a slot before the write below could run past the array. Because end reorders
        // entries, slot 0 need not hold the oldest note.
        if (numSounding == maxSounding)
            end (0, out, started.offset);

        out.addEvent (juce::MidiMessage::noteOn (note.channel, note.key, note.velocity), started.offset);
        sounding[static_cast<size_t> (numSounding++)] = { repetition + note.offBeat(), event.part, note.channel,
                                                          note.key };
    }

    // Sends the offs that remain in this block; later ones stay in sounding for the next call.
    endUpTo (numSamples - 1);
}

void LiveMidi::endAll (juce::MidiBuffer& out, int sample)
{
    while (numSounding > 0)
        end (numSounding - 1, out, sample);
}

void LiveMidi::endPart (int part, juce::MidiBuffer& out)
{
    for (int i = numSounding; --i >= 0;)
        if (sounding[static_cast<size_t> (i)].part == part)
            end (i, out, 0);
}

void LiveMidi::end (int index, juce::MidiBuffer& out, int sample)
{
    // Copied, because the slot is overwritten below. Ending entry 0 of three moves entry 2 into
    // its place, so order is not kept.
    const auto note = sounding[static_cast<size_t> (index)];
    out.addEvent (juce::MidiMessage::noteOff (note.channel, note.key), sample);
    sounding[static_cast<size_t> (index)] = sounding[static_cast<size_t> (--numSounding)];
}

} // namespace velmora
