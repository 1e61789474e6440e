#pragma once

#include "params/ParameterValues.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora
{

// A factory loop chosen on the audio thread, by a Program Change among the notes: the loop is heard
// from its sample on, while the message thread sets the parameters to it the way the window's
// stepper does, so that the history keeps the loop it replaced and the host hears of it.
class ProgramRequest final : private juce::AsyncUpdater
{
public:
    // `choose` sets the parameters to a factory loop; it is called on the message thread.
    explicit ProgramRequest (std::function<void (int)> choose) : chooseLoop (std::move (choose)) {}
    ~ProgramRequest() override { cancelPendingUpdate(); }

    // Audio thread: `values` are the loop's, chosen as factory loop `loop`.
    void ask (int loop, const ParameterValues& values);

    // Audio thread: the chosen loop until the parameters hold it, else the parameters' values.
    ParameterValues valuesFor (const ParameterValues& parameters);

private:
    void handleAsyncUpdate() override;

    const std::function<void (int)> chooseLoop;
    std::atomic<int> askedLoop { 0 };
    std::atomic<uint32_t> numAsked { 0 };
    std::atomic<uint32_t> numDone { 0 };
    std::optional<ParameterValues> chosen; // audio thread
};

} // namespace velmora
