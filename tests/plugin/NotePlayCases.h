#pragma once

#include "BlockCases.h"
#include "HostedPlugin.h"
#include "Names.h"
#include "SongScript.h"
#include "export/MidiExport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora::testing
{

// A note sent to the plug-in on the sample of a beat, counted from the first sample played.
struct NoteAt
{
    double beat;
    juce::MidiMessage message;
};

// Notes played into the default loop, the host playing from beat 0 or stopped, and what they should
// make of it.
struct NotePlayCase
{
    const char* name;
    std::vector<NoteAt> notes;
    bool hostPlays = true;
    bool midiPlay = true;
};

inline NoteAt press (double beat, int note) { return { beat, juce::MidiMessage::noteOn (1, note, (juce::uint8) 90) }; }
inline NoteAt release (double beat, int note) { return { beat, juce::MidiMessage::noteOff (1, note) }; }

// Off the sixteenths' grid, so that no note lands on a hit.
inline std::vector<NotePlayCase> notePlayCases()
{
    return {
        { "the kick held over two bars from an off-beat", { press (2.13, 36), release (10.13, 36) } },
        { "the clap, then the stabs, held in turn",
          { press (1.13, 37), release (5.13, 37), press (5.13, 39), release (9.63, 39) } },
        { "all four held, released in the middle of a chord", { press (0.0, 40), release (6.63, 40) } },
        { "the hats held and the kick with all four over them",
          { press (0.63, 38), press (3.13, 40), release (6.13, 40), release (8.13, 38) } },
        { "the host stopped: the hats start the preview and stop it", { press (1.13, 38), release (9.9, 38) }, false },
        { "MIDI play off: every note ignored",
          { press (1.13, 36), press (2.13, 50), release (4.13, 36), press (5.13, 40) },
          true,
          false },
    };
}

inline std::vector<std::vector<int>> notePlayBlockLengths()
{
    return { { 64 }, { 512 }, { 1500 }, { 2, 3, 5, 7, 11, 13, 127, 509, 1021, 2039, 4093, 1 } };
}

struct NotePlayed
{
    std::vector<std::vector<float>> channels; // main, then each part's own output
    std::vector<SentNote> notes;
};

constexpr double notePlayTempo = 124.0;
constexpr int64_t notePlaySamples = 16 * 48000 * 60 / 124; // four bars

inline int64_t sampleOfBeat (double beat) { return std::llround (beat * 48000.0 * 60.0 / notePlayTempo); }

inline void setParameter (juce::AudioPluginInstance& plugin, const char* name, float value)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            parameter->setValueNotifyingHost (value);
}

// Plays four bars of the default loop without swing through every output, the part outputs on,
// sending `notes` on their samples, and returns what came out.
template <typename Load>
NotePlayed playNotes (Load&& load, const std::vector<NoteAt>& notes, bool hostPlays, bool midiPlay,
                      const std::vector<int>& lengths,
                      const std::function<void (juce::AudioPluginInstance&)>& setUp = {})
{
    NotePlayed played;
    const auto plugin = load();
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "no plug-in";
        return played;
    }

    auto layout = plugin->getBusesLayout();
    for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
        layout.getChannelSet (false, bus) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    const auto numChannels = plugin->getTotalNumOutputChannels();
    EXPECT_EQ (numChannels, 10);

    HostTransport head;
    head.tempo = notePlayTempo;
    plugin->setPlayHead (&head);
    const auto prepare = [&] {
        plugin->prepareToPlay (SongScript::sampleRate,
                               std::max (512, *std::max_element (lengths.begin(), lengths.end())));
    };
    prepare();

    // Set once prepared: JUCE's LV2 host makes its instance afresh in prepareToPlay, from the values
    // its ports were last handed in a block.
    setParameter (*plugin, "Swing", 0.0f);
    setParameter (*plugin, "MIDI play", midiPlay ? 1.0f : 0.0f);

    // A few blocks with the host stopped first, in which every format takes the values it was given,
    // and after the set-up's own, a few more.
    juce::AudioBuffer<float> buffer (numChannels, 512);
    juce::MidiBuffer midi;
    const auto settle = [&]
    {
        for (int b = 0; b < 4; ++b)
        {
            midi.clear();
            plugin->processBlock (buffer, midi);
        }
    };
    settle();
    if (setUp)
    {
        setUp (*plugin);
        settle(); // handed over in blocks before the LV2 host makes its instance afresh
        prepare();
        settle();
    }

    played.channels.resize ((size_t) numChannels);
    size_t next = 0;
    size_t block = 0;
    for (int64_t done = 0; done < notePlaySamples; ++block)
    {
        const auto length = (int) std::min<int64_t> (lengths[block % lengths.size()], notePlaySamples - done);
        head.isPlaying = hostPlays;
        head.ppq = hostPlays ? (double) done * notePlayTempo / 60.0 / SongScript::sampleRate : 0.0;
        head.timeInSamples = hostPlays ? juce::Optional<int64_t> (done) : juce::Optional<int64_t>();

        buffer.setSize (numChannels, length, false, false, true);
        buffer.clear();
        midi.clear();
        for (; next < notes.size() && sampleOfBeat (notes[next].beat) < done + length; ++next)
            midi.addEvent (notes[next].message, (int) (sampleOfBeat (notes[next].beat) - done));

        plugin->processBlock (buffer, midi);
        for (int c = 0; c < numChannels; ++c)
            played.channels[(size_t) c].insert (played.channels[(size_t) c].end(), buffer.getReadPointer (c),
                                                buffer.getReadPointer (c) + length);
        for (const auto& note : notesIn (midi, done))
            played.notes.push_back (note);
        done += length;
    }

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return played;
}

