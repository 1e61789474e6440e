#pragma once

#include "export/Stems.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{

// Keeps the stems of the whole loop ready to be dragged out of the window, as DragFiles keeps its WAV
// and MIDI file: once the loop has stayed the same for a moment (DragFiles::settleMs), its stem folder
// is rendered at background priority; a change cancels it and starts the wait again.
//
// The stems of every drag live in a stem folder of their own, inside a new folder, and are written
// exactly once. Stems handed out for a drag belong to the host from then on: nothing here writes to
// them or deletes them again. Stems never handed out are deleted with their folders.
class DragStems final
{
public:
    // Returns a new, empty folder for one drag's stem folder, or an empty File when none can be made.
    using FolderMaker = std::function<juce::File()>;

    explicit DragStems (FolderMaker makeFolder);
    ~DragStems();

    // Called regularly on the message thread with the whole loop's snapshot and a clock in milliseconds.
    void update (const ExportSnapshot& loop, double nowMs);

    // The job whose stems a drag of this loop hands out: the stems rendered ahead when they are done
    // and match the snapshot, else a new job started at once at normal priority. Null when no folder
    // could be made for it.
    std::shared_ptr<StemJob> claim (const ExportSnapshot& loop);

    // True while stems are being rendered ahead.
    bool isRendering() const;

    // Runs on the rendering threads as each job begins and at every step of its render (see
    // StemWorker::atEachStep); set before the first update.
    void setAtEachStep (const std::function<void (const StemJob&)>& step);

    // Takes back a claimed job whose drag never began (the mouse was released before the stems were
    // ready): it serves the next drag of the same loop, or goes like any stems not handed out.
    void giveBack (std::shared_ptr<StemJob> job);

private:
    std::shared_ptr<StemJob> start (StemWorker& worker, const ExportSnapshot& loop);
    void discard (std::shared_ptr<StemJob>& job);
    void removeFinishedLeftovers();

    FolderMaker makeFolder;
    StemWorker background { "Velmora drag stems", juce::Thread::Priority::background };
    StemWorker urgent { "Velmora drag stems now", juce::Thread::Priority::normal };

    ExportSnapshot current;
    bool hasCurrent = false;
    double stillSinceMs = 0.0;

    std::shared_ptr<StemJob> ready; // rendered for `current` and not handed out
    std::vector<std::shared_ptr<StemJob>> leftovers; // not handed out; folders go once they finish
    std::vector<std::shared_ptr<StemJob>> handedOut; // kept only to tidy up if cancelled

    JUCE_DECLARE_NON_COPYABLE (DragStems)
};

} // namespace velmora
