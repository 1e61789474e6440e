#include "loop/Phrase.h"
#include "Names.h"
#include "loop/Fills.h"
#include "loop/LoopBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace velmora
{
namespace
{
    std::unique_ptr<EventList> build (const Settings& settings)
    {
        auto list = std::make_unique<EventList>();
        buildLoop (settings, *list);
        return list;
    }

    Settings only (int part, int rhythm, int bars, int fill)
    {
        Settings s;
        for (int p = 0; p < numParts; ++p)
            s.on[p] = p == part;
        s.pattern[part] = rhythm;
        s.bars = bars;
        s.fill = fill;
        s.chords = 2; // "Garage lift": four different chords, so a wrong bar's chord shows
        return s;
    }

    // The step (from 0) a start falls on, undoing the swing of odd steps.
    int stepOf (double start) { return static_cast<int> (std::floor (start * 4.0 + 1e-9)); }

    // One bar of a part's events written back as rhythm characters, the way the tables write them: the
    // drums by velocity, the hats by sound, the stabs by length in steps.
    std::string barAsSteps (const EventList& list, int part, int bar)
    {
        std::string steps (16, '.');
        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[i];
            const int step = stepOf (e.start) - 16 * bar;
            if (e.part != part || step < 0 || step >= 16)
                continue;

            auto& c = steps[(size_t) step];
            if (part == PartIndex::hats)
                c = e.note == 46 ? 'O' : (e.velocity > 0.6f ? 'c' : 'g');
            else if (part == PartIndex::stabs)
            {
                const auto length = static_cast<int> (std::lround (e.length * 4.0));
                c = length < 10 ? static_cast<char> ('0' + length) : static_cast<char> ('a' + length - 10);
            }
            else
                c = e.velocity == 1.0f ? 'x' : (e.velocity > 0.6f ? 'o' : 'g');
        }
        return steps;
    }

    // A fill row as it plays in the phrase's last bar: the drums' other characters are ghosts, and a
    // stab lasts to the phrase's end at most.
    std::string asPlayed (int part, const char* row)
    {
        std::string steps (row);
        for (int i = 0; i < 16; ++i)
        {
            auto& c = steps[(size_t) i];
            if ((part == PartIndex::kick || part == PartIndex::clap) && c != '.' && c != 'x' && c != 'o')
                c = 'g';
            if (part == PartIndex::stabs && c > '0' + (16 - i) && c != '.')
                c = static_cast<char> ('0' + (16 - i));
        }
        return steps;
    }

    bool sameNote (const Event& a, const Event& b, double shift)
    {
        return std::abs (a.start + shift - b.start) < 1e-9 && a.length == b.length && a.velocity == b.velocity
               && a.part == b.part && a.note == b.note;
    }
} // namespace

TEST (Phrase, FillSettingsGrowTheLoopIntoFourAndEightBars)
{
    struct Case
    {
        int bars, fill;
        int phraseBars, loopBars, fillBar;
    };

    const Case cases[] = {
        { 1, 0, 1, 1, -1 }, { 2, 0, 2, 2, -1 },  { 4, 0, 4, 4, -1 }, { 1, 1, 4, 1, 3 },
        { 2, 1, 4, 2, 3 },  { 4, 1, 4, 4, 3 },   { 1, 2, 8, 1, 7 },  { 2, 2, 8, 2, 7 },
        { 4, 2, 8, 4, 7 },  { 0, -3, 1, 1, -1 }, { 3, 9, 8, 4, 7 }, // out of range: as the loop and the Fill parameter clamp
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bars << " bars, fill " << c.fill);
        const auto phrase = phraseOf (c.bars, c.fill);
        EXPECT_EQ (phrase.bars, c.phraseBars);
        EXPECT_EQ (phrase.loopBars, c.loopBars);
        EXPECT_EQ (phrase.fillBar, c.fillBar);
        for (int bar = 0; bar < phrase.bars; ++bar)
            EXPECT_EQ (phrase.isFill (bar), bar == c.fillBar);
    }
}

