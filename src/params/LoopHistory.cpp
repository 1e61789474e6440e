/*
 * Moves loops between two stacks whose newest entries sit at the back. Going back and going
 * forward are the same step with the stacks swapped.
 */
#include "params/LoopHistory.h"

namespace velmora
{

void LoopHistory::replaced (const Entry& before)
{
    behind.push_back (before);
    if (behind.size() > capacity)
        behind.pop_front();
    ahead.clear();
}

std::optional<LoopHistory::Entry> LoopHistory::back (const Entry& current) { return step (behind, ahead, current); }

std::optional<LoopHistory::Entry> LoopHistory::forward (const Entry& current) { return step (ahead, behind, current); }

std::optional<LoopHistory::Entry> LoopHistory::step (std::deque<Entry>& from, std::deque<Entry>& to,
                                                     const Entry& current)
{
    if (from.empty())
        return std::nullopt;

    auto reached = from.back();
    from.pop_back();
    // One entry leaves and one arrives, so the total stays the same and only replaced has to
    // enforce the capacity.
    to.push_back (current);
    return reached;
}

} // namespace velmora
