#include "EditorHarness.h"

#include "editor/Editor.h"
#include "theme/MessageWaits.h"

#include <atomic>
#include <thread>

namespace
{
using velmora::Processor;
using velmora::testing::deliverPendingMessages;
using velmora::testing::dispatchUntil;
using velmora::testing::FakePlayHead;

// A host's audio thread: blocks back to back, the transport starting and stopping now and then.
struct AudioThread
{
    // The thread starts last, once the play head is installed and each member it uses is
    // initialised.
    explicit AudioThread (Processor& p) : processor (p)
    {
        processor.setPlayHead (&host);
        thread = std::thread ([this] { run(); });
    }

    // The thread is joined before the play head is detached, since a block in progress may still
    // be using it. This also runs when a failed assertion leaves the test early.
    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.setPlayHead (nullptr);
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; running; ++block)
        {
            // Blocks 0 to 49 are stopped, 50 to 99 playing, and so on.
            host.set (126.0, (block / 50) % 2 == 1);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    }

    Processor& processor;
    FakePlayHead host;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

TEST (EditorLifetime, OpensAndClosesManyTimesWhileAudioRuns)
{
    // As the plug-in's entry point makes it: the host opens the window through the processor.
    Processor processor ([] (Processor& p) -> juce::AudioProcessorEditor* { return new velmora::Editor (p); });
    processor.prepareToPlay (48000.0, 256);
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    {
        AudioThread audio (processor);

        for (int round = 0; round < 25; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            ASSERT_EQ (processor.getActiveEditor(), editor.get());
            EXPECT_EQ (editor->getWidth(), 1120);

            // The window stays open for a tick or so of its timer, and until the audio thread has
            // rendered while it was open.
            const auto blocksBefore = audio.blocks.load();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            ASSERT_TRUE (dispatchUntil ([&] { return audio.blocks.load() > blocksBefore; }))
                << "the audio thread rendered nothing while the window was open";

            if (round % 5 == 0)
                processor.setPreview (! processor.isPreviewOn());

            editor.reset();
            EXPECT_EQ (processor.getActiveEditor(), nullptr);
        }

        EXPECT_GT (audio.blocks.load(), 0);
    }

    deliverPendingMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
}

} // namespace
