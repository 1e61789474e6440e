#include "plugin/LiveMidi.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

void LiveMidi::follow (const Engine& engine, juce::MidiBuffer& out, int sample)
{
    const auto& settings = engine.getSettings();
    if (! haveNotes || settings != notesFor)
    {
        loopMidiNotes (engine.getEvents(), settings.on, notes);
        notesFor = settings;
        haveNotes = true;
    }

    for (int part = 0; part < numParts; ++part)
    {
        const auto sound = engine.getMix().sound[part];
        if (! settings.on[part] || engine.isLeftOut (part) || sound != soundOf[part])
            endPart (part, out, sample);
        soundOf[part] = sound;
    }
}

void LiveMidi::play (const Engine& engine, double startBeat, double samplesPerBeat, int numSamples,
                     juce::MidiBuffer& out, int firstSample)
{
    // Every note falls on the sample nearest to its tick in the loop's MIDI file, so that the notes a
    // host records are the file's to the sample. A block takes the notes from half a sample before its
    // first sample to half a sample before the next block's, as the engine takes its hits, so none is
    // sent twice or lost wherever the host cuts its blocks.
    const auto offsetOf = [&] (double beat)
    { return firstSample + static_cast<int> (std::llround ((beat - startBeat) * samplesPerBeat)); };
    const auto endUpTo = [&] (int lastSample)
    {
        for (int i = numSounding; --i >= 0;)
            if (const auto at = offsetOf (sounding[static_cast<size_t> (i)].offBeat); at <= lastSample)
                end (i, out, std::max (at, firstSample));
    };

    constexpr double tolerance = 1e-7;
    const auto halfSample = 0.5 / samplesPerBeat;
    const auto lo = startBeat - halfSample - tolerance;
    const auto hi = startBeat + numSamples / samplesPerBeat - halfSample - tolerance;
    const auto& events = engine.getEvents();

    // A note may start on the loop's last tick, which is the next repetition's first: the search
    // begins a repetition early.
    for (auto base = (std::floor (lo / events.loopBeats) - 1.0) * events.loopBeats; base < hi; base += events.loopBeats)
    {
        for (int i = 0; i < events.count; ++i)
        {
            const auto& note = notes[static_cast<size_t> (i)];
            if (! note.kept || engine.isLeftOut (events.events[i].part))
                continue;
            const auto onBeat = base + note.onBeat();
            if (onBeat < lo)
                continue;
            if (onBeat >= hi)
                break;

            const auto at = std::clamp (offsetOf (onBeat), firstSample, firstSample + numSamples - 1);
            endUpTo (at);

            // A key sounds once at a time.
            for (int s = numSounding; --s >= 0;)
                if (sounding[static_cast<size_t> (s)].channel == note.channel
                    && sounding[static_cast<size_t> (s)].key == note.key)
                    end (s, out, at);

            if (numSounding == maxSounding)
                end (0, out, at);

            out.addEvent (juce::MidiMessage::noteOn (note.channel, note.key, note.velocity), at);
            sounding[static_cast<size_t> (numSounding++)] = { base + note.offBeat(), events.events[i].part,
                                                              note.channel, note.key };
        }
    }

    endUpTo (firstSample + numSamples - 1);
}

void LiveMidi::endAll (juce::MidiBuffer& out, int sample)
{
    while (numSounding > 0)
        end (numSounding - 1, out, sample);
}

void LiveMidi::endPart (int part, juce::MidiBuffer& out, int sample)
{
    for (int i = numSounding; --i >= 0;)
        if (sounding[static_cast<size_t> (i)].part == part)
            end (i, out, sample);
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
