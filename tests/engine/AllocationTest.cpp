// Proves that the audio path never touches the heap once the engine is prepared: global operator new
// is replaced by one that counts while a window is open.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAllocation (std::size_t size)
{
    if (counting.load())
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct CountingWindow
{
    CountingWindow()
    {
        allocations = 0;
        counting = true;
    }
    ~CountingWindow() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (EngineAllocations, CounterSeesAllocations)
{
    CountingWindow window;
    auto* probe = new std::vector<float> (100);
    delete probe;
    counting = false;
    EXPECT_GE (allocations.load(), 2);
}

TEST (EngineAllocations, ProcessNeverAllocatesAfterPrepare)
{
    using namespace velmora;

    auto engine = std::make_unique<Engine>();
    constexpr int prepared = 256;
    engine->prepare (44100.0, prepared);

    Settings worst;
    const int32_t sounds[] = { 3, 1, 1, 6 };
    const int32_t patterns[] = { 1, 3, 1, 3 };
    MixSettings mix;
    std::copy (std::begin (sounds), std::end (sounds), std::begin (mix.sound));
    std::copy (std::begin (patterns), std::end (patterns), std::begin (worst.pattern));
    worst.swing = 0.3f;
    engine->setSettings (worst);

    std::vector<float> left (4096), right (4096);
    const double bpm = 128.0;
    double beat = 14.0; // wraps the 16-beat loop after a few blocks
    long calls = 0;

    {
        CountingWindow window;

        for (int block = 0; block < 1500; ++block)
        {
            // A sweep over every mix value and every loop-shaping setting, one step per block.
            mix.levelDb[block % 4] = -70.0f + static_cast<float> (block % 80);
            mix.space = static_cast<float> (block % 50) / 49.0f;
            mix.volumeDb = -110.0f + static_cast<float> (block % 120);
            mix.sound[block % 4] = block % 9;
            engine->setMix (mix);

            Settings s = worst;
            s.pattern[(block / 7) % 4] = block % 6;
            s.chords = block % 7;
            s.key = block % 13;
            s.bars = (block / 200) % 5;
            s.swing = static_cast<float> (block % 11) / 10.0f;
            engine->setSettings (s);

            // Mostly prepared-size blocks, sometimes a longer one, and a stop and restart now and then.
            const int n = block % 97 == 0 ? 4096 : (block % 13 == 0 ? 17 : prepared);
            const bool playing = block % 300 < 280;
            engine->process (left.data(), right.data(), n, beat, bpm, playing);
            beat += n * bpm / (60.0 * 44100.0);
            ++calls;
        }
    }

    EXPECT_EQ (calls, 1500);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (engine->hitCount (kick) + engine->hitCount (stabs), 0);
}
