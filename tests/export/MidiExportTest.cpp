/*
 * Checks the MIDI that buildMidi makes, from Settings or from a hand-built EventList, by writing
 * it to bytes and reading them back with JUCE. Times are compared in ticks, 960 to a beat, so a
 * bar of four beats is 3840. readBack pairs each note-on with its note-off and gathers names,
 * tempo and lengths, while playedTracks walks the events in order as a synth would and fails on a
 * key that restarts while sounding or is left on. The tests on overlapping notes need the second
 * way, because JUCE's pairing can add note-offs that the file lacks.
 */
#include "export/MidiExport.h"
#include "ScratchFolder.h"
#include "export/ExportTarget.h"
#include "loop/LoopBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora
{
namespace
{
    struct Note
    {
        int onTick, offTick, channel, note, velocity;
    };

    struct Track
    {
        juce::String name;
        std::vector<Note> notes;
        // Stays at -1 if the track has no end-of-track event, so a check against a real length
        // then fails.
        int endTick = -1;
        int tempo = 0; // microseconds per quarter note, 0 when the track has none
        int numerator = 0, denominator = 0;
    };

    struct ReadBack
    {
        int format = -1;
        int ticksPerQuarter = 0;
        std::vector<Track> tracks;
    };

    // Reads the file as a host would, from its bytes.
    ReadBack readBack (juce::InputStream& in)
    {
        juce::MidiFile midi;
        ReadBack result;
        if (! midi.readFrom (in, true, &result.format))
            return result;

        result.ticksPerQuarter = midi.getTimeFormat();

        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            // The track is copied because getTrack hands out a const sequence and
            // updateMatchedPairs changes the one it works on. getTimeOfMatchingKeyUp relies on
            // that pairing below; a note-on without a partner would get 0 as its end.
            auto sequence = *midi.getTrack (t);
            sequence.updateMatchedPairs();

            Track track;
            for (int i = 0; i < sequence.getNumEvents(); ++i)
            {
                const auto& m = sequence.getEventPointer (i)->message;
                const auto tick = (int) m.getTimeStamp();

                // Meta event type 3 is the track name in the MIDI file standard, so other kinds of
                // text are not taken for it.
                if (m.isTextMetaEvent() && m.getMetaEventType() == 3)
                    track.name = m.getTextFromTextMetaEvent();
                else if (m.isTempoMetaEvent())
                    track.tempo = (int) juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6);
                else if (m.isTimeSignatureMetaEvent())
                    m.getTimeSignatureInfo (track.numerator, track.denominator);
                else if (m.isEndOfTrackMetaEvent())
                    track.endTick = tick;
                else if (m.isNoteOn())
                    track.notes.push_back ({ tick, (int) sequence.getTimeOfMatchingKeyUp (i), m.getChannel(),
                                             m.getNoteNumber(), (int) m.getVelocity() });
            }
            result.tracks.push_back (track);
        }
        return result;
    }

    ReadBack readBack (const juce::MidiFile& midi)
    {
        juce::MemoryOutputStream out;
        midi.writeTo (out, 1);
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        return readBack (in);
    }

    ReadBack exported (const Settings& settings, double bpm = 120.0) { return readBack (buildMidi (settings, bpm)); }

    // The file's own events, without the note-offs JUCE makes up for unpaired note-ons.
    juce::MidiFile rawReadBack (const juce::MidiFile& midi)
    {
        juce::MemoryOutputStream out;
        midi.writeTo (out, 1);
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);

        juce::MidiFile result;
        EXPECT_TRUE (result.readFrom (in, false));
        return result;
    }

    struct Played
    {
        // offTick is -1 while the note is still sounding; playedByKey fills it in at the note-off.
        int onTick, offTick, velocity;

        bool operator== (const Played& other) const
        {
            return onTick == other.onTick && offTick == other.offTick && velocity == other.velocity;
        }
    };

    // googletest finds this by argument lookup and prints the ticks and velocity when a comparison
    // fails, where it would otherwise show raw bytes.
    void PrintTo (const Played& p, std::ostream* os)
    {
        *os << "{" << p.onTick << ", " << p.offTick << ", " << p.velocity << "}";
    }

    // Each key's notes as a synth plays the track, event by event. Fails the test unless every key's
    // note-ons and note-offs alternate, starting with a note-on and ending with a note-off.
    std::map<int, std::vector<Played>> playedByKey (const juce::MidiMessageSequence& track)
    {
        std::map<int, std::vector<Played>> played;
        std::map<int, int> ons, offs;

        for (const auto* holder : track)
        {
            const auto& m = holder->message;
            if (! m.isNoteOnOrOff())
                continue;

            const auto key = m.getNoteNumber();
            const auto tick = (int) m.getTimeStamp();
            // Taking the reference adds an entry even when the key's first event is a stray
            // note-off, so the closing loop covers that key as well and may find its notes empty.
            auto& notes = played[key];
            // A key sounds while its latest note has no end yet. Looking at the last note is
            // enough, since an earlier one should have ended before the next began.
            const auto sounding = ! notes.empty() && notes.back().offTick < 0;

            if (m.isNoteOn())
            {
                ++ons[key];
                EXPECT_FALSE (sounding) << "key " << key << " starts again at " << tick << " while it sounds";
                notes.push_back ({ tick, -1, (int) m.getVelocity() });
            }
            else
            {
                ++offs[key];
                EXPECT_TRUE (sounding) << "key " << key << " has a note-off at " << tick << " with nothing sounding";
                if (sounding)
                    notes.back().offTick = tick;
            }
        }

        for (const auto& [key, notes] : played)
        {
            EXPECT_EQ (ons[key], offs[key]) << "key " << key;
            EXPECT_TRUE (notes.empty() || notes.back().offTick >= 0) << "key " << key << " is left sounding";
        }

        return played;
    }

    // Every track as written (whose order at equal ticks the reader would hide) and as read back.
    std::vector<std::map<int, std::vector<Played>>> playedTracks (const juce::MidiFile& midi)
    {
        std::vector<std::map<int, std::vector<Played>>> tracks;

        // This pass is run for its checks alone and its results are dropped; what is returned
        // comes from the file's bytes.
        for (int t = 0; t < midi.getNumTracks(); ++t)
            playedByKey (*midi.getTrack (t));

        const auto file = rawReadBack (midi);
        for (int t = 0; t < file.getNumTracks(); ++t)
            tracks.push_back (playedByKey (*file.getTrack (t)));

        return tracks;
    }

    // Rounds to the nearest tick, because a swung time is seldom exact in binary: 7.7625 beats
    // times 960 has to give 7452 even if the product comes out a hair below.
    int ticksOf (double beats) { return (int) std::lround (beats * 960.0); }
} // namespace

