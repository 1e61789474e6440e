/*
 * Pins down how settings become a sorted list of timed note events, and how chords and name tables
 * are looked up. Most tests change a few fields of a default Settings, build a list from it and
 * compare starts, lengths, notes or counts. Times are in beats: a sixteenth step is 0.25 and a bar
 * is 4.0. Expected values are written out by hand, so a deliberate change to the patterns, voicing
 * or default settings has to be carried over here as well.
 */
#include "loop/LoopBuilder.h"
#include "Names.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{
    EventList build (const Settings& settings)
    {
        EventList list;
        buildLoop (settings, list);
        return list;
    }

    int countPart (const EventList& list, int part)
    {
        int n = 0;
        for (int i = 0; i < list.count; ++i)
            n += list.events[i].part == part ? 1 : 0;
        return n;
    }
} // namespace

// Compares table addresses, so an index outside 0 to 2 must give the stab table itself and not a
// copy. The size of 6 for part -5 is likewise that of the stab patterns.
TEST (Names, OutOfRangePartsSelectTheStabTables)
{
    EXPECT_EQ (names::sounds (3).entries, names::stabSound.data());
    EXPECT_EQ (names::sounds (7).entries, names::stabSound.data());
    EXPECT_EQ (names::sounds (-1).entries, names::stabSound.data());
    EXPECT_EQ (names::patterns (2).entries, names::hatPattern.data());
    EXPECT_EQ (names::patterns (-5).size, 6);
    EXPECT_EQ (names::sounds (0).size, 8);
    EXPECT_STREQ (names::sounds (1)[3], "Rim");
}

TEST (EventList, DefaultIsEmptyFourBars)
{
    const EventList list;
    EXPECT_EQ (list.count, 0);
    EXPECT_EQ (list.loopBeats, 16.0);
}

TEST (LoopBuilder, DefaultLoopHasTheDocumentedEvents)
{
    const auto list = build (Settings {});

    // Each chord tone is an event of its own. The 72 stabs fit four chords a bar with 5, 5, 4 and
    // 4 tones in the four bars: 4 * 18 = 72.
    ASSERT_EQ (list.count, 112);
    EXPECT_EQ (list.loopBeats, 16.0);
    EXPECT_EQ (countPart (list, PartIndex::kick), 16);
    EXPECT_EQ (countPart (list, PartIndex::clap), 8);
    EXPECT_EQ (countPart (list, PartIndex::hats), 16);
    EXPECT_EQ (countPart (list, PartIndex::stabs), 72);

    struct Expected
    {
        double start, length;
        float velocity;
        int part, note;
    };

    // At beat 0.5 the hat precedes the chord and the chord's tones rise: events that start
    // together are ordered by part. All these starts fall on even sixteenths, which swing leaves
    // alone, so they can be compared exactly.
    const Expected opening[] = {
        { 0.0, 0.25, 1.0f, PartIndex::kick, 36 },  { 0.5, 0.5, 0.9f, PartIndex::hats, 46 },
        { 0.5, 0.5, 0.88f, PartIndex::stabs, 57 }, { 0.5, 0.5, 0.88f, PartIndex::stabs, 60 },
        { 0.5, 0.5, 0.88f, PartIndex::stabs, 64 }, { 0.5, 0.5, 0.88f, PartIndex::stabs, 67 },
        { 0.5, 0.5, 0.88f, PartIndex::stabs, 71 }, { 1.0, 0.25, 1.0f, PartIndex::kick, 36 },
        { 1.0, 0.25, 1.0f, PartIndex::clap, 39 },  { 1.5, 0.5, 0.9f, PartIndex::hats, 46 },
    };

    for (int i = 0; i < (int) std::size (opening); ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = list.events[i];
        EXPECT_EQ (e.start, opening[i].start);
        EXPECT_EQ (e.length, opening[i].length);
        EXPECT_EQ (e.velocity, opening[i].velocity);
        EXPECT_EQ (e.part, opening[i].part);
        EXPECT_EQ (e.note, opening[i].note);
        EXPECT_EQ (e.index, i);
    }

    // The index equals the position in the sorted list, up to the last of the 112 events.
    EXPECT_EQ (list.events[111].index, 111);
}

