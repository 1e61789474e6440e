#include "export/MidiExport.h"
#include "ScratchFolder.h"
#include "export/ExportTarget.h"

#include <gtest/gtest.h>

#include <set>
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
            auto sequence = *midi.getTrack (t);
            sequence.updateMatchedPairs();

            Track track;
            for (int i = 0; i < sequence.getNumEvents(); ++i)
            {
                const auto& m = sequence.getEventPointer (i)->message;
                const auto tick = (int) m.getTimeStamp();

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
} // namespace

TEST (MidiExport, DefaultLoopHasConductorAndOneTrackPerPart)
{
    const auto file = exported (Settings {});

    EXPECT_EQ (file.format, 1);
    EXPECT_EQ (file.ticksPerQuarter, 960);
    ASSERT_EQ (file.tracks.size(), 5u);

    const auto& conductor = file.tracks[0];
    EXPECT_EQ (conductor.name, "QLM Velmora");
    EXPECT_EQ (conductor.tempo, 500000);
    EXPECT_EQ (conductor.numerator, 4);
    EXPECT_EQ (conductor.denominator, 4);
    EXPECT_TRUE (conductor.notes.empty());

    const char* names[] = { "Kick", "Clap", "Hats", "Stabs" };
    const size_t noteCounts[] = { 16, 8, 16, 72 };
    const int channels[] = { 10, 10, 10, 1 };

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
    EXPECT_EQ (firstStab.onTick, 480);
    EXPECT_EQ (firstStab.offTick, 960);
    EXPECT_EQ (firstStab.note, 57);
}

TEST (MidiExport, TempoIsMicrosecondsPerQuarterRounded)
{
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
    const auto single = exported (exportSettings (settings, 3));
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
    EXPECT_EQ (last.onTick, 15200); // (63 + 1/3) sixteenths
    EXPECT_EQ (last.offTick, 15360);

    // One bar long: the end tick follows the loop length.
    settings.bars = 1;
    EXPECT_EQ (exported (settings).tracks[1].endTick, 3840);
}

TEST (MidiExport, WriteMidiWritesAReadableFileAndReplacesAnOldOne)
{
    const test::ScratchFolder scratch;
    // The folder does not exist yet: writing creates it.
    const auto target = (scratch / "sub").getChildFile ("loop.mid");
    ASSERT_TRUE (writeMidi (target, buildMidi (Settings {}, 124.0)));

    Settings settings;
    settings.on[PartIndex::stabs] = false;
    ASSERT_TRUE (writeMidi (target, buildMidi (settings, 128.0)));

    juce::FileInputStream in (target);
    const auto file = readBack (in);
    ASSERT_EQ (file.tracks.size(), 4u);
    EXPECT_EQ (file.tracks[0].tempo, 468750);
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ("sub"));
}

} // namespace velmora