TEST (MidiExport, DefaultLoopHasConductorAndOneTrackPerPart)
{
    const auto file = exported (Settings {});

    EXPECT_EQ (file.format, 1);
    EXPECT_EQ (file.ticksPerQuarter, 960);
    ASSERT_EQ (file.tracks.size(), 5u);

    // Track 0 carries the tempo and the time signature but no notes, so with all four parts on,
    // part p is found at track p + 1.
    const auto& conductor = file.tracks[0];
    EXPECT_EQ (conductor.name, "QLM Velmora");
    EXPECT_EQ (conductor.tempo, 500000);
    EXPECT_EQ (conductor.numerator, 4);
    EXPECT_EQ (conductor.denominator, 4);
    EXPECT_TRUE (conductor.notes.empty());

    const char* names[] = { "Kick", "Clap", "Hats", "Stabs" };
    // Each of the four bars holds 4 kicks, 2 claps and 4 hats. The 72 stabs are single notes, so a
    // chord adds one for each of its keys.
    const size_t noteCounts[] = { 16, 8, 16, 72 };
    // The drums share channel 10, the General MIDI drum channel, and the stabs go to channel 1.
    const int channels[] = { 10, 10, 10, 1 };

    // The end is 16 beats times 960, or 15360, in the conductor track too, so it does not depend
    // on where a part's last note stops.
    for (size_t t = 0; t < file.tracks.size(); ++t)
        EXPECT_EQ (file.tracks[t].endTick, 15360) << t;

    for (size_t p = 0; p < 4; ++p)
    {
        const auto& track = file.tracks[p + 1];
        EXPECT_EQ (track.name, names[p]);
        EXPECT_EQ (track.notes.size(), noteCounts[p]) << names[p];

        for (const auto& n : track.notes)
        {
            EXPECT_EQ (n.channel, channels[p]) << names[p];
            EXPECT_LT (n.onTick, n.offTick) << names[p];
            EXPECT_LE (n.offTick, 15360) << names[p];
        }
    }

    // A drum hit lasts 120 ticks, an eighth of a beat, and note 36 is a General MIDI bass drum.
    const auto& firstKick = file.tracks[1].notes.front();
    EXPECT_EQ (firstKick.onTick, 0);
    EXPECT_EQ (firstKick.offTick, 120);
    EXPECT_EQ (firstKick.note, 36);
    EXPECT_EQ (firstKick.velocity, 127);

    // Open hats are written as short triggers like every drum; stabs keep their full length.
    const auto& firstHat = file.tracks[3].notes.front();
    EXPECT_EQ (firstHat.note, 46);
    EXPECT_EQ (firstHat.offTick - firstHat.onTick, 120);

    const auto& firstStab = file.tracks[4].notes.front();
    // The first stab falls halfway through beat 1 and lasts half a beat, 480 ticks, so a drum's
    // 120-tick trigger used here by mistake would show.
    EXPECT_EQ (firstStab.onTick, 480);
    EXPECT_EQ (firstStab.offTick, 960);
    EXPECT_EQ (firstStab.note, 57);
}