// The stretches [from, to) in samples in which a part's note, or the note of all four, is held.
inline std::vector<std::pair<int64_t, int64_t>> heldStretches (const std::vector<NoteAt>& notes, int part)
{
    std::vector<std::pair<int64_t, int64_t>> stretches;
    std::set<int> down;
    for (const auto& n : notes)
    {
        const auto number = n.message.getNoteNumber();
        if (number != 36 + part && number != 40)
            continue;
        const bool wasHeld = ! down.empty();
        if (n.message.isNoteOn())
            down.insert (number);
        else
            down.erase (number);
        if (! wasHeld && ! down.empty())
            stretches.push_back ({ sampleOfBeat (n.beat), notePlaySamples });
        else if (wasHeld && down.empty())
            stretches.back().second = sampleOfBeat (n.beat);
    }
    return stretches;
}

// The keys of each part's notes, from the tracks of the loop's MIDI file.
inline std::vector<std::set<std::pair<int, int>>> keysOfParts (const Settings& settings)
{
    const auto file = buildMidi (settings, notePlayTempo);
    std::vector<std::set<std::pair<int, int>>> keys (4);
    for (int t = 1; t < file.getNumTracks() && t <= 4; ++t)
        for (const auto* event : *file.getTrack (t))
            if (event->message.isNoteOn())
                keys[(size_t) t - 1].insert ({ event->message.getChannel(), event->message.getNoteNumber() });
    return keys;
}

