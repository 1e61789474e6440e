#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace velmora::testing
{

// Dispatches messages (posted callbacks, timer ticks, the display's events) until `condition` holds,
// and tells whether it did. Giving up only keeps a broken test from hanging: the bound is far above
// anything a loaded machine takes.
[[nodiscard]] inline bool dispatchUntil (const std::function<bool()>& condition, int giveUpAfterMs = 60000)
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + giveUpAfterMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

} // namespace velmora::testing
