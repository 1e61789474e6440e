/*
 * Moves each job between three lists: ready while it waits for a drag, handedOut once claimed,
 * leftovers once discarded. Regular calls to update drive this: it tidies up finished jobs,
 * notices a changed snapshot and starts missing renders after the settle time. A claim takes a job
 * from ready or starts an urgent one, and giveBack undoes the claim. The lists have no lock, so
 * the calls that use them belong on one thread.
 */
#include "export/RenderedAhead.h"

#include <algorithm>

namespace velmora
{

namespace
{
    // The new folder made for the job, with what it writes inside.
    void removeFolderOf (const RenderJob& job) { job.getTarget().getParentDirectory().deleteRecursively(); }
} // namespace

template <typename Job>
RenderedAhead<Job>::RenderedAhead (const juce::String& name, int kinds, FolderMaker folderMaker, Submit submitJob)
    : makeFolder (std::move (folderMaker)),
      submit (std::move (submitJob)),
      background (name, juce::Thread::Priority::background),
      urgent (name + " now", juce::Thread::Priority::normal),
      ready ((size_t) kinds)
{
}

template <typename Job>
RenderedAhead<Job>::~RenderedAhead()
{
    // Both workers must stop before any folder is deleted, or a job could still be writing into
    // it.
    background.stop();
    urgent.stop();

    for (const auto& job : ready)
        if (job != nullptr)
            removeFolderOf (*job);

    for (const auto& job : leftovers)
        removeFolderOf (*job);

    // A drag whose job never finished left an empty folder: nothing of it reached a host.
    for (const auto& job : handedOut)
        if (! job->isSaved())
            removeFolderOf (*job);
}

template <typename Job>
void RenderedAhead<Job>::setAtEachStep (const std::function<void (const Job&)>& step)
{
    background.atEachStep = step;
    urgent.atEachStep = step;
}

template <typename Job>
void RenderedAhead<Job>::update (const ExportSnapshot& snapshot, double nowMs)
{
    removeFinishedLeftovers();

    if (! hasCurrent || snapshot != current)
    {
        current = snapshot;
        hasCurrent = true;
        stillSinceMs = nowMs;

        for (auto& job : ready)
            discard (job);

        return;
    }

    // After a change seen at 1000 ms, a call at 1499 returns here and one at 1500 starts the
    // renders.
    if (nowMs - stillSinceMs < settleMs)
        return;

    // Only empty slots are filled. A failed job keeps its slot, so it is not retried on every
    // call, while a slot left empty because no folder could be made is tried again next time.
    for (size_t kind = 0; kind < ready.size(); ++kind)
        if (auto& job = ready[kind]; job == nullptr)
            job = start (background, current, (int) kind);
}

template <typename Job>
std::shared_ptr<Job> RenderedAhead<Job>::claim (const ExportSnapshot& snapshot, int kind)
{
    auto& prepared = ready[(size_t) kind];
    std::shared_ptr<Job> job;

    // One still rendering at background priority would make the user wait on whatever else the
    // machine does, so the drag renders its own afresh at normal priority instead.
    if (prepared != nullptr && prepared->isSaved() && hasCurrent && snapshot == current)
    {
        job = std::move (prepared);
        prepared = nullptr;
    }
    else
    {
        // Empties the slot, so a later update can render this kind ahead again.
        discard (prepared);
        job = start (urgent, snapshot, kind);
    }

    if (job != nullptr)
        handedOut.push_back (job);

    return job;
}

template <typename Job>
bool RenderedAhead<Job>::isRendering() const
{
    return std::any_of (ready.begin(), ready.end(),
                        [] (const std::shared_ptr<Job>& job) { return job != nullptr && ! job->isFinished(); });
}

template <typename Job>
void RenderedAhead<Job>::giveBack (std::shared_ptr<Job> job, int kind)
{
    if (job == nullptr)
        return;

    // An update may already have dropped a saved job from this list; then nothing is erased and
    // the job is still taken back.
    handedOut.erase (std::remove (handedOut.begin(), handedOut.end(), job), handedOut.end());

    auto& prepared = ready[(size_t) kind];

    if (prepared == nullptr && job->isSaved() && hasCurrent && job->getSnapshot() == current)
        prepared = std::move (job);
    else
        discard (job);
}

template <typename Job>
std::shared_ptr<Job> RenderedAhead<Job>::start (RenderWorker<Job>& worker, const ExportSnapshot& snapshot, int kind)
{
    const auto folder = makeFolder();
    if (folder == juce::File())
        return nullptr;

    return submit (worker, snapshot, kind, folder);
}

template <typename Job>
void RenderedAhead<Job>::discard (std::shared_ptr<Job>& job)
{
    if (job == nullptr)
        return;

    // Cancelling does not change the state of a job that has already finished. The folder stays
    // until removeFinishedLeftovers finds the job finished, since the worker may still be writing
    // there.
    job->cancel();
    leftovers.push_back (std::move (job));
    job = nullptr;
}

template <typename Job>
void RenderedAhead<Job>::removeFinishedLeftovers()
{
    const auto finished = [] (const std::shared_ptr<Job>& job) { return job->isFinished(); };

    for (const auto& job : leftovers)
        if (job->isFinished())
            removeFolderOf (*job);

    // A saved job's output is the host's now; one that failed or was cancelled left an empty folder.
    for (const auto& job : handedOut)
        if (job->isFinished() && ! job->isSaved())
            removeFolderOf (*job);

    // Erased only after the loops above, which need the jobs to find their folders.
    leftovers.erase (std::remove_if (leftovers.begin(), leftovers.end(), finished), leftovers.end());
    handedOut.erase (std::remove_if (handedOut.begin(), handedOut.end(), finished), handedOut.end());
}

// The header declares these instances extern, so a new job type needs a line both there and here.
template class RenderedAhead<ExportJob>;
template class RenderedAhead<StemJob>;

} // namespace velmora