TEST (Phrase, BarAtWrapsInBothDirections)
{
    const auto phrase = phraseOf (1, 2);
    EXPECT_EQ (phrase.barAt (0.0), 0);
    EXPECT_EQ (phrase.barAt (28.0), 7);
    EXPECT_EQ (phrase.barAt (31.99), 7);
    EXPECT_EQ (phrase.barAt (32.0), 0);
    EXPECT_EQ (phrase.barAt (-0.5), 7);
    EXPECT_EQ (phrase.barAt (4.0 * 8 * 1000 + 29.0), 7); // hours into a song
}

// Every rhythm of every part, at every length, with either fill: the bars before the fill are the loop
// itself, and the fill bar is the rhythm's fill row, swung like any step, on the chord of its bar.
TEST (Phrase, BarsBeforeTheFillAreTheLoopAndTheLastBarIsItsFill)
{
    for (int part = 0; part < numParts; ++part)
        for (int rhythm = 0; rhythm < names::patterns (part).size; ++rhythm)
            for (const int bars : { 1, 2, 4 })
                for (const int fill : { 1, 2 })
                {
                    SCOPED_TRACE (testing::Message() << names::part[part] << " \"" << names::patterns (part)[rhythm]
                                                     << "\", " << bars << " bars, fill " << fill);
                    auto settings = only (part, rhythm, bars, fill);
                    const auto phrase = phraseOf (settings);
                    const auto list = build (settings);
                    settings.fill = 0;
                    const auto loop = build (settings);

                    ASSERT_EQ (list->loopBeats, phrase.beats());

                    // The repeats of the loop, note for note, shifted by whole loops.
                    const int repeats = phrase.fillBar / phrase.loopBars;
                    const int fullCopies = repeats * loop->count;
                    int i = 0;
                    for (int copy = 0; copy < repeats; ++copy)
                        for (int j = 0; j < loop->count; ++j, ++i)
                        {
                            ASSERT_LT (i, list->count);
                            ASSERT_TRUE (sameNote (loop->events[j], list->events[i], copy * loop->loopBeats))
                                << "copy " << copy << ", note " << j;
                        }
                    ASSERT_EQ (i, fullCopies);

                    // A 4-bar loop with a fill every 4 bars keeps its first three bars.
                    const double fillStart = 4.0 * phrase.fillBar;
                    int j = 0;
                    for (; i < list->count && list->events[i].start < fillStart; ++i, ++j)
                        ASSERT_TRUE (sameNote (loop->events[j], list->events[i], repeats * loop->loopBeats));

                    EXPECT_EQ (barAsSteps (*list, part, phrase.fillBar), asPlayed (part, fillOf (part, rhythm).steps));

                    int tones = 0;
                    const auto chord = chordNotes (settings, phrase.fillBar % bars, tones);
                    int tone = 0;
                    for (; i < list->count; ++i)
                    {
                        const auto& e = list->events[i];
                        const int step = stepOf (e.start);
                        const double swung = step % 2 == 1 ? (step + 0.15 / 3.0) * 0.25 : step * 0.25;
                        EXPECT_NEAR (e.start, swung, 1e-9);
                        if (part == PartIndex::stabs)
                        {
                            EXPECT_LE (step * 0.25 + e.length, list->loopBeats); // it ends with the phrase
                            EXPECT_EQ (e.note, chord[(size_t) (tone++ % tones)]);
                        }
                    }
                }
}

