/*
 * Takes a job from queued to running and then to saved, failed or cancelled, with an atomic
 * exchange deciding whether a cancel or the worker gets a queued job first.
 */
#include "export/RenderJob.h"

#include <new>

namespace velmora
{

RenderJob::RenderJob (const ExportSnapshot& s, const juce::File& t) : snapshot (s), target (t) {}

bool RenderJob::isFinished() const noexcept
{
    const auto now = getState();
    return now == State::saved || now == State::failed || now == State::cancelled;
}

void RenderJob::cancel() noexcept
{
    progress.cancel();

    // A queued job is finished at once; a running one keeps its state until renderAndWrite has
    // returned.
    auto expected = State::queued;
    state.compare_exchange_strong (expected, State::cancelled);
}

void RenderJob::runSteps (const std::function<void()>& atEachStep)
{
    auto expected = State::queued;
    if (! state.compare_exchange_strong (expected, State::running))
        return;

    if (atEachStep)
    {
        progress.atEachStep = atEachStep;
        atEachStep();
    }

    auto saved = false;

    // A render too long for the memory left must not take the host down with it.
    try
    {
        saved = renderAndWrite (progress);
    }
    catch (const std::bad_alloc&)
    {
        saved = false;
    }

    // Cleared first, so that the final reach does not call back.
    progress.atEachStep = nullptr;
    if (saved)
        progress.reach (1.0f);

    // Saved wins over a cancel that came too late to stop the writing.
    state = saved ? State::saved : (progress.shouldStop() ? State::cancelled : State::failed);
}

} // namespace velmora
