// Proves that the audio callback never touches the heap in the steady state. malloc itself is
// interposed, so JUCE's buffers (which use malloc, not operator new) are counted as well as operator
// new; a sanitizer brings its own allocator, so there the tests are skipped.

#include "Names.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_COUNTS_ALLOCATIONS 0
#else
#define VELMORA_COUNTS_ALLOCATIONS 1
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (counting.load())
        allocations.fetch_add (1);
}

// Counts what one callback allocates.
long allocationsDuring (velmora::Processor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    allocations = 0;
    counting = true;
    processor.processBlock (buffer, midi);
    counting = false;
    return allocations.load();
}
} // namespace

#if VELMORA_COUNTS_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* p, std::size_t size);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
}
#endif

namespace velmora
{
using namespace velmora::testing;

TEST (CallbackAllocations, CounterSeesJuceBuffersGrow)
{
    if (! VELMORA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    juce::AudioBuffer<float> buffer (2, 16);
    allocations = 0;
    counting = true;
    buffer.setSize (2, 100000);
    counting = false;
    EXPECT_GT (allocations.load(), 0);
}

TEST (CallbackAllocations, NoneInAnyModeWhileParametersMove)
{
    if (! VELMORA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    // The main output alone, and a mono main output with two parts on outputs of their own.
    for (const bool partOutputs : { false, true })
    {
        const auto processor = makeProcessor();
        if (partOutputs)
        {
            auto layout = processor->getBusesLayout();
            layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
            layout.getChannelSet (false, 1) = juce::AudioChannelSet::stereo();
            layout.getChannelSet (false, 4) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor->setBusesLayout (layout));
        }
        processor->prepareToPlay (44100.0, 256);

        FakePlayHead head;
        processor->setPlayHead (&head);
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        // The room JUCE's VST3 wrapper gives the MIDI that goes out (its LV2 wrapper gives more).
        juce::MidiBuffer midi;
        midi.ensureSize (2048);

        long total = 0;
        int notesSent = 0;
        double beat = 14.0;
        for (int block = 0; block < 1200; ++block)
        {
            // Outside the window: the host moves parameters and the transport between callbacks.
            setRaw (*processor, param::sound[block % 4].id, static_cast<float> (block % 8));
            setRaw (*processor, param::level[block % 4].id, -40.0f + static_cast<float> (block % 46));
            setRaw (*processor, param::bars.id, static_cast<float> ((block / 100) % 3));
            setRaw (*processor, param::fill.id, static_cast<float> ((block / 70) % 3));
            setRaw (*processor, param::space.id, static_cast<float> (block % 101));
            setRaw (*processor, param::bpm.id, 80.0f + static_cast<float> (block % 81));

            const int mode = (block / 150) % 3;
            head.set (128.0, beat, mode == 0);
            processor->setPreview (mode == 1);
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 3);

            total += allocationsDuring (*processor, buffer, midi);
            notesSent += midi.getNumEvents();
            beat += 256 * 128.0 / 60.0 / 44100.0;
        }

        EXPECT_EQ (total, 0) << (partOutputs ? "with part outputs" : "main output alone");
        EXPECT_GT (notesSent, 100);
        EXPECT_GT (processor->published().hits[PartIndex::kick], 0);
    }
}

// Notes playing the loop, a press or a release on many blocks and several in some, with the host
// playing, stopped and previewing, cost no allocation either. (A Program Change is left out: like a
// host's parameter change, it posts a message for the message thread.)
TEST (CallbackAllocations, NoneWhileNotesPlayTheLoop)
{
    if (! VELMORA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    const auto processor = makeProcessor();
    setRaw (*processor, param::midiPlay.id, 1.0f);
    processor->prepareToPlay (48000.0, 512);

    FakePlayHead head;
    processor->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    const int notes[] = { 36, 40, 37, 50, 38, 39, 57, 36 };
    long total = 0;
    int notesSent = 0;
    double beat = 0.0;
    for (int block = 0; block < 1200; ++block)
    {
        const int mode = (block / 150) % 3;
        head.set (124.0, beat, mode == 0);
        processor->setPreview (mode == 1);

        midi.clear();
        for (int i = 0; i < block % 4; ++i)
        {
            const auto note = notes[(block + i) % 8];
            midi.addEvent ((block / 3) % 2 == 0 ? juce::MidiMessage::noteOn (1 + i, note, 0.8f)
                                                : juce::MidiMessage::noteOff (1 + i, note),
                           (block * 37 + i * 101) % 512);
        }

        total += allocationsDuring (*processor, buffer, midi);
        notesSent += midi.getNumEvents();
        beat += 512 * 124.0 / 60.0 / 48000.0;
    }

    EXPECT_EQ (total, 0);
    EXPECT_GT (notesSent, 100);
}

TEST (CallbackAllocations, AnOversizedBlockAllocatesOnlyTheFirstTime)
{
    if (! VELMORA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    processor->setPreview (true);

    juce::AudioBuffer<float> big (2, 2048), medium (2, 1024);
    juce::MidiBuffer midi;

    EXPECT_GT (allocationsDuring (*processor, big, midi), 0);
    EXPECT_EQ (allocationsDuring (*processor, big, midi), 0);
    EXPECT_EQ (allocationsDuring (*processor, medium, midi), 0);
}

} // namespace velmora
