/*
 * Turns loop settings into a flat list of timed notes. buildLoop picks one rhythm and one fill
 * string per part, walks the phrase sixteenth by sixteenth and hands each step's characters to
 * addStep, which appends the notes of the parts that are on. Stab steps get their pitches from
 * chordNotes. chordIndexAt maps beats to chords through the same Phrase, so its answer agrees with
 * the notes built. Nothing is kept between calls: the result depends on the settings alone.
 */
#include "LoopBuilder.h"

#include "Fills.h"
#include "Phrase.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
    // Two-bar rhythm cycles, one character per sixteenth; '.' rests.
    constexpr const char* kickRhythm[] = {
        "x...x...x...x...x...x...x...x...",
        "x...x...x...x...x...x...x...x.o.",
        "x...x...x..ox...x...x...x..ox.o.",
        "x.......x.......x.......x...x...",
    };

    constexpr const char* clapRhythm[] = {
        "....x.......x.......x.......x...",
        "....x.......x.g.....x.......x..g",
        "............x...............x...",
        "....x.......x.......x.......x.oo",
    };

    constexpr const char* hatRhythm[] = {
        "..O...O...O...O...O...O...O...O.",
        "gcOcgcOcgcOcgcOcgcOcgcOcgcOcgcOc",
        "..Oc..Oc..Oc..Oc..Oc..Oc..Oc..Oc",
        "g.c.g.c.g.c.g.c.g.c.g.c.g.c.g.c.",
    };

    // Digits and 'a'..'g' give the stab's length in steps (1..16).
    constexpr const char* stabRhythm[] = {
        "..2...2...2...2...2...2...2...2.", "2..2..2...2..2..2..2..2...2.2..2", "3...2..3...2....3...2..3..2.2...",
        "1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.", "f...............f...............", "..2...2...2..1.1..2...2...3.....",
    };

    // Must equal the length of every rhythm string above, since buildLoop indexes them modulo
    // this.
    constexpr int cycleSteps = 32;

    // The root is in semitones above the key and the tones in semitones above the root. Only the
    // first toneCount tones count; a trailing 0 is padding, not a second root.
    struct Chord
    {
        int root;
        int tones[5];
        int toneCount;
    };

    // One chord per bar of the loop, so a one-bar loop stays on the first and a two-bar loop uses
    // the first two.
    struct Progression
    {
        Chord chords[4];
    };

    constexpr Chord minor9 (int root) { return { root, { 0, 3, 7, 10, 14 }, 5 }; }
    constexpr Chord minor7 (int root) { return { root, { 0, 3, 7, 10, 0 }, 4 }; }
    constexpr Chord major7 (int root) { return { root, { 0, 4, 7, 11, 0 }, 4 }; }
    constexpr Chord major9 (int root) { return { root, { 0, 4, 7, 11, 14 }, 5 }; }
    constexpr Chord major6 (int root) { return { root, { 0, 4, 7, 9, 0 }, 4 }; }
    constexpr Chord addNine (int root) { return { root, { 0, 4, 7, 14, 0 }, 4 }; }
    constexpr Chord minor11NoFifth (int root) { return { root, { 0, 3, 10, 14, 17 }, 5 }; }

    constexpr Progression progressions[] = {
        { { minor9 (0), minor9 (0), major7 (8), major6 (10) } },
        { { minor7 (0), minor7 (5), minor7 (7), minor7 (0) } },
        { { minor9 (0), major9 (8), major7 (3), major6 (10) } },
        { { minor9 (5), minor7 (7), minor9 (0), minor9 (0) } },
        { { minor11NoFifth (0), minor11NoFifth (0), minor11NoFifth (0), minor11NoFifth (0) } },
        { { major7 (8), addNine (10), minor7 (0), minor9 (0) } },
    };

    // Must match the number of rows above: chordNotes clamps its index with it.
    constexpr int numProgressions = 6;

    // Any character but 'x' and 'o' comes out as a ghost, even a rest, so addStep filters '.'
    // before calling.
    float drumVelocity (int part, char c)
    {
        if (part == PartIndex::kick)
            return c == 'x' ? 1.0f : (c == 'o' ? 0.72f : 0.5f);

        return c == 'x' ? 1.0f : (c == 'o' ? 0.70f : 0.42f);
    }

    // '7' gives 7, 'a' 10 and 'g' 16. A rest gives 0, which addStep takes as no stab.
    int stabSteps (char c)
    {
        if (c >= '1' && c <= '9')
            return c - '0';

        if (c >= 'a' && c <= 'g')
            return c - 'a' + 10;

        return 0;
    }

    // Accents the bar's first step, then the off-beat eighths (steps 2, 6, 10 and 14); the rest,
    // later beats included, are softest.
    float stabVelocity (int step)
    {
        if (step % 16 == 0)
            return 0.95f;

        return step % 4 == 2 ? 0.88f : 0.80f;
    }

    void append (EventList& list, double start, double length, float velocity, int part, int note)
    {
        list.add ({ start, length, velocity, static_cast<uint8_t> (part), static_cast<uint8_t> (note), 0 });
    }

    const char* rhythmOf (int part, int rhythm)
    {
        switch (part)
        {
            case PartIndex::kick: return kickRhythm[std::clamp (rhythm, 0, 3)];
            case PartIndex::clap: return clapRhythm[std::clamp (rhythm, 0, 3)];
            case PartIndex::hats: return hatRhythm[std::clamp (rhythm, 0, 3)];
            default: return stabRhythm[std::clamp (rhythm, 0, 5)];
        }
    }

    // The notes of one step, a character of each part's rhythm or fill: kick, clap, hats, then the
    // stab's chord tones. A stab lasts its steps, or stepsLeft if fewer.
    void addStep (const Settings& settings, const char (&steps)[numParts], double start, int step, int chordIndex,
                  int stepsLeft, EventList& list)
    {
        if (settings.on[PartIndex::kick] && steps[PartIndex::kick] != '.')
            append (list, start, 0.25, drumVelocity (PartIndex::kick, steps[PartIndex::kick]), PartIndex::kick, 36);

        if (settings.on[PartIndex::clap] && steps[PartIndex::clap] != '.')
            append (list, start, 0.25, drumVelocity (PartIndex::clap, steps[PartIndex::clap]), PartIndex::clap, 39);

        if (settings.on[PartIndex::hats])
        {
            switch (steps[PartIndex::hats])
            {
                case 'g': append (list, start, 0.25, 0.5f, PartIndex::hats, 42); break;
                case 'c': append (list, start, 0.25, 0.85f, PartIndex::hats, 42); break;
                case 'O': append (list, start, 0.5, 0.9f, PartIndex::hats, 46); break;
                default: break;
            }
        }

        if (settings.on[PartIndex::stabs])
        {
            if (const int length = stabSteps (steps[PartIndex::stabs]); length > 0)
            {
                int toneCount = 0;
                const auto notes = chordNotes (settings, chordIndex, toneCount);

                // A step is a quarter of a beat. A '2' on step 31 of a two-bar loop has one step
                // left, so it lasts 0.25 beats instead of 0.5.
                for (int i = 0; i < toneCount; ++i)
                    append (list, start, std::min (length, stepsLeft) * 0.25, stabVelocity (step), PartIndex::stabs,
                            notes[(size_t) i]);
            }
        }
    }
} // namespace

