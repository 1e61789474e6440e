#pragma once

#include "DispatchUntil.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

// Waiting for what the message thread delivers: tests wait for the event itself, never for a time,
// since a loaded machine may leave a test's process unscheduled for longer than any fixed wait.
namespace velmora::testing
{

// Delivers every message posted before the call (clicks, async updates, modal callbacks): the queue
// is first in, first out, so once a marker posted now has run, so have they. Messages those post in
// turn, timer ticks and the display's events may come later; wait for what they do with
// dispatchUntil.
inline void deliverPendingMessages()
{
    // Shared with the marker, which outlives this call if the queue never gets to it.
    const auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    if (! dispatchUntil ([&delivered] { return *delivered; }))
        ADD_FAILURE() << "the message queue never delivered what was posted to it";
}

} // namespace velmora::testing