TEST (LoopBuilder, SwingDelaysOnlyOddSixteenths)
{
    struct Case
    {
        float swing;
        double firstClosedHat;
    };

    // Swing is clamped to 0..1, and a third of it is the delay in sixteenths: 0.15 gives 0.05, so
    // step 1 starts at 1.05 * 0.25 = 0.2625. Full swing puts it at a third of a beat, -0.5 acts as
    // 0 and 3.0 as 1.
    const Case cases[] = { { 0.15f, (1.0 + 0.05) * 0.25 },
                           { 1.0f, (1.0 + 1.0 / 3.0) * 0.25 },
                           { -0.5f, 0.25 },
                           { 3.0f, (1.0 + 1.0 / 3.0) * 0.25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.swing);
        Settings settings;
        // With the other parts off, events 0, 1 and 2 are the hats on steps 0, 1 and 2.
        settings.on[PartIndex::kick] = settings.on[PartIndex::clap] = settings.on[PartIndex::stabs] = false;
        settings.pattern[PartIndex::hats] = 1; // "16ths + open"
        settings.swing = c.swing;

        const auto list = build (settings);
        ASSERT_GE (list.count, 3);
        EXPECT_EQ (list.events[0].start, 0.0);
        // The tolerance absorbs the rounding of the float swing value.
        EXPECT_NEAR (list.events[1].start, c.firstClosedHat, 1e-8);
        EXPECT_EQ (list.events[1].length, 0.25);
        EXPECT_EQ (list.events[2].start, 0.5);
    }
}

TEST (LoopBuilder, ChordVoicing)
{
    struct Case
    {
        int chords, key, chordIndex;
        std::vector<int> notes;
    };

    // A shift moves the whole chord by 12 semitones, which keeps its shape: the mean of 72 becomes
    // 60, and 53 becomes 65. A mean of 70.5 would become 58.5, under the limit of 59, so that
    // chord stays. Chord index 4 wraps to 0 and -1 to 3.
    const Case cases[] = {
        { 0, 9, 0, { 57, 60, 64, 67, 71 } }, // A minor nine
        { 0, 9, 2, { 65, 69, 72, 76 } }, // mean 70.5 would drop below 59: left where it is
        { 0, 9, 3, { 55, 59, 62, 64 } }, // mean 72 lowered an octave
        { 1, 0, 0, { 60, 63, 67, 70 } }, // mean 53 raised an octave
        { 0, 9, 4, { 57, 60, 64, 67, 71 } }, // chord index wraps through its two low bits
        { 0, 9, -1, { 55, 59, 62, 64 } },
        { 7, 12, 0, { 55, 59, 62, 66 } }, // clamped to "Uplifting" in B: G major seven, mean 72.5 lowered
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.chords << "/" << c.key << "/" << c.chordIndex);
        Settings settings;
        settings.chords = c.chords;
        settings.key = c.key;

        int count = 0;
        const auto notes = chordNotes (settings, c.chordIndex, count);
        // Has to hold before the comparison below, which uses count to mark the end of the range.
        // Slots past count must be zero.
        ASSERT_EQ (count, (int) c.notes.size());
        EXPECT_EQ (std::vector<int> (notes.begin(), notes.begin() + count), c.notes);
        for (int i = count; i < 6; ++i)
            EXPECT_EQ (notes[(size_t) i], 0);
    }
}