// Held notes play the loop the host plays without them, part by part: a held part sounds on its own
// output exactly as it does there, from its first hit in the stretch it is held to its first hit
// after, and its MIDI out is the same notes, the ones still sounding at the release ended there. A
// part never held stays silent. With the host stopped, the first note starts the loop from its
// first beat on its sample.
inline void expectNotesArrangeTheLoop (const NotePlayCase& c, const NotePlayed& played, const NotePlayed& reference,
                                       const std::string& what)
{
    ASSERT_EQ (played.channels.size(), 10u) << what;
    const auto shift = c.hostPlays ? 0 : sampleOfBeat (c.notes.front().beat);

    if (! c.midiPlay)
    {
        for (size_t ch = 0; ch < played.channels.size(); ++ch)
            EXPECT_TRUE (played.channels[ch] == reference.channels[ch]) << what << ": channel " << ch;
        expectSameNotesToTheSample (played.notes, reference.notes, what.c_str());
        return;
    }

    ParameterValues values;
    values.set (param::swing.slot, 0.0f);
    const auto keys = keysOfParts (values.settings());

    // The reference's notes, with their ends, by part.
    struct Note
    {
        int64_t on, off;
        int channel, key, velocity;
    };
    std::vector<std::vector<Note>> referenceNotes (4);
    std::vector<SentNote> sounding;
    for (const auto& n : reference.notes)
    {
        if (n.on)
        {
            sounding.push_back (n);
            continue;
        }
        const auto start = std::find_if (sounding.begin(), sounding.end(),
                                         [&] (const SentNote& s) { return s.channel == n.channel && s.key == n.key; });
        ASSERT_NE (start, sounding.end()) << what;
        for (int p = 0; p < 4; ++p)
            if (keys[(size_t) p].count ({ n.channel, n.key }) != 0)
                referenceNotes[(size_t) p].push_back ({ start->sample, n.sample, n.channel, n.key, start->velocity });
        sounding.erase (start);
    }

    std::vector<SentNote> expectedNotes;
    for (int p = 0; p < 4; ++p)
    {
        SCOPED_TRACE (what + ", part " + std::to_string (p));
        const auto& part = referenceNotes[(size_t) p];
        const auto firstHitFrom = [&] (int64_t sample)
        {
            int64_t first = notePlaySamples;
            for (const auto& n : part)
                if (n.on + shift >= sample)
                    first = std::min (first, n.on + shift);
            return first;
        };

        const auto stretches = heldStretches (c.notes, p);
        int64_t silentUntil = notePlaySamples;
        if (! stretches.empty())
            silentUntil = firstHitFrom (stretches.front().first);
        for (size_t ch = 2 + 2 * (size_t) p; ch < 4 + 2 * (size_t) p; ++ch)
        {
            const auto& out = played.channels[ch];
            for (int64_t i = 0; i < silentUntil; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << "channel " << ch << " sounds at " << i << " before it is held";

            // From its second hit on, when what rang on from before the part was held has faded
            // where the part played all along, to its first hit after, or to the release that stops
            // the preview. The voices may sum in another order than they do there: a sample a hair
            // away from its reference is the same sample, one a hit late or early is not.
            for (const auto& [from, to] : stretches)
                for (auto i = firstHitFrom (firstHitFrom (from) + 1); i < (c.hostPlays ? firstHitFrom (to) : to); ++i)
                    ASSERT_NEAR (out[(size_t) i], reference.channels[ch][(size_t) (i - shift)], 1.0e-6f)
                        << "channel " << ch << " at " << i << ", held from " << from << " to " << to;
        }

        for (const auto& n : part)
            for (const auto& [from, to] : stretches)
                if (n.on + shift >= from && n.on + shift < to)
                {
                    expectedNotes.push_back ({ n.on + shift, true, n.channel, n.key, n.velocity });
                    expectedNotes.push_back ({ std::min (n.off + shift, to), false, n.channel, n.key, 0 });
                }
    }
    const auto byTime = [] (const SentNote& a, const SentNote& b)
    { return std::tie (a.sample, a.on, a.channel, a.key) < std::tie (b.sample, b.on, b.channel, b.key); };
    auto sent = played.notes;
    std::sort (sent.begin(), sent.end(), byTime);
    std::sort (expectedNotes.begin(), expectedNotes.end(), byTime);
    ASSERT_FALSE (expectedNotes.empty()) << what;
    ASSERT_EQ (sent.size(), expectedNotes.size()) << what;
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ (describe (sent[i]), describe (expectedNotes[i])) << what;
    expectEveryNoteEndedOnce (played.notes, what.c_str());
}

// Every case at every block size through a plug-in that `load` makes, against the loop it plays
// without notes at the same block sizes.
template <typename Load>
void expectEveryNotePlayCase (Load&& load)
{
    for (const auto& lengths : notePlayBlockLengths())
    {
        const auto reference = playNotes (load, {}, true, false, lengths);
        for (const auto& c : notePlayCases())
        {
            const auto what = std::string (c.name) + ", blocks of " + std::to_string (lengths.front())
                              + (lengths.size() > 1 ? " and more" : "");
            expectNotesArrangeTheLoop (c, playNotes (load, c.notes, c.hostPlays, c.midiPlay, lengths), reference, what);
        }
    }
}

// All four held from the first sample, then a key note, or a Program Change where the format passes
// one on, in the middle of a block: the notes sent before it are the loop's as it was, those from
// its sample on the notes of the loop it makes, at every block size.
template <typename Load>
void expectKeyAndLoopChangeOnTheirSample (Load&& load, bool programChanges)
{
    const auto deepNight = factoryLoopIndex ("Deep Night");
    const double at = 9.37; // early in bar 3
    struct Change
    {
        const char* what;
        juce::MidiMessage message;
        std::function<void (juce::AudioPluginInstance&)> makeLoop;
    };
    std::vector<Change> changes { { "note 50, D minor", juce::MidiMessage::noteOn (2, 50, 0.3f),
                                    [] (juce::AudioPluginInstance& p) { setParameter (p, "Key", 2.0f / 11.0f); } } };
    if (programChanges)
        changes.push_back ({ "a Program Change to Deep Night", juce::MidiMessage::programChange (1, deepNight),
                             [deepNight] (juce::AudioPluginInstance& p) { chooseFactoryLoop (p, deepNight); } });

    const auto onsFrom = [] (const NotePlayed& played, int64_t from, int64_t to)
    {
        std::vector<std::string> ons;
        for (const auto& n : played.notes)
            if (n.on && n.sample >= from && n.sample < to)
                ons.push_back (describe (n));
        std::sort (ons.begin(), ons.end());
        return ons;
    };

    for (const auto& lengths : notePlayBlockLengths())
    {
        const auto before = playNotes (load, {}, true, false, lengths);
        for (const auto& c : changes)
        {
            const auto what = std::string (c.what) + ", blocks of " + std::to_string (lengths.front());
            const auto after = playNotes (load, {}, true, false, lengths, c.makeLoop);
            const auto played = playNotes (load, { press (0.0, 40), { at, c.message } }, true, true, lengths);

            auto expected = onsFrom (before, 0, sampleOfBeat (at));
            const auto later = onsFrom (after, sampleOfBeat (at), notePlaySamples);
            expected.insert (expected.end(), later.begin(), later.end());
            std::sort (expected.begin(), expected.end());
            ASSERT_GT (later.size(), 40u) << what;
            EXPECT_EQ (onsFrom (played, 0, notePlaySamples), expected) << what;
        }
    }
}

} // namespace velmora::testing
