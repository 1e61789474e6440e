/*
 * Binds a format to a render job, so that rendering and writing run as one step under the same
 * progress.
 */
#include "export/ExportJob.h"

namespace velmora
{

ExportJob::ExportJob (const ExportSnapshot& from, ExportFormat f, const juce::File& file)
    : RenderJob (from, file), format (f)
{
}

void ExportJob::run (const std::function<void (const ExportJob&)>& atEachStep)
{
    // An empty callback stays empty: a lambda wrapped round it would pass the test in runSteps and
    // then throw when called.
    runSteps (atEachStep ? [this, atEachStep] { atEachStep (*this); } : std::function<void()>());
}

bool ExportJob::renderAndWrite (ExportProgress& steps)
{
    return writeExportFile (getFile(), renderExport (getSnapshot(), format, &steps), &steps);
}

} // namespace velmora
