#pragma once

#include "export/ExportJob.h"
#include "export/RenderedAhead.h"

#include <functional>
#include <memory>

namespace velmora
{

// Keeps the WAV and MIDI file of the current export ready to be dragged out of the window, each in
// a folder of its own, as RenderedAhead keeps its renders.
class DragFiles final
{
public:
    // Returns a new, empty folder for one file, or an empty File when none can be made.
    using FolderMaker = std::function<juce::File()>;

    static constexpr double settleMs = RenderedAhead<ExportJob>::settleMs;

    explicit DragFiles (FolderMaker makeFolder);

    // Called regularly on the message thread with the current snapshot and a clock in milliseconds.
    void update (const ExportSnapshot& snapshot, double nowMs) { files.update (snapshot, nowMs); }

    // The job whose file a drag of this export hands out: the file rendered ahead when it is done and
    // matches the snapshot, else a new job started at once at normal priority. Null when no folder
    // could be made for it.
    std::shared_ptr<ExportJob> claim (const ExportSnapshot& snapshot, ExportFormat format);

    // True while a file is being rendered ahead.
    bool isRendering() const { return files.isRendering(); }

    // Runs on the rendering threads as each job begins and at every step of its render (see
    // ExportWorker::atEachStep); set before the first update.
    void setAtEachStep (const std::function<void (const ExportJob&)>& step) { files.setAtEachStep (step); }

    // Takes back a claimed job whose drag never began (the mouse was released before the file was
    // ready): it serves the next drag of the same export, or goes like any file not handed out.
    void giveBack (std::shared_ptr<ExportJob> job);

private:
    RenderedAhead<ExportJob> files;
};

} // namespace velmora
