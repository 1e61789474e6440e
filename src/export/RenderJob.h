#pragma once

#include "export/ExportPipeline.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora
{

// A render on its way to a file or a folder: what it is made from, where it goes, how far it got and
// how it ended. Shared between the thread that runs it and whoever waits for it; everything that
// changes is atomic. What is rendered, and how it is written, is up to the job that derives from it.
class RenderJob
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

    virtual ~RenderJob() = default;

    const ExportSnapshot& getSnapshot() const noexcept { return snapshot; }

    // The file or folder the job writes.
    const juce::File& getTarget() const noexcept { return target; }

    State getState() const noexcept { return state.load(); }
    bool isFinished() const noexcept;
    bool isSaved() const noexcept { return getState() == State::saved; }
    float getProgress() const noexcept { return progress.reached(); }

    // A job that has not finished yet stops at its next check and leaves its target as it was.
    void cancel() noexcept;
    bool isCancelRequested() const noexcept { return progress.shouldStop(); }

protected:
    RenderJob (const ExportSnapshot& snapshot, const juce::File& target);

    // Renders and writes, unless the job was cancelled first; runs on the worker thread. atEachStep
    // is called there as the job begins and at every step of its render, not once it has finished.
    void runSteps (const std::function<void()>& atEachStep);

private:
    // True once everything is written. May throw std::bad_alloc.
    virtual bool renderAndWrite (ExportProgress& steps) = 0;

    const ExportSnapshot snapshot;
    const juce::File target;
    std::atomic<State> state { State::queued };
    ExportProgress progress;

    JUCE_DECLARE_NON_COPYABLE (RenderJob)
};

// A thread that runs jobs one after another, in the order they came. Destroying it cancels every job
// that has not finished and waits for the thread, so no render outlives its owner.
template <typename Job>
class RenderWorker final : private juce::Thread
{
public:
    RenderWorker (const juce::String& name, juce::Thread::Priority threadPriority)
        : juce::Thread (name), priority (threadPriority)
    {
    }

    ~RenderWorker() override { stop(); }

    // Queues a job made from the arguments of Job's constructor, the snapshot first.
    template <typename... Rest>
    std::shared_ptr<Job> submit (const ExportSnapshot& snapshot, Rest&&... rest)
    {
        auto job = std::make_shared<Job> (snapshot, std::forward<Rest> (rest)...);

        {
            const std::lock_guard<std::mutex> hold (queueLock);
            queue.push_back (job);
        }

        // Started on first use: an editor that never exports costs no thread.
        if (! isThreadRunning())
            startThread (priority);

        wakeUp.signal();
        return job;
    }

    // Cancels every job, then waits until the thread has let go of the one it was running.
    void stop()
    {
        signalThreadShouldExit();

        {
            const std::lock_guard<std::mutex> hold (queueLock);
            for (const auto& job : queue)
                job->cancel();
        }

        wakeUp.signal();
        waitForThreadToExit (-1);
    }

    // Runs on the worker's thread as each job begins and at every step of its render; set before the
    // first submit. A test holds a job here to act while it is surely still running.
    std::function<void (const Job&)> atEachStep;

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (auto job = next())
            {
                // The job stays queued while it runs, so that stop() can cancel it.
                job->run (atEachStep);
                continue;
            }

            wakeUp.wait (-1);
        }
    }

    std::shared_ptr<Job> next()
    {
        const std::lock_guard<std::mutex> hold (queueLock);

        while (! queue.empty() && queue.front()->isFinished())
            queue.pop_front();

        return queue.empty() ? nullptr : queue.front();
    }

    const juce::Thread::Priority priority;
    std::mutex queueLock;
    std::deque<std::shared_ptr<Job>> queue;
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_NON_COPYABLE (RenderWorker)
};

} // namespace velmora
