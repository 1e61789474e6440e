#pragma once

#include "export/ExportJob.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velmora::test
{

// Holds every render at its first step past the start until its job is asked to stop, so that a
// test can act while a render is surely still running, wherever the machine's speed would have
// taken it. `held` turns true once a render is held. Set on a worker (ExportWorker::atEachStep)
// before its first job.
inline std::function<void (const ExportJob&)> holdingMidway (std::shared_ptr<std::atomic<bool>> held)
{
    return [held] (const ExportJob& job)
    {
        if (job.getProgress() <= 0.0f)
            return;

        *held = true;
        while (! job.isCancelRequested())
            std::this_thread::yield();
    };
}

inline std::shared_ptr<std::atomic<bool>> holdRendersMidway (ExportWorker& worker)
{
    auto held = std::make_shared<std::atomic<bool>> (false);
    worker.atEachStep = holdingMidway (held);
    return held;
}

} // namespace velmora::test