// One chord lasts a bar, and beats before zero count back from the loop's end: in the default
// 16-beat loop -0.5 is the same place as 15.5, in bar 3, and -4.5 the same as 11.5, in bar 2.
TEST (LoopBuilder, ChordIndexFollowsBarsAndWrapsNegativeBeats)
{
    const Settings settings;
    EXPECT_EQ (chordIndexAt (settings, 0.0), 0);
    EXPECT_EQ (chordIndexAt (settings, 3.99), 0);
    EXPECT_EQ (chordIndexAt (settings, 4.0), 1);
    EXPECT_EQ (chordIndexAt (settings, 15.5), 3);
    EXPECT_EQ (chordIndexAt (settings, 16.0), 0);
    EXPECT_EQ (chordIndexAt (settings, -0.5), 3);
    EXPECT_EQ (chordIndexAt (settings, -4.5), 2);
}

TEST (LoopBuilder, BarsMapToLoopLengthAndChords)
{
    struct Case
    {
        int bars;
        double loopBeats;
        std::vector<int> firstNoteOfEachBar;
    };

    // "Deep minor" in A: bars one to four start on 57, 57, 65, 55.
    const Case cases[] = {
        { 0, 4.0, { 57 } },
        { 1, 4.0, { 57 } },
        { 2, 8.0, { 57, 57 } },
        { 3, 16.0, { 57, 57, 65, 55 } },
        { 4, 16.0, { 57, 57, 65, 55 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bars);
        Settings settings;
        settings.bars = c.bars;
        const auto list = build (settings);
        EXPECT_EQ (list.loopBeats, c.loopBeats);

        std::vector<int> firstNotes;
        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[i];
            // Truncation gives the bar number, so a start of 8.5 is in bar 2. The size matches the
            // bar only until its first stab note is stored, so later notes of the chord are passed
            // over. A bar without stabs would leave the list short and fail the comparison.
            const auto bar = (size_t) (e.start / 4.0);
            if (e.part == PartIndex::stabs && firstNotes.size() == bar)
                firstNotes.push_back (e.note);
        }
        EXPECT_EQ (firstNotes, c.firstNoteOfEachBar);
    }
}

TEST (LoopBuilder, OutOfRangeIndicesAreClamped)
{
    Settings clamped;
    clamped.pattern[PartIndex::kick] = 9;
    clamped.pattern[PartIndex::stabs] = -2;
    clamped.chords = 7;
    clamped.key = 12;

    Settings expected;
    expected.pattern[PartIndex::kick] = 3;
    expected.pattern[PartIndex::stabs] = 0;
    expected.chords = 5;
    expected.key = 11;

    // Clamping is checked through its effect: out-of-range settings must give the same events as
    // the nearest valid ones, for example kick pattern 9 as 3 and key 12 as 11.
    const auto a = build (clamped);
    const auto b = build (expected);
    ASSERT_EQ (a.count, b.count);
    for (int i = 0; i < a.count; ++i)
    {
        EXPECT_EQ (a.events[i].start, b.events[i].start);
        EXPECT_EQ (a.events[i].note, b.events[i].note);
        EXPECT_EQ (a.events[i].part, b.events[i].part);
    }
}

TEST (LoopBuilder, StabLengthEndsAtTheLoopEnd)
{
    Settings settings;
    settings.on[PartIndex::kick] = settings.on[PartIndex::clap] = settings.on[PartIndex::hats] = false;

    settings.pattern[PartIndex::stabs] = 4; // "Long chords"
    settings.bars = 1;
    auto list = build (settings);
    ASSERT_GT (list.count, 0);
    EXPECT_EQ (list.events[0].length, 3.75);
    EXPECT_EQ (list.events[0].velocity, 0.95f);

    // "Chicago" plays a two-step stab on step 31, the last step of a two-bar loop.
    settings.pattern[PartIndex::stabs] = 1;
    settings.bars = 2;
    list = build (settings);
    const auto& last = list.events[list.count - 1];
    // Step 31 is odd, so the default swing delays it by 0.05 of a step, to 7.7625. Two steps would
    // last 0.5, but just one step remains before step 32, so the length is cut to 0.25. The cut
    // counts steps without the swing, which is why the note ends at 8.0125, slightly past the
    // loop's 8 beats.
    EXPECT_NEAR (last.start, (31.0 + 0.05) * 0.25, 1e-8);
    EXPECT_EQ (last.length, 0.25);
    EXPECT_EQ (last.velocity, 0.80f);
}

