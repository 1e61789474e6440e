#pragma once

#include "export/ExportJob.h"
#include "export/RenderJob.h"
#include "export/Stems.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{

// Keeps renders of the current export ready to be dragged out of the window, so that a drag can
// start at once: one job of each kind, each kind a file or a folder of its own. Once the snapshot has
// stayed the same for a moment, they are rendered at background priority (on Linux only when a core
// is otherwise idle); a change cancels them and starts the wait again.
//
// Every job renders into a new folder of its own and writes there exactly once. A job handed out for
// a drag belongs to the host from then on: nothing here writes to what it wrote or deletes it again,
// so a host that keeps referring to what was dropped keeps playing it. Jobs never handed out are
// deleted with their folders.
template <typename Job>
class RenderedAhead final
{
public:
    // Returns a new, empty folder for one job, or an empty File when none can be made.
    using FolderMaker = std::function<juce::File()>;

    // Submits to the worker the job of one kind for the snapshot, writing inside the new folder.
    using Submit = std::function<std::shared_ptr<Job> (RenderWorker<Job>&, const ExportSnapshot&, int kind,
                                                       const juce::File& folder)>;

    static constexpr double settleMs = 500.0;

    // Kinds are numbered from 0, and rendered ahead in that order.
    RenderedAhead (const juce::String& name, int kinds, FolderMaker makeFolder, Submit submit);
    ~RenderedAhead();

    // Called regularly on the message thread with the current snapshot and a clock in milliseconds.
    void update (const ExportSnapshot& snapshot, double nowMs);

    // The job a drag of this export hands out: the one rendered ahead when it is done and matches the
    // snapshot, else a new job started at once at normal priority. Null when no folder could be made
    // for it.
    std::shared_ptr<Job> claim (const ExportSnapshot& snapshot, int kind);

    // True while anything is being rendered ahead.
    bool isRendering() const;

    // Runs on the rendering threads as each job begins and at every step of its render (see
    // RenderWorker::atEachStep); set before the first update.
    void setAtEachStep (const std::function<void (const Job&)>& step);

    // Takes back a claimed job of that kind whose drag never began (the mouse was released before it
    // was ready): it serves the next drag of the same export, or goes like any job not handed out.
    void giveBack (std::shared_ptr<Job> job, int kind);

private:
    std::shared_ptr<Job> start (RenderWorker<Job>& worker, const ExportSnapshot& snapshot, int kind);
    void discard (std::shared_ptr<Job>& job);
    void removeFinishedLeftovers();

    FolderMaker makeFolder;
    Submit submit;
    RenderWorker<Job> background;
    RenderWorker<Job> urgent;

    ExportSnapshot current;
    bool hasCurrent = false;
    double stillSinceMs = 0.0;

    std::vector<std::shared_ptr<Job>> ready; // of each kind, rendered for `current` and not handed out
    std::vector<std::shared_ptr<Job>> leftovers; // not handed out; folders go once they finish
    std::vector<std::shared_ptr<Job>> handedOut; // kept only to tidy up if cancelled

    JUCE_DECLARE_NON_COPYABLE (RenderedAhead)
};

extern template class RenderedAhead<ExportJob>;
extern template class RenderedAhead<StemJob>;

} // namespace velmora