TEST (MidiExport, TempoIsMicrosecondsPerQuarterRounded)
{
    // The expected value is 60,000,000 divided by the BPM. Of these tempos only 124 leaves a
    // fraction, 483870.97, which tells rounding from cutting off.
    const std::pair<double, int> cases[] = {
        { 120.0, 500000 }, { 128.0, 468750 }, { 124.0, 483871 }, { 80.0, 750000 }
    };

    for (const auto& [bpm, micros] : cases)
        EXPECT_EQ (exported (Settings {}, bpm).tracks[0].tempo, micros) << bpm;
}

TEST (MidiExport, OnlyPartsThatAreOnGetTracks)
{
    Settings settings;
    settings.on[PartIndex::kick] = false;
    settings.on[PartIndex::hats] = false;

    const auto file = exported (settings);
    ASSERT_EQ (file.tracks.size(), 3u);
    EXPECT_EQ (file.tracks[1].name, "Clap");
    EXPECT_EQ (file.tracks[2].name, "Stabs");

    // A part exported alone comes out even when it is switched off in the loop.
    const auto single = exported (exportSettings (settings, ExportTarget::only (PartIndex::hats)));
    ASSERT_EQ (single.tracks.size(), 2u);
    EXPECT_EQ (single.tracks[1].name, "Hats");
    EXPECT_EQ (single.tracks[1].notes.size(), 16u);
}

TEST (MidiExport, SwungSixteenthsLandBetweenGridTicks)
{
    Settings settings;
    settings.pattern[PartIndex::hats] = 1; // 16ths + open: a closed hat on every odd step

    const auto file = exported (settings);
    const auto& hats = file.tracks[3].notes;
    ASSERT_GE (hats.size(), 2u);
    // The first odd step would sit at 240 ticks when played straight. The default swing of 0.15
    // delays it by a third of that share of a sixteenth: 0.15 / 3 times 240 is 12, giving 252.
    EXPECT_EQ (hats[1].onTick, 252);
    EXPECT_EQ (hats[1].offTick, 372);
    EXPECT_EQ (hats[1].note, 42);
}

