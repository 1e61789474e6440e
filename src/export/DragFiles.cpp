/*
 * Maps the two export formats onto the numbered kinds of the render-ahead code, MIDI as 0 and WAV
 * as 1. Calls that name a format are turned into those numbers, and the lambda turns a number back
 * into a format when a job is submitted.
 */
#include "export/DragFiles.h"

namespace velmora
{

namespace
{
    // MIDI first: it takes a moment, the WAV can take seconds.
    constexpr ExportFormat formats[] = { ExportFormat::midi, ExportFormat::wav };

    int kindOf (ExportFormat format) { return format == formats[0] ? 0 : 1; }
} // namespace

DragFiles::DragFiles (FolderMaker makeFolder)
    : files ("Velmora drag files", 2, std::move (makeFolder),
             [] (ExportWorker& worker, const ExportSnapshot& snapshot, int kind, const juce::File& folder)
             {
                 const auto format = formats[kind];
                 return worker.submit (snapshot, format, folder.getChildFile (exportFileName (snapshot, format)));
             })
{
}

std::shared_ptr<ExportJob> DragFiles::claim (const ExportSnapshot& snapshot, ExportFormat format)
{
    return files.claim (snapshot, kindOf (format));
}

void DragFiles::giveBack (std::shared_ptr<ExportJob> job)
{
    // Tested here because getFormat is called on the job, and claim can return null.
    if (job != nullptr)
        files.giveBack (job, kindOf (job->getFormat()));
}

} // namespace velmora
