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

std::optional<LoopHistory::Entry> LoopHistory::back (const Entry& current)
{
    if (behind.empty())
        return std::nullopt;

    auto previous = behind.back();
    behind.pop_back();
    ahead.push_back (current);
    return previous;
}

std::optional<LoopHistory::Entry> LoopHistory::forward (const Entry& current)
{
    if (ahead.empty())
        return std::nullopt;

    auto next = ahead.back();
    ahead.pop_back();
    behind.push_back (current);
    return next;
}

} // namespace velmora
