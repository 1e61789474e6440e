// Holds the engine to a committed recording of what it sounded like: every sound of every part alone,
// over its attack and a good part of its decay, and the default loop with its reverb. Any change to the
// voices, the pools, the scheduler or the mix that alters a single sample shows up here.
//
// The recording is reference-renders.bin beside this file. Regenerate it only when the sound is meant to
// change, never to make this test pass after a refactoring:
//
//     VELMORA_WRITE_REFERENCE=1 ./build/tests/engine/velmora-engine-tests --gtest_filter='ReferenceRender.*'
//
// then listen to the change and commit the new file with the change that caused it.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 124.0;
constexpr int blockSize = 512;

// Largest difference allowed per sample, 74 dB below full scale: the synthesis uses cheaper forms of tan
// and tanh than the standard library's, and may trade more precision for speed, never audibly.
constexpr float tolerance = 2e-4f;

// Every sample of the first part of a window is kept, where the attack and any handover happen; after
// it one in every `stride`, which still catches a drifting phase or envelope and keeps the file small.
constexpr int denseFrames = 2048;
constexpr int stride = 32;

bool kept (int frame) { return frame < denseFrames || frame % stride == 0; }

struct Case
{
    std::string name;
    Settings settings;
    MixSettings mix;
    double startBeat;
    int frames;
};

// Where the first note of each part's default rhythm (or, for the hats, of "16ths + open": ghost,
// closed, open and the closed hat that chokes it) falls.
constexpr double firstNoteBeat[numParts] = { 0.0, 1.0, 0.0, 0.5 };

std::vector<Case> cases()
{
    const int numSounds[numParts] = { dsp::KickVoice::numShapes, dsp::ClapVoice::numShapes, dsp::HatVoice::numShapes,
                                      dsp::StabVoice::numShapes };

    std::vector<Case> list;
    for (int part = 0; part < numParts; ++part)
    {
        for (int sound = 0; sound < numSounds[part]; ++sound)
        {
            Settings settings;
            std::fill (std::begin (settings.on), std::end (settings.on), false);
            settings.on[part] = true;
            settings.pattern[hats] = 1;

            MixSettings mix;
            mix.space = 0.0f;
            mix.sound[part] = sound;

            list.push_back ({ "part " + std::to_string (part) + " sound " + std::to_string (sound), settings, mix,
                              firstNoteBeat[part] - 0.01, static_cast<int> (sampleRate) });
        }
    }

    list.push_back ({ "default loop", Settings {}, MixSettings {}, 0.0, static_cast<int> (2.0 * sampleRate) });
    return list;
}

// The kept frames of a case, left and right interleaved.
std::vector<float> render (const Case& c)
{
    auto engine = std::make_unique<Engine>();
    engine->setMix (c.mix);
    engine->prepare (sampleRate, blockSize);
    engine->setSettings (c.settings);

    std::vector<float> left (static_cast<size_t> (blockSize)), right (left.size()), kept;
    for (int done = 0; done < c.frames; done += blockSize)
    {
        const int n = std::min (blockSize, c.frames - done);
        engine->process (left.data(), right.data(), n, c.startBeat + done * bpm / (60.0 * sampleRate), bpm, true);
        for (int i = 0; i < n; ++i)
        {
            if (::kept (done + i))
            {
                kept.push_back (left[static_cast<size_t> (i)]);
                kept.push_back (right[static_cast<size_t> (i)]);
            }
        }
    }
    return kept;
}

// The file: per case, the number of floats as a uint32, then the floats, both as they lie in memory on
// the little-endian machines the plug-in is built for.
void write (const std::vector<std::vector<float>>& renders)
{
    std::ofstream out (VELMORA_REFERENCE_RENDERS, std::ios::binary);
    for (const auto& r : renders)
    {
        const auto count = static_cast<uint32_t> (r.size());
        out.write (reinterpret_cast<const char*> (&count), sizeof count);
        out.write (reinterpret_cast<const char*> (r.data()), static_cast<std::streamsize> (r.size() * sizeof (float)));
    }
    ASSERT_TRUE (out.good());
}

std::vector<std::vector<float>> read (size_t numCases)
{
    std::ifstream in (VELMORA_REFERENCE_RENDERS, std::ios::binary);
    std::vector<std::vector<float>> renders;
    for (size_t i = 0; i < numCases && in.good(); ++i)
    {
        uint32_t count = 0;
        in.read (reinterpret_cast<char*> (&count), sizeof count);
        std::vector<float> r (count);
        in.read (reinterpret_cast<char*> (r.data()), static_cast<std::streamsize> (count * sizeof (float)));
        if (in.good())
            renders.push_back (std::move (r));
    }
    return renders;
}
} // namespace

TEST (ReferenceRender, EverySoundAndTheDefaultLoopSoundAsRecorded)
{
    static_assert (sizeof (float) == 4, "the recording holds 32-bit floats");

    const auto all = cases();
    std::vector<std::vector<float>> renders;
    for (const auto& c : all)
        renders.push_back (render (c));

    if (std::getenv ("VELMORA_WRITE_REFERENCE") != nullptr)
    {
        write (renders);
        GTEST_SKIP() << "wrote " << VELMORA_REFERENCE_RENDERS;
    }

    const auto recorded = read (all.size());
    ASSERT_EQ (recorded.size(), all.size()) << "cannot read " << VELMORA_REFERENCE_RENDERS;

    for (size_t i = 0; i < all.size(); ++i)
    {
        ASSERT_EQ (renders[i].size(), recorded[i].size()) << all[i].name;

        // A sample that is not a number counts as the largest difference there is.
        auto difference = [&] (size_t j)
        {
            const float d = std::abs (renders[i][j] - recorded[i][j]);
            return std::isnan (d) ? HUGE_VALF : d;
        };

        float peak = 0.0f;
        size_t worst = 0;
        for (size_t j = 0; j < renders[i].size(); ++j)
        {
            peak = std::max (peak, std::abs (recorded[i][j]));
            if (difference (j) > difference (worst))
                worst = j;
        }

        EXPECT_GT (peak, 0.01f) << all[i].name << " should be heard";
        EXPECT_LE (difference (worst), tolerance)
            << all[i].name << ", frame " << worst / 2 << (worst % 2 == 0 ? " left" : " right") << ": recorded "
            << recorded[i][worst] << ", now " << renders[i][worst];
    }
}
