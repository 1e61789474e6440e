#include "export/DragFiles.h"

#include <algorithm>

namespace velmora
{

namespace
{
    void removeFolderOf (const ExportJob& job) { job.getFile().getParentDirectory().deleteRecursively(); }
} // namespace

DragFiles::DragFiles (FolderMaker folderMaker) : makeFolder (std::move (folderMaker)) {}

DragFiles::~DragFiles()
{
    background.stop();
    urgent.stop();

    for (auto& job : ready)
        if (job != nullptr)
            removeFolderOf (*job);

    for (const auto& job : leftovers)
        removeFolderOf (*job);

    // A drag whose file was never finished left an empty folder: nothing of it reached a host.
    for (const auto& job : handedOut)
        if (! job->isSaved())
            removeFolderOf (*job);
}

void DragFiles::setAtEachStep (const std::function<void (const ExportJob&)>& step)
{
    background.atEachStep = step;
    urgent.atEachStep = step;
}

void DragFiles::update (const ExportSnapshot& snapshot, double nowMs)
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

    if (nowMs - stillSinceMs < settleMs)
        return;

    // MIDI first: it takes a moment, the WAV can take seconds.
    for (const auto format : { ExportFormat::midi, ExportFormat::wav })
        if (auto& job = ready[slot (format)]; job == nullptr)
            job = start (background, current, format);
}

std::shared_ptr<ExportJob> DragFiles::claim (const ExportSnapshot& snapshot, ExportFormat format)
{
    auto& prepared = ready[slot (format)];
    std::shared_ptr<ExportJob> job;

    // One still rendering at background priority would make the user wait on whatever else the
    // machine does, so the drag renders its file afresh at normal priority instead.
    if (prepared != nullptr && prepared->isSaved() && hasCurrent && snapshot == current)
    {
        job = std::move (prepared);
        prepared = nullptr;
    }
    else
    {
        discard (prepared);
        job = start (urgent, snapshot, format);
    }

    if (job != nullptr)
        handedOut.push_back (job);

    return job;
}

bool DragFiles::isRendering() const
{
    return std::any_of (std::begin (ready), std::end (ready),
                        [] (const std::shared_ptr<ExportJob>& job) { return job != nullptr && ! job->isFinished(); });
}

void DragFiles::giveBack (std::shared_ptr<ExportJob> job)
{
    if (job == nullptr)
        return;

    handedOut.erase (std::remove (handedOut.begin(), handedOut.end(), job), handedOut.end());

    auto& prepared = ready[slot (job->getFormat())];

    if (prepared == nullptr && job->isSaved() && hasCurrent && job->getSnapshot() == current)
        prepared = std::move (job);
    else
        discard (job);
}

std::shared_ptr<ExportJob> DragFiles::start (ExportWorker& worker, const ExportSnapshot& snapshot, ExportFormat format)
{
    const auto folder = makeFolder();
    if (folder == juce::File())
        return nullptr;

    return worker.submit (snapshot, format, folder.getChildFile (exportFileName (snapshot, format)));
}

void DragFiles::discard (std::shared_ptr<ExportJob>& job)
{
    if (job == nullptr)
        return;

    job->cancel();
    leftovers.push_back (std::move (job));
    job = nullptr;
}

void DragFiles::removeFinishedLeftovers()
{
    const auto finished = [] (const std::shared_ptr<ExportJob>& job) { return job->isFinished(); };

    for (const auto& job : leftovers)
        if (job->isFinished())
            removeFolderOf (*job);

    // A saved drag file is the host's now; one that failed or was cancelled left an empty folder.
    for (const auto& job : handedOut)
        if (job->isFinished() && ! job->isSaved())
            removeFolderOf (*job);

    leftovers.erase (std::remove_if (leftovers.begin(), leftovers.end(), finished), leftovers.end());
    handedOut.erase (std::remove_if (handedOut.begin(), handedOut.end(), finished), handedOut.end());
}

} // namespace velmora