TEST (Phrase, DefaultLoopWithAFillEveryFourBarsEndsInItsFill)
{
    Settings settings;
    settings.fill = 1;
    const auto list = build (settings);
    ASSERT_EQ (list->loopBeats, 16.0);

    std::vector<double> kicks, claps;
    for (int i = 0; i < list->count; ++i)
    {
        const auto& e = list->events[i];
        if (e.start >= 12.0 && e.part == PartIndex::kick)
            kicks.push_back (e.start);
        if (e.start >= 12.0 && e.part == PartIndex::clap)
            claps.push_back (e.start);
    }

    // The kick leaves out beat 4 and the clap rolls into the next phrase, its odd sixteenths swung.
    EXPECT_EQ (kicks, (std::vector<double> { 12.0, 13.0, 14.0 }));
    ASSERT_EQ (claps.size(), 5u);
    EXPECT_EQ (claps[0], 13.0);
    EXPECT_EQ (claps[1], 15.0);
    EXPECT_NEAR (claps[2], (61 + 0.05) * 0.25, 1e-9);
    EXPECT_EQ (claps[3], 15.5);
    EXPECT_NEAR (claps[4], (63 + 0.05) * 0.25, 1e-9);
}

TEST (Phrase, ChordFollowsTheLoopsBarsAcrossThePhrase)
{
    Settings settings;
    settings.fill = 2;

    struct Case
    {
        int bars;
        double beat;
        int chord;
    };
    const Case cases[] = { { 1, 29.0, 0 }, { 2, 29.0, 1 }, { 2, 20.0, 1 }, { 4, 29.0, 3 },
                           { 4, 17.0, 0 }, { 1, -1.0, 0 }, { 2, -1.0, 1 }, { 4, -5.0, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bars << " bars at beat " << c.beat);
        settings.bars = c.bars;
        EXPECT_EQ (chordIndexAt (settings, c.beat), c.chord);
    }
}

// Every rhythm of every part in every combination, with the progression of the most chord tones:
// the fullest 8-bar phrase still fits the event list, so no note is dropped.
TEST (Phrase, FullestPhraseFitsTheEventList)
{
    auto list = std::make_unique<EventList>();
    int fullest = 0;

    Settings settings;
    settings.chords = 4; // "One chord": five tones in every bar
    for (const int fill : { 0, 1, 2 })
        for (int k = 0; k < (int) names::kickPattern.size(); ++k)
            for (int c = 0; c < (int) names::clapPattern.size(); ++c)
                for (int h = 0; h < (int) names::hatPattern.size(); ++h)
                    for (int s = 0; s < (int) names::stabPattern.size(); ++s)
                        for (const int bars : { 1, 2, 4 })
                        {
                            settings.pattern[PartIndex::kick] = k;
                            settings.pattern[PartIndex::clap] = c;
                            settings.pattern[PartIndex::hats] = h;
                            settings.pattern[PartIndex::stabs] = s;
                            settings.bars = bars;
                            settings.fill = fill;
                            buildLoop (settings, *list);
                            fullest = std::max (fullest, list->count);
                        }

    RecordProperty ("fullestPhrase", fullest);
    EXPECT_LT (fullest, EventList::capacity);
}

TEST (Fills, EveryRhythmHasANamedBarThatDiffersFromIt)
{
    for (int part = 0; part < numParts; ++part)
    {
        SCOPED_TRACE (names::part[part]);
        std::set<std::string> names;
        for (int rhythm = 0; rhythm < names::patterns (part).size; ++rhythm)
        {
            const auto& row = fillOf (part, rhythm);
            SCOPED_TRACE (row.name);
            EXPECT_EQ (std::string (row.steps).size(), 16u);
            EXPECT_TRUE (names.insert (row.name).second) << "two fills of a part share a name";

            // A fill that plays the rhythm's own bar is no fill.
            auto settings = only (part, rhythm, 2, 0);
            const auto loop = build (settings);
            EXPECT_NE (barAsSteps (*loop, part, 0), asPlayed (part, row.steps));
            EXPECT_NE (barAsSteps (*loop, part, 1), asPlayed (part, row.steps));
        }
    }
    EXPECT_EQ (&fillOf (PartIndex::kick, 9), &fillOf (PartIndex::kick, 3));
    EXPECT_EQ (&fillOf (7, -1), &fillOf (PartIndex::stabs, 0));
}

} // namespace velmora
