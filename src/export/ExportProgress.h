#pragma once

#include <atomic>

namespace velmora
{

// Shared between a render on a worker thread and whoever waits for it: the waiting side may ask it
// to stop, the rendering side tells how far it got.
class ExportProgress final
{
public:
    void cancel() noexcept { cancelled.store (true); }
    bool shouldStop() const noexcept { return cancelled.load (std::memory_order_relaxed); }

    void reach (float done) noexcept { fraction.store (done, std::memory_order_relaxed); }
    float reached() const noexcept { return fraction.load(); } // 0 to 1

private:
    std::atomic<bool> cancelled { false };
    std::atomic<float> fraction { 0.0f };
};

} // namespace velmora
