#include "plugin/PeakHold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace
{
using velmora::PeakHold;

// One published block peak and where it must show up: takes that had finished before it was
// published cannot hold it, and the first take begun after it was published must hold it unless
// an earlier one did, so it belongs to one of the takes doneBefore .. startedAfter.
struct Published
{
    float peak;
    size_t doneBefore, startedAfter;
};

// Distinct peaks from `from` towards `to`, `to` excluded; shuffled, they come in no order.
std::vector<float> peaks (float from, float to, bool shuffled)
{
    constexpr size_t blocks = 200000;
    std::vector<float> result (blocks);

    for (size_t b = 0; b < blocks; ++b)
        result[b] = from + (to - from) * static_cast<float> (b) / static_cast<float> (blocks);

    if (shuffled)
        std::shuffle (result.begin(), result.end(), std::mt19937 (7));

    return result;
}

// Threads publish block peaks as fast as they can while the editor takes them (it yields only when
// there was nothing to take), and afterwards every block's peak must have reached a take in its window.
TEST (PeakHold, NoBlockPeakIsLostWhileTheEditorTakesThem)
{
    const struct
    {
        const char* what;
        std::vector<std::vector<float>> publishers;
    } cases[] = {
        { "the audio thread alone", { peaks (0.001f, 1.0f, true) } },
        // Each quiet block raises the held peak, so its write lands on whatever a loud block wrote
        // since it compared; the loud blocks fall, so a lost one is the loudest of its window.
        { "a quiet thread against a loud one", { peaks (0.001f, 0.5f, false), peaks (1.0f, 0.5f, false) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto publishers = c.publishers.size();

        PeakHold hold;
        std::atomic<size_t> takesStarted { 0 }, takesDone { 0 };
        std::atomic<size_t> stillPublishing { publishers };
        std::atomic<size_t> waiting { publishers };
        std::vector<std::vector<Published>> logs (publishers);
        std::vector<std::thread> threads;

        for (size_t p = 0; p < publishers; ++p)
        {
            threads.emplace_back (
                [&, p]
                {
                    auto& log = logs[p];
                    log.reserve (c.publishers[p].size());

                    // Publishers start together, so that they overlap as much as the machine lets them.
                    --waiting;
                    while (waiting.load() > 0)
                    {
                    }

                    for (const auto peak : c.publishers[p])
                    {
                        const auto doneBefore = takesDone.load();
                        hold.publish (peak);
                        log.push_back ({ peak, doneBefore, takesStarted.load() });
                    }

                    --stillPublishing;
                });
        }

        std::vector<float> takes;
        const auto take = [&]
        {
            ++takesStarted;
            takes.push_back (hold.take());
            takesDone = takes.size();
            return takes.back();
        };

        while (stillPublishing.load() > 0)
            if (take() == 0.0f)
                std::this_thread::yield();

        for (auto& thread : threads)
            thread.join();

        take(); // the next tick after the last block

        size_t published = 0, lost = 0;
        for (const auto& log : logs)
        {
            for (const auto& block : log)
            {
                const auto window =
                    std::max_element (takes.begin() + static_cast<std::ptrdiff_t> (block.doneBefore),
                                      takes.begin() + static_cast<std::ptrdiff_t> (block.startedAfter + 1));
                ++published;
                if (*window < block.peak)
                    ++lost;
            }
        }

        EXPECT_EQ (lost, 0u) << "of " << published << " block peaks, over " << takes.size() << " takes";
    }
}

} // namespace
