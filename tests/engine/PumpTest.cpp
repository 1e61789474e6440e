// The pump ducks the stabs, the hats and the reverb's return under every kick and lets them swell back
// before the next beat. Its gain is read off the stabs' own output: a render with the pump divided by
// the same render without it, sample by sample, wherever the chords sound.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace velmora;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int block = 512;
constexpr int longChords = 4;

enum class KickIs
{
    sounding,
    midiOnly, // another instrument plays its notes
    off,
    leftOut // in the loop, but its notes are left out of the render, as a warm-up leaves some out
};

using Channel = std::vector<float>;

struct Played
{
    Channel hats, stabs, space; // the left channel of each part's own output and of the reverb's return
    std::vector<int> kicks; // the samples the kick's notes start on
};

Played play (double bpm, float pump, KickIs kickIs, int length)
{
    Settings settings;
    settings.on[kick] = kickIs != KickIs::off;
    settings.pattern[stabs] = longChords; // chords held under every kick
    settings.swing = 0.0f;

    MixSettings mix;
    mix.space = 0.5f;
    mix.pump = pump;

    Engine engine;
    engine.setMix (mix);
    engine.prepare (sampleRate, block);
    engine.setSettings (settings);
    engine.silence (kick, kickIs == KickIs::midiOnly);
    engine.leaveOut (kick, kickIs == KickIs::leftOut);

    Played played { Channel (static_cast<size_t> (length)),
                    Channel (static_cast<size_t> (length)),
                    Channel (static_cast<size_t> (length)),
                    {} };
    Channel main (2 * block), right (3 * block);
    for (int done = 0; done < length; done += block)
    {
        const int n = std::min (block, length - done);
        Engine::PartOutputs out;
        out.leaveMain = false;
        out.clip = false;
        out.parts[hats] = { played.hats.data() + done, right.data() };
        out.parts[stabs] = { played.stabs.data() + done, right.data() + block };
        out.space = { played.space.data() + done, right.data() + 2 * block };
        engine.process (main.data(), main.data() + block, out, n, done * bpm / (60.0 * sampleRate), bpm, true);

        for (int i = 0; i < engine.numStartedNotes(); ++i)
        {
            const auto& note = engine.startedNotes()[i];
            if (engine.getEvents().events[note.event].part == kick)
                played.kicks.push_back (done + note.offset);
        }
    }
    return played;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

// The pump's gain at each sample, or 0 where the stabs are too quiet to read it from.
std::vector<double> gainOf (const Channel& pumped, const Channel& plain)
{
    std::vector<double> gain (pumped.size(), 0.0);
    for (size_t i = 0; i < pumped.size(); ++i)
        if (std::abs (plain[i]) > 1e-3f)
            gain[i] = static_cast<double> (pumped[i]) / static_cast<double> (plain[i]);
    return gain;
}

double energy (const Channel& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return sum;
}
} // namespace

