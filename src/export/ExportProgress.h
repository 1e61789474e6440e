#pragma once

#include <atomic>
#include <functional>

namespace velmora
{

// Shared between a render on a worker thread and whoever waits for it: the waiting side may ask it
// to stop, the rendering side tells how far it got.
class ExportProgress final
{
public:
    void cancel() noexcept { cancelled.store (true); }
    bool shouldStop() const noexcept { return cancelled.load (std::memory_order_relaxed); }

    void reach (float done)
    {
        fraction.store (done, std::memory_order_relaxed);
        if (atEachStep)
            atEachStep();
    }
    float reached() const noexcept { return fraction.load(); } // 0 to 1

    // Called on the rendering side at every step it reports; set before the render starts.
    std::function<void()> atEachStep;

private:
    std::atomic<bool> cancelled { false };
    std::atomic<float> fraction { 0.0f };
};

} // namespace velmora