TEST (MidiExport, VelocitiesMapToMidiRange)
{
    Settings settings;
    settings.pattern[PartIndex::kick] = 1; // ends with a softer pickup kick
    settings.pattern[PartIndex::clap] = 1; // ghost claps
    settings.pattern[PartIndex::hats] = 3; // ghost and closed hats
    settings.pattern[PartIndex::stabs] = 1; // stabs on bar starts, third sixteenths and elsewhere

    const auto file = exported (settings);

    auto velocitiesOf = [&] (size_t track)
    {
        std::set<int> found;
        for (const auto& n : file.tracks[track].notes)
            found.insert (n.velocity);
        return found;
    };

    // A velocity is the event's strength times 127, rounded: 0.72 gives 91.44 and so 91, while 0.5
    // gives 63.5 and so 64.
    EXPECT_EQ (velocitiesOf (1), (std::set<int> { 127, 91 })); // 1.0 and 0.72
    EXPECT_EQ (velocitiesOf (2), (std::set<int> { 127, 53 })); // 1.0 and 0.42
    EXPECT_EQ (velocitiesOf (3), (std::set<int> { 64, 108 })); // 0.5 and 0.85
    EXPECT_EQ (velocitiesOf (4), (std::set<int> { 121, 112, 102 })); // 0.95, 0.88 and 0.80
}

TEST (MidiExport, NotesPastTheLoopEndAreCutAtTheEnd)
{
    Settings settings;
    settings.on[PartIndex::kick] = settings.on[PartIndex::clap] = settings.on[PartIndex::hats] = false;
    settings.pattern[PartIndex::stabs] = 1; // Chicago: a stab on the loop's last, swung sixteenth
    settings.swing = 1.0f;

    const auto file = exported (settings);
    const auto& stabs = file.tracks[1].notes;
    ASSERT_FALSE (stabs.empty());

    const auto& last = stabs.back();
    // Full swing delays the last sixteenth by 80 ticks: 63 times 240 plus 80 is 15200. That leaves
    // the stab 160 ticks before the loop ends at 15360.
    EXPECT_EQ (last.onTick, 15200); // (63 + 1/3) sixteenths
    EXPECT_EQ (last.offTick, 15360);

    // One bar long: the end tick follows the loop length.
    settings.bars = 1;
    EXPECT_EQ (exported (settings).tracks[1].endTick, 3840);
}

// A loop with a fill is written as its whole phrase: a bar repeated seven times and the fill, whose
// kick leaves out its last beat, whose clap rolls and whose stabs answer short on beat 4.
TEST (MidiExport, APhraseIsWrittenWholeEndingInItsFill)
{
    Settings settings;
    settings.bars = 1;
    settings.fill = 2;
    const auto file = exported (settings);
    ASSERT_EQ (file.tracks.size(), 5u);

    for (const auto& track : file.tracks)
        EXPECT_EQ (track.endTick, 8 * 3840);
    // Seven plain bars of 4 kicks and a fill with 3 make 31; the claps make 7 times 2 plus 5, or
    // 19.
    EXPECT_EQ (file.tracks[1].notes.size(), 7u * 4 + 3);
    EXPECT_EQ (file.tracks[2].notes.size(), 7u * 2 + 5);
    // The phrase ends at 8 times 3840, or 30720. The last stab starts at 30240, halfway through
    // beat 4, and is released at 30480, a sixteenth later.
    EXPECT_EQ (file.tracks[4].notes.back().onTick, 8 * 3840 - 480);
    EXPECT_EQ (file.tracks[4].notes.back().offTick, 8 * 3840 - 240);
}