// Against every kick of eight bars of four on the floor: unity just before it, down to the depth within a
// few milliseconds but not at once (that would click), then back up without a dip, the offbeat already
// mostly through, and at unity again by three quarters of the beat. The release follows the tempo.
TEST (Pump, DucksUnderEveryKickAndIsBackByTheNextBeat)
{
    struct Case
    {
        double bpm;
        float pump;
        double depthDb;
    };

    const Case cases[] = { { 124.0, 1.0f, 12.0 }, { 95.0, 0.5f, 6.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        const double beat = sampleRate * 60.0 / c.bpm;
        const int length = static_cast<int> (32 * beat);
        const auto pumped = play (c.bpm, c.pump, KickIs::sounding, length);
        const auto plain = play (c.bpm, 0.0f, KickIs::sounding, length);
        const auto gain = gainOf (pumped.stabs, plain.stabs);

        ASSERT_EQ (pumped.kicks.size(), 32u);
        int measured = 0;
        for (const int k : pumped.kicks)
        {
            // The first reading from `seconds` after the kick on, within a quarter of a millisecond (the
            // chords cross zero now and then), or 0 when there is none.
            const auto at = [&] (double seconds)
            {
                const auto from = static_cast<size_t> (k + std::lround (seconds * sampleRate));
                for (size_t i = from; i < from + static_cast<size_t> (0.00025 * sampleRate); ++i)
                    if (gain[i] != 0.0)
                        return gain[i];
                return 0.0;
            };
            const auto atBeats = [&] (double beats) { return at (beats * beat / sampleRate); };
            if (k + static_cast<int> (beat) >= length || at (0.0) == 0.0 || at (-0.00025) == 0.0)
                continue;
            ++measured;

            EXPECT_NEAR (at (-0.00025), 1.0, 1e-6) << "just before the kick at " << k;
            EXPECT_GT (decibels (at (0.001)), -0.5 * c.depthDb) << "no attack at " << k;
            EXPECT_NEAR (decibels (at (0.005)), -c.depthDb, 0.2) << "not down by 5 ms at " << k;
            EXPECT_LT (decibels (atBeats (0.5)), 0.0) << "the offbeat still ducked a little at " << k;
            EXPECT_GT (decibels (atBeats (0.5)), -0.25 * c.depthDb) << "the offbeat mostly through at " << k;

            double lowest = 1.0, previous = 0.0;
            bool falls = false;
            for (int i = k + static_cast<int> (0.005 * sampleRate); i < k + static_cast<int> (beat); ++i)
            {
                const double g = gain[static_cast<size_t> (i)];
                if (g == 0.0)
                    continue;
                lowest = std::min (lowest, g);
                falls = falls || g < previous - 1e-6;
                previous = g;
                if (i >= k + static_cast<int> (0.75 * beat))
                {
                    ASSERT_NEAR (g, 1.0, 1e-6) << "not back at " << (i - k) / beat << " beats after the kick at " << k;
                }
            }
            EXPECT_FALSE (falls) << "the gain dips on its way back after the kick at " << k;
            EXPECT_NEAR (decibels (lowest), -c.depthDb, 0.2) << k;
        }
        EXPECT_GE (measured, 16);

        // The hats and the reverb's return duck with the stabs; the reverb under the kick by about the depth.
        EXPECT_NE (pumped.hats, plain.hats);
        double duckedReturn = 0.0, plainReturn = 0.0;
        for (const int k : pumped.kicks)
        {
            const int from = k + static_cast<int> (0.005 * sampleRate), to = k + static_cast<int> (0.03 * sampleRate);
            if (to < length)
            {
                duckedReturn += energy (pumped.space, from, to);
                plainReturn += energy (plain.space, from, to);
            }
        }
        EXPECT_LT (10.0 * std::log10 (duckedReturn / plainReturn), -0.8 * c.depthDb);
    }
}

// The pump listens to the kick's notes: it pumps the same while another instrument plays them, and with
// the kick switched off there is nothing to pump to. At 0 the kick's notes leave the other parts exactly
// as they are without them. (Switching the kick off renumbers the loop's notes, and with them the hats'
// noise, so "without them" is the kick's notes left out of the render.)
TEST (Pump, FollowsTheKicksNotesSoundingOrMidiOnlyAndNothingWithoutThem)
{
    constexpr double bpm = 124.0;
    const int length = static_cast<int> (8 * sampleRate * 60.0 / bpm);

    const auto sounding = play (bpm, 1.0f, KickIs::sounding, length);
    const auto midiOnly = play (bpm, 1.0f, KickIs::midiOnly, length);
    const auto off = play (bpm, 1.0f, KickIs::off, length);
    const auto plainOff = play (bpm, 0.0f, KickIs::off, length);
    const auto plainSounding = play (bpm, 0.0f, KickIs::sounding, length);
    const auto plainUnheard = play (bpm, 0.0f, KickIs::leftOut, length);

    EXPECT_EQ (midiOnly.kicks, sounding.kicks);
    EXPECT_EQ (midiOnly.stabs, sounding.stabs);
    EXPECT_EQ (midiOnly.hats, sounding.hats);
    EXPECT_EQ (midiOnly.space, sounding.space);
    EXPECT_NE (sounding.stabs, plainSounding.stabs);

    EXPECT_TRUE (off.kicks.empty());
    EXPECT_EQ (off.stabs, plainOff.stabs);
    EXPECT_EQ (off.hats, plainOff.hats);
    EXPECT_EQ (off.space, plainOff.space);

    EXPECT_FALSE (plainSounding.kicks.empty());
    EXPECT_TRUE (plainUnheard.kicks.empty());
    EXPECT_EQ (plainSounding.stabs, plainUnheard.stabs);
    EXPECT_EQ (plainSounding.hats, plainUnheard.hats);
    EXPECT_EQ (plainSounding.space, plainUnheard.space);
}

// A pump turned down to 0 while playing glides out over one block and then leaves the parts untouched.
TEST (Pump, TurnedDownItLetsGoWithinABlock)
{
    constexpr double bpm = 124.0;
    const int length = static_cast<int> (4 * sampleRate * 60.0 / bpm);

    Settings settings;
    settings.pattern[stabs] = longChords;
    MixSettings mix;
    mix.space = 0.0f;

    auto render = [&] (float pumpBefore)
    {
        Engine engine;
        mix.pump = pumpBefore;
        engine.setMix (mix);
        engine.prepare (sampleRate, block);
        engine.setSettings (settings);

        Channel stabsOut (static_cast<size_t> (length)), main (2 * block), right (block);
        for (int done = 0; done < length; done += block)
        {
            mix.pump = done < length / 2 ? pumpBefore : 0.0f;
            engine.setMix (mix);
            Engine::PartOutputs out;
            out.leaveMain = false;
            out.clip = false;
            out.parts[stabs] = { stabsOut.data() + done, right.data() };
            engine.process (main.data(), main.data() + block, out, std::min (block, length - done),
                            done * bpm / (60.0 * sampleRate), bpm, true);
        }
        return stabsOut;
    };

    const auto pumped = render (1.0f);
    const auto plain = render (0.0f);
    const auto released = static_cast<size_t> (((length / 2 + block - 1) / block + 1) * block);
    EXPECT_NE (Channel (pumped.begin(), pumped.begin() + static_cast<long> (released)),
               Channel (plain.begin(), plain.begin() + static_cast<long> (released)));
    EXPECT_EQ (Channel (pumped.begin() + static_cast<long> (released), pumped.end()),
               Channel (plain.begin() + static_cast<long> (released), plain.end()));
}
