#pragma once

#include "export/RenderJob.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velmora::test
{

// Holds every render at its first step past the start until its job is asked to stop, so that a
// test can act while a render is surely still running, wherever the machine's speed would have
// taken it. `held` turns true once a render is held. Set on a worker (RenderWorker::atEachStep)
// before its first job.
inline std::function<void (const RenderJob&)> holdingMidway (std::shared_ptr<std::atomic<bool>> held)
{
    return [held] (const RenderJob& job)
    {
        if (job.getProgress() <= 0.0f)
            return;

        *held = true;
        while (! job.isCancelRequested())
            std::this_thread::yield();
    };
}

template <typename Job>
std::shared_ptr<std::atomic<bool>> holdRendersMidway (RenderWorker<Job>& worker)
{
    auto held = std::make_shared<std::atomic<bool>> (false);
    worker.atEachStep = holdingMidway (held);
    return held;
}

} // namespace velmora::test