TEST (MidiExport, AKeyThatStartsAgainEndsItsSoundingNoteThere)
{
    struct Case
    {
        const char* what;
        int stabPattern, chords, key;
        float swing;
        // Tells whether the two notes that meet on a key belong to different chords, so that the
        // cases cover both a clash between chords and one within a chord.
        bool acrossChords;
    };

    const Case cases[] = {
        // The stab on bar 2's last, swung sixteenth rings into bar 3, whose chord shares C4, Eb4 and G4.
        { "Chicago over Deep minor in C", 1, 0, 0, 0.15f, true },
        // Only F4 carries over from F minor 7 into G minor 7.
        { "Chicago over Classic house in C", 1, 1, 0, 0.15f, true },
        // Swing pushes a three-step stab past the next stab of the same chord.
        { "Deep sync over Deep minor in A", 2, 0, 9, 0.15f, false },
        { "Deep sync over One chord in A, full swing", 2, 4, 9, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        Settings settings;
        settings.pattern[PartIndex::stabs] = c.stabPattern;
        settings.chords = c.chords;
        settings.key = c.key;
        settings.swing = c.swing;

        const auto list = std::make_unique<EventList>();
        // The loop's own events serve as the reference: overlaps are found here in beats, apart
        // from the MIDI code, and then looked up in the written tracks.
        buildLoop (settings, *list);
        const auto endTick = ticksOf (list->loopBeats);

        struct Overlap
        {
            Event earlier, later;
        };

        std::vector<Overlap> overlaps;
        std::map<int, size_t> stabsPerKey;

        for (int i = 0; i < list->count; ++i)
        {
            const auto& earlier = list->events[i];
            if (earlier.part != PartIndex::stabs)
                continue;

            // Stabs are counted per key because a shortened note must still be written, not
            // dropped.
            ++stabsPerKey[earlier.note];

            // Only the next stab on the same key matters, because that is where the sounding one
            // has to end; the break stops the search there whether or not the two overlap. This
            // counts on the events being in order of their starts.
            for (int j = i + 1; j < list->count; ++j)
            {
                const auto& later = list->events[j];
                if (later.part != PartIndex::stabs || later.note != earlier.note)
                    continue;

                if (later.start < earlier.start + earlier.length)
                {
                    EXPECT_EQ (chordIndexAt (settings, earlier.start) != chordIndexAt (settings, later.start),
                               c.acrossChords);
                    overlaps.push_back ({ earlier, later });
                }
                break;
            }
        }

        // The loop really holds a note still sounding when its key starts again.
        ASSERT_FALSE (overlaps.empty());

        const auto tracks = playedTracks (buildMidi (settings, 120.0));
        ASSERT_EQ (tracks.size(), 5u);

        // Each stab comes out once; drums never overlap but are checked for alternation all the same.
        const auto& stabs = tracks[4];
        ASSERT_EQ (stabs.size(), stabsPerKey.size());
        for (const auto& [key, count] : stabsPerKey)
            EXPECT_EQ (stabs.at (key).size(), count) << "key " << key;

        for (const auto& [earlier, later] : overlaps)
        {
            SCOPED_TRACE ("key " + std::to_string (earlier.note) + " at beat " + std::to_string (later.start));

            const auto& notes = stabs.at (earlier.note);
            const auto laterOn = ticksOf (later.start);
            // The later note is expected to keep its full length up to the loop end, which holds
            // as long as no third stab on that key cuts it in turn.
            const auto laterOff = std::min (ticksOf (later.start + later.length), endTick);

            auto at = std::find_if (notes.begin(), notes.end(), [&] (const Played& p) { return p.onTick == laterOn; });
            // The note before the match is read next, so a match at the front of the list has to
            // stop the test, just as no match at all does.
            ASSERT_NE (at, notes.begin());
            ASSERT_NE (at, notes.end());

            EXPECT_EQ (std::prev (at)->onTick, ticksOf (earlier.start));
            EXPECT_EQ (std::prev (at)->offTick, laterOn);
            EXPECT_EQ (at->offTick, laterOff);
        }
    }

    // The first case in figures: C4 at (31 + 0.05) sixteenths, then again on beat 8.
    Settings settings;
    settings.pattern[PartIndex::stabs] = 1;
    settings.key = 0;
    const auto c4 = playedTracks (buildMidi (settings, 120.0))[4].at (60);
    const auto at = std::find_if (c4.begin(), c4.end(), [] (const Played& p) { return p.onTick == 7452; });
    ASSERT_NE (at, c4.end());
    ASSERT_NE (std::next (at), c4.end());
    // The swung C4 starts at 31.05 times 240, or 7452, and is cut at 8 times 960, or 7680, where
    // its key plays again for 480 ticks. The velocities are 0.80 and 0.95 of 127, rounded.
    EXPECT_EQ (*at, (Played { 7452, 7680, 102 }));
    EXPECT_EQ (*std::next (at), (Played { 7680, 8160, 121 }));
}

TEST (MidiExport, OneKeyPlaysOneNoteAtATime)
{
    struct Hit
    {
        double start, length;
        float velocity;
    };

    struct Case
    {
        const char* what;
        int part;
        std::vector<Hit> hits;
        std::vector<Played> expected;
    };

    // Starts and lengths are in beats, the expected notes in ticks: a hit at 1.0 for 2.0 beats
    // becomes 960 to 2880. Of notes starting together one survives, chosen by length before
    // loudness, so lengths 1.0 and 2.0 keep the softer note at velocity 64. The last case also
    // shows the short drum trigger: a clap starting at 60 ends at 180, though its 0.25 beats would
    // be 240 ticks.
    const Case cases[] = {
        { "a held note ends where its key starts again",
          PartIndex::stabs,
          { { 0.0, 2.0, 1.0f }, { 1.0, 2.0, 0.5f } },
          { { 0, 960, 127 }, { 960, 2880, 64 } } },
        { "a note ending as its key starts again is released first",
          PartIndex::stabs,
          { { 0.0, 1.0, 1.0f }, { 1.0, 1.0, 1.0f } },
          { { 0, 960, 127 }, { 960, 1920, 127 } } },
        { "each of three stacked notes ends at the next",
          PartIndex::stabs,
          { { 0.0, 4.0, 1.0f }, { 1.0, 4.0, 1.0f }, { 2.0, 1.0, 1.0f } },
          { { 0, 960, 127 }, { 960, 1920, 127 }, { 1920, 2880, 127 } } },
        { "of two starting together the longer is kept",
          PartIndex::stabs,
          { { 0.0, 1.0, 1.0f }, { 0.0, 2.0, 0.5f } },
          { { 0, 1920, 64 } } },
        { "of two as long starting together the louder is kept",
          PartIndex::stabs,
          { { 0.0, 1.0, 0.5f }, { 0.0, 1.0, 1.0f }, { 0.0, 1.0, 0.5f } },
          { { 0, 960, 127 } } },
        { "two starting together end a held note once",
          PartIndex::stabs,
          { { 0.0, 4.0, 1.0f }, { 1.0, 1.0, 0.5f }, { 1.0, 2.0, 0.5f } },
          { { 0, 960, 127 }, { 960, 2880, 64 } } },
        { "the later note is still cut at the loop end",
          PartIndex::stabs,
          { { 3.0, 2.0, 1.0f }, { 3.5, 2.0, 1.0f } },
          { { 2880, 3360, 127 }, { 3360, 3840, 127 } } },
        { "drum hits follow the same rule",
          PartIndex::clap,
          { { 0.0, 0.25, 1.0f }, { 0.0625, 0.25, 1.0f } },
          { { 0, 60, 127 }, { 60, 180, 127 } } },
    };

    constexpr int key = 60;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto list = std::make_unique<EventList>();
        // Four beats end at tick 3840, which is where the hit from 3.5 to 5.5 beats is cut.
        list->loopBeats = 4.0;
        for (const auto& hit : c.hits)
            list->add ({ hit.start, hit.length, hit.velocity, (uint8_t) c.part, (uint8_t) key, 0 });

        // Only the part under test is on, so the file holds the conductor and that one track,
        // found at index 1.
        bool on[numParts] {};
        on[c.part] = true;

        const auto tracks = playedTracks (buildMidi (*list, on, 120.0));
        ASSERT_EQ (tracks.size(), 2u);
        ASSERT_EQ (tracks[1].count (key), 1u);
        EXPECT_EQ (tracks[1].at (key), c.expected);
    }
}

TEST (MidiExport, WriteMidiWritesAReadableFileAndReplacesAnOldOne)
{
    const test::ScratchFolder scratch;
    // The folder does not exist yet: writing creates it.
    const auto target = (scratch / "sub").getChildFile ("loop.mid");
    ASSERT_TRUE (writeMidi (target, buildMidi (Settings {}, 124.0)));

    Settings settings;
    settings.on[PartIndex::stabs] = false;
    // The first file has five tracks at 124 BPM. This one, written over it, has four at 128, so
    // the checks below can tell which of them is on disk.
    ASSERT_TRUE (writeMidi (target, buildMidi (settings, 128.0)));

    juce::FileInputStream in (target);
    const auto file = readBack (in);
    ASSERT_EQ (file.tracks.size(), 4u);
    EXPECT_EQ (file.tracks[0].tempo, 468750);
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ("sub"));
}

} // namespace velmora
