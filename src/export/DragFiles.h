#pragma once

#include "export/ExportJob.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{

// Keeps the WAV and MIDI file of the current export ready to be dragged out of the window, so
// that a drag can start at once. Once the snapshot has stayed the same for a moment, both files
// are rendered at background priority (on Linux only when a core is otherwise idle); a change
// cancels them and starts the wait again.
//
// Every file lives in a folder of its own and is written exactly once. A file handed out for a drag
// belongs to the host from then on: nothing here writes to it or deletes it again, so a host that
// keeps referring to the dropped file keeps playing what was dropped. Files never handed out are
// deleted with their folders.
class DragFiles final
{
public:
    // Returns a new, empty folder for one file, or an empty File when none can be made.
    using FolderMaker = std::function<juce::File()>;

    static constexpr double settleMs = 500.0;

    explicit DragFiles (FolderMaker makeFolder);
    ~DragFiles();

    // Called regularly on the message thread with the current snapshot and a clock in milliseconds.
    void update (const ExportSnapshot& snapshot, double nowMs);

    // The job whose file a drag of this export hands out: the file rendered ahead when it is done and
    // matches the snapshot, else a new job started at once at normal priority. Null when no folder
    // could be made for it.
    std::shared_ptr<ExportJob> claim (const ExportSnapshot& snapshot, ExportFormat format);

    // True while a file is being rendered ahead.
    bool isRendering() const;

    // Runs on the rendering thread as each job begins and at every step of its render (see
    // ExportWorker::atEachStep); set before the first update.
    void setAtEachStep (const std::function<void (const ExportJob&)>& step);

    // Takes back a claimed job whose drag never began (the mouse was released before the file was
    // ready): it serves the next drag of the same export, or goes like any file not handed out.
    void giveBack (std::shared_ptr<ExportJob> job);

private:
    static int slot (ExportFormat format) { return format == ExportFormat::wav ? 0 : 1; }

    std::shared_ptr<ExportJob> start (ExportWorker& worker, const ExportSnapshot& snapshot, ExportFormat format);
    void discard (std::shared_ptr<ExportJob>& job);
    void removeFinishedLeftovers();

    FolderMaker makeFolder;
    ExportWorker background { "Velmora drag files", juce::Thread::Priority::background };
    ExportWorker urgent { "Velmora drag now", juce::Thread::Priority::normal };

    ExportSnapshot current;
    bool hasCurrent = false;
    double stillSinceMs = 0.0;

    std::shared_ptr<ExportJob> ready[2]; // rendered for `current` and not handed out: WAV, MIDI
    std::vector<std::shared_ptr<ExportJob>> leftovers; // not handed out; folders go once they finish
    std::vector<std::shared_ptr<ExportJob>> handedOut; // kept only to tidy up if cancelled

    JUCE_DECLARE_NON_COPYABLE (DragFiles)
};

} // namespace velmora