TEST (LoopBuilder, PartsSwitchedOffProduceNothing)
{
    Settings settings;
    for (auto& on : settings.on)
        on = false;
    settings.bars = 2;

    EventList list;
    // A stale count shows that buildLoop starts the list afresh instead of adding to what is
    // there.
    list.count = 500;
    buildLoop (settings, list);
    EXPECT_EQ (list.count, 0);
    EXPECT_EQ (list.loopBeats, 8.0);

    settings.on[PartIndex::clap] = true;
    list = build (settings);
    EXPECT_EQ (countPart (list, PartIndex::clap), list.count);
    EXPECT_EQ (list.count, 4);
}

// Goes through all 1152 combinations of the three loop lengths and the listed patterns, because
// playback order depends on how the parts interleave.
TEST (LoopBuilder, EventsAreOrderedWithinAndAcrossSteps)
{
    for (int bars : { 1, 2, 4 })
        for (int kick = 0; kick < 4; ++kick)
            for (int clap = 0; clap < 4; ++clap)
                for (int hat = 0; hat < 4; ++hat)
                    for (int stab = 0; stab < 6; ++stab)
                    {
                        Settings settings;
                        settings.bars = bars;
                        settings.pattern[0] = kick;
                        settings.pattern[1] = clap;
                        settings.pattern[2] = hat;
                        settings.pattern[3] = stab;
                        // The largest delay is the hardest case for the order: an odd step moves
                        // by a third of a sixteenth, and must still come before the next even
                        // step.
                        settings.swing = 1.0f;

                        const auto list = build (settings);
                        ASSERT_LE (list.count, EventList::capacity);
                        for (int i = 1; i < list.count; ++i)
                        {
                            const auto& a = list.events[i - 1];
                            const auto& b = list.events[i];
                            ASSERT_LE (a.start, b.start);
                            if (a.start == b.start)
                            {
                                ASSERT_LE (a.part, b.part) << "bars " << bars << " event " << i;
                            }
                            ASSERT_LT (b.start, list.loopBeats);
                            // A swung note may run past the loop's end by its delay, at most a
                            // twelfth of a beat, which the extra sixteenth covers.
                            ASSERT_LE (b.start + b.length, list.loopBeats + 0.25);
                        }
                    }
}

TEST (EventList, DropsEventsPastCapacity)
{
    EventList list;
    // Setting the count directly leaves one free slot without filling the list. The first add
    // takes it; the second must return false and change neither the count nor the last event.
    list.count = EventList::capacity - 1;
    EXPECT_TRUE (list.add ({ 1.0, 0.25, 1.0f, 0, 36, 0 }));
    EXPECT_FALSE (list.add ({ 2.0, 0.25, 1.0f, 0, 36, 0 }));
    EXPECT_EQ (list.count, EventList::capacity);
    EXPECT_EQ (list.events[EventList::capacity - 1].start, 1.0);
}

TEST (LoopBuilder, BusiestLoopStaysWellUnderCapacity)
{
    Settings settings;
    settings.pattern[PartIndex::hats] = 1; // "16ths + open"
    settings.pattern[PartIndex::stabs] = 3; // "Pumping 8ths": 8 chords a bar of 5, 5, 4, 4 tones
    const auto list = build (settings);
    // Kicks and claps keep their default 16 and 8, the hats play all 64 sixteenths of four bars,
    // and the stabs give 8 * 18 = 144 notes: 232 events in total.
    EXPECT_EQ (list.count, 16 + 8 + 64 + 8 * (5 + 5 + 4 + 4));
}

} // namespace velmora
