#pragma once

#include "export/ExportPipeline.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora
{

// One export on its way to a file: what it is made from, where it goes, how far it got and how it
// ended. Shared between the thread that runs it and whoever waits for it; everything that changes
// is atomic.
class ExportJob final
{
public:
    enum class State
    {
        queued,
        running,
        saved,
        failed,
        cancelled
    };

    ExportJob (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file);

    const ExportSnapshot& getSnapshot() const noexcept { return snapshot; }
    ExportFormat getFormat() const noexcept { return format; }
    const juce::File& getFile() const noexcept { return file; }

    State getState() const noexcept { return state.load(); }
    bool isFinished() const noexcept;
    bool isSaved() const noexcept { return getState() == State::saved; }
    float getProgress() const noexcept { return progress.reached(); }

    // A job that has not finished yet stops at its next check and leaves no file behind.
    void cancel() noexcept;
    bool isCancelRequested() const noexcept { return progress.shouldStop(); }

    // Renders and writes; runs on the worker thread. atEachStep is called there as the job begins
    // and at every step of its render, not once it has finished.
    void run (const std::function<void (const ExportJob&)>& atEachStep = {});

private:
    const ExportSnapshot snapshot;
    const ExportFormat format;
    const juce::File file;
    std::atomic<State> state { State::queued };
    ExportProgress progress;

    JUCE_DECLARE_NON_COPYABLE (ExportJob)
};

// A thread that runs export jobs one after another, in the order they came. Destroying it cancels
// every job that has not finished and waits for the thread, so no render outlives its owner.
class ExportWorker final : private juce::Thread
{
public:
    ExportWorker (const juce::String& name, juce::Thread::Priority priority);
    ~ExportWorker() override;

    std::shared_ptr<ExportJob> submit (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file);

    // Cancels every job, then waits until the thread has let go of the one it was running.
    void stop();

    // Runs on the worker's thread as each job begins and at every step of its render; set before the
    // first submit. A test holds a job here to act while it is surely still running.
    std::function<void (const ExportJob&)> atEachStep;

private:
    void run() override;
    std::shared_ptr<ExportJob> next();

    const juce::Thread::Priority priority;
    std::mutex queueLock;
    std::deque<std::shared_ptr<ExportJob>> queue;
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_NON_COPYABLE (ExportWorker)
};

} // namespace velmora