std::array<int, 6> chordNotes (const Settings& settings, int chordIndex, int& count)
{
    // The mask also wraps negative indices: -1 gives chord 3.
    const auto& chord = progressions[std::clamp (settings.chords, 0, numProgressions - 1)].chords[chordIndex & 3];
    const int base = chord.root + std::clamp (settings.key, 0, 11) + 48;

    std::array<int, 6> notes {};
    double sum = 0.0;

    for (int i = 0; i < chord.toneCount; ++i)
    {
        notes[(size_t) i] = base + chord.tones[i];
        sum += notes[(size_t) i];
    }

    const double mean = sum / chord.toneCount;

    // Lower first, then raise: a chord just above the window that would land below it stays put.
    int shift = 0;
    // The mean pitch decides the octave, and the whole chord moves together. Key 9 with root 8 and
    // tones 0, 4, 7, 11 gives 65, 69, 72, 76, mean 70.5: down to 58.5, then back up to 70.5.
    while (mean + shift > 70.0)
        shift -= 12;
    while (mean + shift < 59.0)
        shift += 12;

    for (int i = 0; i < chord.toneCount; ++i)
        notes[(size_t) i] += shift;

    count = chord.toneCount;
    return notes;
}

// In a two-bar loop with a four-bar phrase, beat 13 is in bar 3, which repeats loop bar 1, so
// chord 1 sounds.
int chordIndexAt (const Settings& settings, double beat)
{
    const auto phrase = phraseOf (settings);
    return phrase.loopBarOf (phrase.barAt (beat)) & 3;
}

void buildLoop (const Settings& settings, EventList& list)
{
    list.count = 0;

    const auto phrase = phraseOf (settings);
    const int loopSteps = 16 * phrase.loopBars;
    list.loopBeats = phrase.beats();

    // Full swing delays odd sixteenths by a third of a step; 0.15 moves step 1 from beat 0.25 to
    // 0.2625. The delay stays below one step, so events come out in start order without sorting.
    const double swingSteps = std::clamp (settings.swing, 0.0f, 1.0f) / 3.0;

    const char* cycles[numParts] {};
    const char* fills[numParts] {};
    for (int part = 0; part < numParts; ++part)
    {
        cycles[part] = rhythmOf (part, settings.pattern[part]);
        fills[part] = fillOf (part, settings.pattern[part]).steps;
    }

    // At most 128 steps with three drum hits and five chord tones each make 1024 events, exactly
    // the list's capacity. A longer phrase or a bigger chord could lose notes.
    for (int step = 0; step < phrase.steps(); ++step)
    {
        const int bar = step / 16;
        const bool isFill = phrase.isFill (bar);

        // Bars before the fill repeat the loop note for note, its stabs ending with the loop; the
        // fill's stabs end with the phrase.
        const int loopStep = step % loopSteps;
        const int stepsLeft = isFill ? phrase.steps() - step : loopSteps - loopStep;

        char steps[numParts];
        // A one-bar loop plays only the first half of the two-bar cycle; a four-bar loop plays it
        // twice.
        for (int part = 0; part < numParts; ++part)
            steps[part] = isFill ? fills[part][step % 16] : cycles[part][loopStep % cycleSteps];

        const double start = (step % 2 == 1 ? step + swingSteps : static_cast<double> (step)) * 0.25;
        // Passing the loop's bar rather than the phrase's keeps a fill on the chord of the bar it
        // replaces.
        addStep (settings, steps, start, step, phrase.loopBarOf (bar), stepsLeft, list);
    }

    // append leaves every index at 0, so they are numbered here once the list is complete.
    for (int i = 0; i < list.count; ++i)
        list.events[i].index = static_cast<uint16_t> (i);
}

} // namespace velmora
