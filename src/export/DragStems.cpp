#include "export/DragStems.h"

#include "export/DragFiles.h"

#include <algorithm>

namespace velmora
{

namespace
{
    // The new folder made for the drag, with the stem folder inside it.
    void removeFolderOf (const StemJob& job) { job.getFolder().getParentDirectory().deleteRecursively(); }
} // namespace

DragStems::DragStems (FolderMaker folderMaker) : makeFolder (std::move (folderMaker)) {}

DragStems::~DragStems()
{
    background.stop();
    urgent.stop();

    if (ready != nullptr)
        removeFolderOf (*ready);

    for (const auto& job : leftovers)
        removeFolderOf (*job);

    // A drag whose stems were never finished left an empty folder: nothing of it reached a host.
    for (const auto& job : handedOut)
        if (! job->isSaved())
            removeFolderOf (*job);
}

void DragStems::setAtEachStep (const std::function<void (const StemJob&)>& step)
{
    background.atEachStep = step;
    urgent.atEachStep = step;
}

void DragStems::update (const ExportSnapshot& loop, double nowMs)
{
    removeFinishedLeftovers();

    if (! hasCurrent || loop != current)
    {
        current = loop;
        hasCurrent = true;
        stillSinceMs = nowMs;
        discard (ready);
        return;
    }

    if (ready == nullptr && nowMs - stillSinceMs >= DragFiles::settleMs)
        ready = start (background, current);
}

std::shared_ptr<StemJob> DragStems::claim (const ExportSnapshot& loop)
{
    std::shared_ptr<StemJob> job;

    // Stems still rendering at background priority would make the user wait on whatever else the
    // machine does, so the drag renders its own afresh at normal priority instead.
    if (ready != nullptr && ready->isSaved() && hasCurrent && loop == current)
    {
        job = std::move (ready);
        ready = nullptr;
    }
    else
    {
        discard (ready);
        job = start (urgent, loop);
    }

    if (job != nullptr)
        handedOut.push_back (job);

    return job;
}

bool DragStems::isRendering() const { return ready != nullptr && ! ready->isFinished(); }

void DragStems::giveBack (std::shared_ptr<StemJob> job)
{
    if (job == nullptr)
        return;

    handedOut.erase (std::remove (handedOut.begin(), handedOut.end(), job), handedOut.end());

    if (ready == nullptr && job->isSaved() && hasCurrent && job->getSnapshot() == current)
        ready = std::move (job);
    else
        discard (job);
}

std::shared_ptr<StemJob> DragStems::start (StemWorker& worker, const ExportSnapshot& loop)
{
    const auto folder = makeFolder();
    if (folder == juce::File())
        return nullptr;

    return worker.submit (loop, folder.getChildFile (stemFolderName (loop)), false);
}

void DragStems::discard (std::shared_ptr<StemJob>& job)
{
    if (job == nullptr)
        return;

    job->cancel();
    leftovers.push_back (std::move (job));
    job = nullptr;
}

void DragStems::removeFinishedLeftovers()
{
    const auto finished = [] (const std::shared_ptr<StemJob>& job) { return job->isFinished(); };

    for (const auto& job : leftovers)
        if (job->isFinished())
            removeFolderOf (*job);

    // Saved stems are the host's now; a job that failed or was cancelled left an empty folder.
    for (const auto& job : handedOut)
        if (job->isFinished() && ! job->isSaved())
            removeFolderOf (*job);

    leftovers.erase (std::remove_if (leftovers.begin(), leftovers.end(), finished), leftovers.end());
    handedOut.erase (std::remove_if (handedOut.begin(), handedOut.end(), finished), handedOut.end());
}

} // namespace velmora
