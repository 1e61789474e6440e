#pragma once

#include "HostTransport.h"
#include "export/MidiExport.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace velmora::testing
{

// A host's song at one tempo, played in blocks: from `fromBeat`, and when `loopEnd` is set, looped
// back to `loopStart` on reaching it, the block split there as hosts split it.
struct SongScript
{
    double tempo = 128.0;
    double fromBeat = 7.5;
    int blockSize = 512;
    int64_t totalSamples = 8 * 48000;
    double loopStart = 0.0;
    double loopEnd = 1.0e9;

    static constexpr double sampleRate = 48000.0;
    double samplesPerBeat() const { return sampleRate * 60.0 / tempo; }

    struct Block
    {
        int64_t songSample; // where the song is at the block's first sample, in samples from its start
        int64_t playedSample; // samples played before this block
        int length;
    };

    std::vector<Block> blocks() const
    {
        const int64_t loopEndSample = std::llround (loopEnd * samplesPerBeat());
        std::vector<Block> result;
        int64_t song = std::llround (fromBeat * samplesPerBeat());
        for (int64_t played = 0; played < totalSamples;)
        {
            auto length = std::min<int64_t> (blockSize, totalSamples - played);
            if (song < loopEndSample)
                length = std::min (length, loopEndSample - song);
            result.push_back ({ song, played, static_cast<int> (length) });
            played += length;
            song += length;
            if (song == loopEndSample)
                song = std::llround (loopStart * samplesPerBeat());
        }
        return result;
    }
};

// A MIDI note message as it left the plug-in, at a sample counted from the first block played.
struct SentNote
{
    int64_t sample;
    bool on;
    int channel, key, velocity;
};

inline std::vector<SentNote> notesIn (const juce::MidiBuffer& buffer, int64_t firstSample)
{
    std::vector<SentNote> found;
    for (const auto m : buffer)
    {
        const auto message = m.getMessage();
        if (message.isNoteOnOrOff())
            found.push_back ({ firstSample + m.samplePosition, message.isNoteOn(), message.getChannel(),
                               message.getNoteNumber(), message.isNoteOn() ? message.getVelocity() : 0 });
    }
    return found;
}

// What the loop's MIDI file, played along the script, says should be sent: each of its notes that
// starts in a stretch the song plays through, ended where the file ends it or where the host jumps
// away, whichever comes first. Notes still sounding when the script ends have no note-off yet.
inline std::vector<SentNote> notesOfTheExport (const SongScript& script, const Settings& settings)
{
    const auto file = buildMidi (settings, script.tempo);
    const auto loopBeats = static_cast<double> (settings.bars * 4);
    const auto spb = script.samplesPerBeat();

    // The song's stretches without a jump: where each starts in the song and in what was played.
    struct Stretch
    {
        int64_t songSample, playedSample, length;
    };
    std::vector<Stretch> stretches;
    for (const auto& b : script.blocks())
        if (! stretches.empty() && stretches.back().songSample + stretches.back().length == b.songSample)
            stretches.back().length += b.length;
        else
            stretches.push_back ({ b.songSample, b.playedSample, b.length });

    std::vector<SentNote> expected;
    for (int t = 1; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& on = track.getEventPointer (i)->message;
            if (! on.isNoteOn())
                continue;
            const auto offTick = track.getTimeOfMatchingKeyUp (i);

            for (const auto& s : stretches)
            {
                const auto firstRepetition = std::floor (s.songSample / spb / loopBeats) - 1;
                for (auto r = firstRepetition; r * loopBeats * spb < s.songSample + s.length; ++r)
                {
                    const int64_t onSample = std::llround ((r * loopBeats + on.getTimeStamp() / 960.0) * spb);
                    if (onSample < s.songSample || onSample >= s.songSample + s.length)
                        continue;

                    const auto toPlayed = s.playedSample - s.songSample;
                    expected.push_back (
                        { onSample + toPlayed, true, on.getChannel(), on.getNoteNumber(), (int) on.getVelocity() });

                    const int64_t offSample = std::min<int64_t> (std::llround ((r * loopBeats + offTick / 960.0) * spb),
                                                                 s.songSample + s.length);
                    if (offSample + toPlayed < script.totalSamples)
                        expected.push_back ({ offSample + toPlayed, false, on.getChannel(), on.getNoteNumber(), 0 });
                }
            }
        }
    }
    return expected;
}

// The notes sent match the expected ones one for one: the same keys, channels and velocities, each
// within a sample of where it should be.
inline void expectSameNotes (std::vector<SentNote> sent, std::vector<SentNote> expected, const char* what)
{
    const auto byKeyThenTime = [] (const SentNote& a, const SentNote& b)
    { return std::tie (a.channel, a.key, a.sample, a.on) < std::tie (b.channel, b.key, b.sample, b.on); };
    std::sort (sent.begin(), sent.end(), byKeyThenTime);
    std::sort (expected.begin(), expected.end(), byKeyThenTime);

    ASSERT_EQ (sent.size(), expected.size()) << what;
    ASSERT_GT (sent.size(), 20u) << what;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto& s = sent[i];
        const auto& e = expected[i];
        ASSERT_TRUE (s.on == e.on && s.channel == e.channel && s.key == e.key && s.velocity == e.velocity
                     && std::abs (s.sample - e.sample) <= 1)
            << what << ": sent " << (s.on ? "on " : "off ") << s.channel << "/" << s.key << "/" << s.velocity << " at "
            << s.sample << ", expected " << (e.on ? "on " : "off ") << e.channel << "/" << e.key << "/" << e.velocity
            << " at " << e.sample;
    }
}

// Plays the script through a hosted plug-in and returns every note it sent.
inline std::vector<SentNote> playScript (juce::AudioPluginInstance& plugin, const SongScript& script)
{
    HostTransport head;
    head.tempo = script.tempo;
    head.isPlaying = true;
    plugin.setPlayHead (&head);
    plugin.prepareToPlay (SongScript::sampleRate, script.blockSize);

    std::vector<SentNote> sent;
    for (const auto& block : script.blocks())
    {
        head.ppq = static_cast<double> (block.songSample) / script.samplesPerBeat();
        head.timeInSamples = block.songSample;
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), block.length);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        const auto notes = notesIn (midi, block.playedSample);
        sent.insert (sent.end(), notes.begin(), notes.end());
    }

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return sent;
}

} // namespace velmora::testing
