#pragma once

#include "params/ParameterValues.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace velmora
{

// The loops that RANDOM or a factory loop replaced, so that a loop the user lost is one step back.
// Stepping back keeps the loop it left as the step forward; a new replacement drops those steps.
class LoopHistory final
{
public:
    struct Entry
    {
        ParameterValues values;
        int factoryLoop = 0; // the factory loop it came from
    };

    static constexpr size_t capacity = 32; // the oldest is forgotten beyond this

    // `before` is the loop that was just replaced.
    void replaced (const Entry& before);

    // The loop to go back to from `current`, which becomes the step forward; nothing at the oldest.
    std::optional<Entry> back (const Entry& current);

    // The loop to go forward to from `current`, which becomes the step back; nothing at the newest.
    std::optional<Entry> forward (const Entry& current);

    bool canGoBack() const noexcept { return ! behind.empty(); }
    bool canGoForward() const noexcept { return ! ahead.empty(); }

private:
    // Takes the newest entry of `from`, leaving `current` as the newest of `to`.
    static std::optional<Entry> step (std::deque<Entry>& from, std::deque<Entry>& to, const Entry& current);

    std::deque<Entry> behind; // oldest first
    std::deque<Entry> ahead; // the next step forward last
};

} // namespace velmora
