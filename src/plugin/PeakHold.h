#pragma once

#include <algorithm>
#include <atomic>

namespace velmora
{

// The loudest sample since the meter last looked. The audio thread raises it after every block and
// the editor takes it, leaving 0; both sides are lock-free and neither allocates. Every block's peak
// reaches the first take that follows it, whichever threads publish.
class PeakHold final
{
public:
    void publish (float blockPeak) noexcept
    {
        // Always a read-modify-write, even when the held value is already higher: only a successful
        // exchange is sure to have read the latest value, so no take, and no other block, can come
        // between the comparison and the write.
        auto held = value.load();
        while (! value.compare_exchange_weak (held, std::max (held, blockPeak)))
        {
        }
    }

    float take() noexcept { return value.exchange (0.0f); }

private:
    std::atomic<float> value { 0.0f };
};

} // namespace velmora
