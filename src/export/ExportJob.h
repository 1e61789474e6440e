#pragma once

#include "export/ExportPipeline.h"
#include "export/RenderJob.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora
{

// One export on its way to a file. Cancelled, it leaves no file behind.
class ExportJob final : public RenderJob
{
public:
    ExportJob (const ExportSnapshot& snapshot, ExportFormat format, const juce::File& file);

    ExportFormat getFormat() const noexcept { return format; }
    const juce::File& getFile() const noexcept { return getTarget(); }

    // Renders and writes; runs on the worker thread. atEachStep is called there as the job begins
    // and at every step of its render, not once it has finished.
    void run (const std::function<void (const ExportJob&)>& atEachStep = {});

private:
    bool renderAndWrite (ExportProgress& steps) override;

    const ExportFormat format;
};

using ExportWorker = RenderWorker<ExportJob>;

} // namespace velmora
