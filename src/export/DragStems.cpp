/*
 * Hands stem rendering to the shared render-ahead code as a single kind, so the lambda ignores its
 * kind number.
 */
#include "export/DragStems.h"

namespace velmora
{

DragStems::DragStems (FolderMaker makeFolder)
    : stems ("Velmora drag stems", 1, std::move (makeFolder),
             [] (StemWorker& worker, const ExportSnapshot& loop, int, const juce::File& folder)
             { return worker.submit (loop, folder.getChildFile (stemFolderName (loop)), false); })
{
}

} // namespace velmora
