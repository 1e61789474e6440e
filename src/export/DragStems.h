#pragma once

#include "export/RenderedAhead.h"
#include "export/Stems.h"

#include <functional>
#include <memory>

namespace velmora
{

// Keeps the stems of the whole loop ready to be dragged out of the window, as RenderedAhead keeps its
// renders: the stem folder of every drag inside a new folder of its own.
class DragStems final
{
public:
    // Returns a new, empty folder for one drag's stem folder, or an empty File when none can be made.
    using FolderMaker = std::function<juce::File()>;

    explicit DragStems (FolderMaker makeFolder);

    // Called regularly on the message thread with the whole loop's snapshot and a clock in milliseconds.
    void update (const ExportSnapshot& loop, double nowMs) { stems.update (loop, nowMs); }

    // The job whose stems a drag of this loop hands out: the stems rendered ahead when they are done
    // and match the snapshot, else a new job started at once at normal priority. Null when no folder
    // could be made for it.
    std::shared_ptr<StemJob> claim (const ExportSnapshot& loop) { return stems.claim (loop, 0); }

    // True while stems are being rendered ahead.
    bool isRendering() const { return stems.isRendering(); }

    // Runs on the rendering threads as each job begins and at every step of its render (see
    // StemWorker::atEachStep); set before the first update.
    void setAtEachStep (const std::function<void (const StemJob&)>& step) { stems.setAtEachStep (step); }

    // Takes back a claimed job whose drag never began (the mouse was released before the stems were
    // ready): it serves the next drag of the same loop, or goes like any stems not handed out.
    void giveBack (std::shared_ptr<StemJob> job) { stems.giveBack (std::move (job), 0); }

private:
    RenderedAhead<StemJob> stems;
};

} // namespace velmora
