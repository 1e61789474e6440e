#include "export/ExportJob.h"

#include <new>

namespace velmora
{

ExportJob::ExportJob (const ExportSnapshot& s, ExportFormat f, const juce::File& target)
    : snapshot (s), format (f), file (target)
{
}

bool ExportJob::isFinished() const noexcept
{
    const auto now = getState();
    return now == State::saved || now == State::failed || now == State::cancelled;
}

void ExportJob::cancel() noexcept
{
    progress.cancel();

    auto expected = State::queued;
    state.compare_exchange_strong (expected, State::cancelled);
}

void ExportJob::run (const std::function<void (const ExportJob&)>& atEachStep)
{
    auto expected = State::queued;
    if (! state.compare_exchange_strong (expected, State::running))
        return;

    if (atEachStep)
    {
        progress.atEachStep = [this, step = atEachStep] { step (*this); };
        atEachStep (*this);
    }

    auto saved = false;

    // A render too long for the memory left must not take the host down with it.
    try
    {
        saved = writeExportFile (file, renderExport (snapshot, format, &progress), &progress);
    }
    catch (const std::bad_alloc&)
    {
        saved = false;
    }

    progress.atEachStep = nullptr;
    if (saved)
        progress.reach (1.0f);

    state = saved ? State::saved : (progress.shouldStop() ? State::cancelled : State::failed);
}

//==============================================================================
ExportWorker::ExportWorker (const juce::String& name, juce::Thread::Priority threadPriority)
    : juce::Thread (name), priority (threadPriority)
{
}

ExportWorker::~ExportWorker() { stop(); }

std::shared_ptr<ExportJob> ExportWorker::submit (const ExportSnapshot& snapshot, ExportFormat format,
                                                 const juce::File& file)
{
    auto job = std::make_shared<ExportJob> (snapshot, format, file);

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

void ExportWorker::stop()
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

std::shared_ptr<ExportJob> ExportWorker::next()
{
    const std::lock_guard<std::mutex> hold (queueLock);

    while (! queue.empty() && queue.front()->isFinished())
        queue.pop_front();

    return queue.empty() ? nullptr : queue.front();
}

void ExportWorker::run()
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

} // namespace velmora
