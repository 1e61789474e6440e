// The plug-in as a host drives it from two threads at once: the audio thread renders block after
// block while the host automates all parameters, and the message thread runs the open editor (its
// 30 Hz timer moves the stage, the transport display and the meter) while the user clicks RANDOM
// and PLAY. Then the automation rests: the editor renders its drag files ahead on its worker
// threads, a long save starts, and the window closes while both render, which must cancel them
// without leaving a file. Built with ThreadSanitizer, any data race ends the run with a report.

#include "editor/Editor.h"
#include "editor/Gestures.h"
#include "export/HeldRenders.h"
#include "export/UniqueFolder.h"
#include "plugin/Processor.h"
#include "theme/DispatchUntil.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using velmora::testing::dispatchUntil;
using velmora::testing::findButton;

namespace
{

class TogglingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo.load());
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (isPlaying.load());
        return info;
    }

    std::atomic<bool> isPlaying { false };
    std::atomic<double> tempo { 124.0 };
    std::atomic<double> ppq { 0.0 };
};

// The audio thread automates far faster than any host, and each change posts a message to the
// window: under Wine on a loaded machine the queue takes minutes to drain. The bound only keeps a
// broken run from hanging.
constexpr int giveUpAfterMs = 10 * 60 * 1000;

bool fail (const char* what)
{
    std::fprintf (stderr, "thread test: %s\n", what);
    return false;
}

// A long save is started while the drag files and stems render ahead, all of them held on their
// threads midway, so that the window surely closes while they run: closing must cancel them all and
// leave no file.
bool closeDuringSave (velmora::Processor& processor, const juce::File& saves)
{
    saves.createDirectory();

    {
        auto editor = std::make_unique<velmora::Editor> (processor);
        auto& strip = editor->getExportStrip();
        const auto saveRunning = velmora::test::holdRendersMidway (strip.getSaveWorker());

        // Held too: a render ahead left to run can finish between two looks at it.
        const auto filesRendering = std::make_shared<std::atomic<bool>> (false);
        const auto stemsRendering = std::make_shared<std::atomic<bool>> (false);
        strip.getDragFiles().setAtEachStep (velmora::test::holdingMidway (filesRendering));
        strip.getDragStems().setAtEachStep (velmora::test::holdingMidway (stemsRendering));

        if (! dispatchUntil ([&] { return filesRendering->load() && stemsRendering->load(); }, giveUpAfterMs))
            return fail ("the drag files were never rendered ahead");

        auto longLoop = editor->exportSnapshot (velmora::ExportTarget::wholeLoop());
        longLoop.bpm = 40.0;
        longLoop.sampleRate = 192000.0;
        strip.startSave (longLoop, velmora::ExportFormat::wav, saves.getChildFile ("long.wav"));

        if (! dispatchUntil ([&] { return saveRunning->load(); }, giveUpAfterMs))
            return fail ("the save never started");
    }

    const auto leftovers = saves.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    if (leftovers != 0)
    {
        std::fprintf (stderr, "thread test: a cancelled save left %d files behind\n", leftovers);
        return false;
    }
    return true;
}

// A save that has finished before the window closes stays, whole and alone.
bool closeAfterSave (velmora::Processor& processor, const juce::File& saves)
{
    saves.createDirectory();
    const auto file = saves.getChildFile ("short.wav");

    {
        velmora::Editor editor (processor);
        auto& strip = editor.getExportStrip();
        strip.startSave (editor.exportSnapshot (velmora::ExportTarget::wholeLoop()), velmora::ExportFormat::wav, file);

        if (! dispatchUntil ([&] { return ! strip.isExporting(); }, giveUpAfterMs))
            return fail ("the save never finished");
    }

    const auto names = saves.findChildFiles (juce::File::findFilesAndDirectories, false);
    if (names.size() != 1 || names[0] != file || file.getSize() < 44)
        return fail ("a finished save did not leave exactly its own file behind");
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 4.0;

    const juce::ScopedJuceInitialiser_GUI juce;
    velmora::Processor processor ([] (velmora::Processor& p) -> juce::AudioProcessorEditor*
                                  { return new velmora::Editor (p); });
    TogglingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<bool> automating { true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);
            auto& parameters = processor.getParameters();

            for (int block = 0; running; ++block)
            {
                // Host automation arrives on the audio thread, as most hosts deliver it.
                if (automating)
                    parameters[block % parameters.size()]->setValueNotifyingHost (random.nextFloat());

                if (block % 200 == 0)
                    playHead.isPlaying = ! playHead.isPlaying;

                processor.processBlock (buffer, midi);
                playHead.ppq = playHead.ppq + 256.0 / 48000.0 * 2.0;
            }
        });

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setVisible (true);

        // The audio thread may already follow a playing host when the window opens.
        auto* play = findButton (*editor, "PLAY");
        if (play == nullptr)
            play = findButton (*editor, "IN SYNC");
        auto* randomButton = findButton (*editor, "RANDOM");
        if (play == nullptr || randomButton == nullptr)
        {
            running = false;
            audio.join();
            std::fprintf (stderr, "thread test: PLAY or RANDOM button not found\n");
            return 1;
        }

        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        for (int round = 0; juce::Time::getMillisecondCounterHiRes() < end; ++round)
        {
            (round % 2 == 0 ? play : randomButton)->triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
    }

    automating = false;
    const auto scratch =
        velmora::makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "velmora-thread-test-");
    const auto cancelled = closeDuringSave (processor, scratch.getChildFile ("cancelled"));
    const auto finished = closeAfterSave (processor, scratch.getChildFile ("finished"));
    scratch.deleteRecursively();

    running = false;
    audio.join();
    processor.setPlayHead (nullptr);

    if (scratch == juce::File() || ! cancelled || ! finished)
        return 1;

    std::printf ("thread test: editor and audio thread ran %.1f s side by side\n", seconds);
    return 0;
}
