#pragma once

#include "HostTransport.h"
#include "export/MidiExport.h"
#include "loop/Phrase.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora::testing
{

// A host's song at one tempo, played in blocks: from `fromBeat`, and when `loopEnd` is set, looped
// back to `loopStart` on reaching it, the block split there as hosts split it. The blocks are
// `blockSize` long, or when `blockLengths` is given, as long as it says in turn, over and over.
struct SongScript
{
    double tempo = 128.0;
    double fromBeat = 7.5;
    int blockSize = 512;
    int64_t totalSamples = 8 * 48000;
    double loopStart = 0.0;
    double loopEnd = 1.0e9;
    std::vector<int> blockLengths {};

    static constexpr double sampleRate = 48000.0;
    double samplesPerBeat() const { return sampleRate * 60.0 / tempo; }

    // What the host promises the plug-in when it prepares it.
    int longestBlock() const
    {
        return blockLengths.empty() ? blockSize : *std::max_element (blockLengths.begin(), blockLengths.end());
    }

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
            const auto wanted = blockLengths.empty() ? blockSize : blockLengths[result.size() % blockLengths.size()];
            auto length = std::min<int64_t> (wanted, totalSamples - played);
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

inline std::string describe (const SentNote& note)
{
    return (note.on ? "note-on " : "note-off ") + std::to_string (note.channel) + "/" + std::to_string (note.key) + "/"
           + std::to_string (note.velocity) + " at " + std::to_string (note.sample);
}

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
// away, whichever comes first. Notes still sounding when the script ends are ended where the host
// stops, right after it.
inline std::vector<SentNote> notesOfTheExport (const SongScript& script, const Settings& settings)
{
    const auto file = buildMidi (settings, script.tempo);
    const auto loopBeats = phraseOf (settings).beats();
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

// The notes sent are the expected ones on the same samples: sorted alike, time by time, each
// sample's note-offs before its note-ons, they match one for one.
inline void expectSameNotesToTheSample (std::vector<SentNote> sent, std::vector<SentNote> expected, const char* what)
{
    const auto byTime = [] (const SentNote& a, const SentNote& b)
    { return std::tie (a.sample, a.on, a.channel, a.key) < std::tie (b.sample, b.on, b.channel, b.key); };
    std::sort (sent.begin(), sent.end(), byTime);
    std::sort (expected.begin(), expected.end(), byTime);

    ASSERT_GT (expected.size(), 20u) << what;
    for (size_t i = 0; i < std::max (sent.size(), expected.size()); ++i)
    {
        ASSERT_LT (i, sent.size()) << what << ": nothing sent from the expected " << describe (expected[i]) << " on";
        ASSERT_LT (i, expected.size()) << what << ": sent " << describe (sent[i]) << " and more beyond the export";
        const auto& s = sent[i];
        const auto& e = expected[i];
        ASSERT_TRUE (s.sample == e.sample && s.on == e.on && s.channel == e.channel && s.key == e.key
                     && s.velocity == e.velocity)
            << what << ": sent " << describe (s) << ", expected " << describe (e);
    }
}

// Every note-on is ended by a note-off of its own before its key is struck again, and every note-off
// ends a note that sounds: nothing lost, nothing doubled.
inline void expectEveryNoteEndedOnce (const std::vector<SentNote>& sent, const char* what)
{
    std::set<std::pair<int, int>> sounding;
    for (const auto& note : sent)
    {
        const auto key = std::make_pair (note.channel, note.key);
        ASSERT_TRUE (note.on ? sounding.insert (key).second : sounding.erase (key) == 1)
            << what << ": " << describe (note) << (note.on ? " while it sounds" : " that does not sound");
    }
    EXPECT_TRUE (sounding.empty()) << what << ": " << sounding.size() << " notes never ended";
}

// What a host's MIDI port takes from one block, the notes in the order it is handed them, at their
// samples in the block: every one on one of the block's samples, none before the one ahead of it,
// and on a sample where a key ends and is struck again, the end first. The first fault found is
// reported.
inline bool expectFitsTheBlock (const std::vector<SentNote>& notes, int length, int64_t firstSample, const char* what)
{
    int64_t previous = 0;
    std::set<std::pair<int, int>> struckHere;
    for (const auto& note : notes)
    {
        if (note.sample < 0 || note.sample >= length || note.sample < previous)
        {
            ADD_FAILURE() << what << ": " << describe (note) << " in a block of " << length
                          << " samples, the note before it at " << previous << ", in the block from sample "
                          << firstSample;
            return false;
        }
        if (note.sample != previous)
            struckHere.clear();
        previous = note.sample;

        const auto key = std::make_pair (note.channel, note.key);
        if (note.on)
            struckHere.insert (key);
        else if (struckHere.count (key) != 0)
        {
            ADD_FAILURE() << what << ": " << describe (note)
                          << " after its key was struck there, in the block from sample " << firstSample;
            return false;
        }
    }
    return true;
}

// The notes a host was sent, block by block, each block held to expectFitsTheBlock until one fails.
struct SentNotes
{
    std::vector<SentNote> notes;
    bool everyBlockFits = true;

    // One block's notes at their samples in it; the block is played from `playedSample`.
    void take (std::vector<SentNote> block, int length, int64_t playedSample, const char* what)
    {
        everyBlockFits = everyBlockFits && expectFitsTheBlock (block, length, playedSample, what);
        for (auto& note : block)
            note.sample += playedSample;
        notes.insert (notes.end(), block.begin(), block.end());
    }
};

// Plays the script through a hosted plug-in, then one block with the host stopped, and returns every
// note it sent; each block's MIDI is held to expectFitsTheBlock on the way. JUCE's hosting sorts what
// it is handed by time, so the order a plug-in hands its events over in is seen only without it.
inline std::vector<SentNote> playScript (juce::AudioPluginInstance& plugin, const SongScript& script,
                                         const char* what = "")
{
    HostTransport head;
    head.tempo = script.tempo;
    plugin.setPlayHead (&head);
    plugin.prepareToPlay (SongScript::sampleRate, script.longestBlock());

    SentNotes sent;
    const auto play = [&] (int64_t playedSample, int length)
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), length);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        sent.take (notesIn (midi, 0), length, playedSample, what);
    };

    head.isPlaying = true;
    for (const auto& block : script.blocks())
    {
        head.ppq = static_cast<double> (block.songSample) / script.samplesPerBeat();
        head.timeInSamples = block.songSample;
        play (block.playedSample, block.length);
    }
    head.isPlaying = false;
    play (script.totalSamples, script.longestBlock());

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return sent.notes;
}

} // namespace velmora::testing
