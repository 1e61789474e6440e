#include "engine/ToneMemory.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace velmora;

namespace
{
constexpr int preparedBlock = 512;

struct Case
{
    const char* what;
    int stabSound, otherSound; // the sound switched to halfway
    int pattern, chords;
    double bpm, sampleRate;
    int block; // as a host might call, up to preparedBlock
    std::optional<size_t> memoryBytes; // none: every sample worked out
};

struct Render
{
    std::vector<float> left, right;
    size_t bytesKept = 0;
};

// Several passes of the loop, stopped and started again once, the stab sound changed halfway.
Render render (const Case& c, bool withMemory)
{
    Settings settings;
    settings.pattern[stabs] = c.pattern;
    settings.chords = c.chords;
    MixSettings mix;
    mix.sound[stabs] = c.stabSound;

    Engine engine;
    engine.setMix (mix);
    engine.prepare (c.sampleRate, preparedBlock);
    engine.setSettings (settings);

    std::optional<dsp::ToneMemory> memory;
    if (withMemory)
        engine.keepTones (&memory.emplace (*c.memoryBytes));

    const auto length = (int) (c.sampleRate * 60.0 / c.bpm * engine.getEvents().loopBeats * 2.5);
    Render r;
    r.left.resize ((size_t) length);
    r.right.resize ((size_t) length);

    double beat = 0.0;
    for (int done = 0; done < length; done += c.block)
    {
        const int n = std::min (c.block, length - done);
        const auto playing = done < length * 2 / 5 || done > length / 2;
        if (done >= length / 2 && mix.sound[stabs] != c.otherSound)
        {
            mix.sound[stabs] = c.otherSound;
            engine.setMix (mix);
        }
        engine.process (r.left.data() + done, r.right.data() + done, n, beat, c.bpm, playing);
        beat += n * c.bpm / (60.0 * c.sampleRate);
    }

    r.bytesKept = memory ? memory->bytesKept() : 0;
    return r;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// The notes that read their samples from the memory sound exactly as those that work them out: the same
// output to the bit, whether the memory holds every tone, runs out midway or holds none, and whatever the
// blocks, the rate, a stop and a change of sound. The memory is really read: it keeps samples for every
// sound but the subtractive ones, and never more than it may.
TEST (ToneMemory, NotesReadingTheMemorySoundExactlyAsNotesWorkingItOut)
{
    constexpr int organ = 0, piano = 1, deepChord = 2, vocal = 7;
    constexpr size_t plenty = 64 << 20;
    const Case cases[] = {
        { "piano, pumping 8ths", piano, organ, 3, 1, 124.0, 48000.0, 512, plenty },
        { "organ, long chords, slow", organ, vocal, 4, 3, 70.0, 44100.0, 512, plenty },
        { "vocal, chicago, odd blocks", vocal, piano, 1, 2, 124.0, 48000.0, 300, plenty },
        { "piano, deep sync, fast rate", piano, vocal, 2, 5, 132.0, 96000.0, 512, plenty },
        { "piano, memory running out midway", piano, organ, 3, 0, 124.0, 48000.0, 173, 200 << 10 },
        { "organ, no memory to keep", organ, piano, 5, 4, 124.0, 48000.0, 512, size_t { 0 } },
        { "deep chord, never kept", deepChord, deepChord, 3, 1, 124.0, 48000.0, 512, plenty },
    };

    for (const auto& c : cases)
    {
        const auto worked = render (c, false);
        const auto read = render (c, true);
        EXPECT_TRUE (sameBits (worked.left, read.left) && sameBits (worked.right, read.right)) << c.what;

        EXPECT_LE (read.bytesKept, *c.memoryBytes) << c.what;
        if (c.stabSound == deepChord || *c.memoryBytes == 0)
            EXPECT_EQ (read.bytesKept, 0u) << c.what;
        else
            EXPECT_GT (read.bytesKept, 0u) << c.what;
    }
}
