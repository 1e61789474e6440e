#include "Pack.h"

#include "RenderCost.h"

#include "export/Stems.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora::render
{

namespace
{
    // The files of one loop's folder, in the order the stem folder has them; empty when one could not be
    // made.
    std::vector<StemFile> renderLoopFiles (const ExportSnapshot& snapshot, bool stems, ExportProgress& progress)
    {
        if (stems)
            return renderStems (snapshot, &progress);

        std::vector<StemFile> files;
        for (const auto format : { ExportFormat::wav, ExportFormat::midi })
        {
            files.push_back ({ exportFileName (snapshot, format), renderExport (snapshot, format, &progress) });
            if (files.back().bytes.isEmpty())
                return {};
        }
        return files;
    }
} // namespace

juce::String packFolderName (int number, int count, const ExportSnapshot& snapshot)
{
    return juce::String (number).paddedLeft ('0', juce::String (count).length()) + " " + stemFolderName (snapshot);
}

PackWritten writePack (const juce::File& pack, const std::vector<PackLoop>& loops, bool stems, int jobs,
                       const std::function<void (int files)>& loopWritten)
{
#if defined(__GLIBC__)
    // Each time glibc frees a block that it had mapped on its own, it raises the size from which it maps
    // blocks so, and lets a heap keep twice that free at its top. After the first loop, each worker's
    // buffers would then come from a heap that keeps all it ever held, and the pack's memory would grow
    // loop by loop until every heap held several. At fixed sizes each loop's buffers go back to the
    // system as they are freed.
    mallopt (M_MMAP_THRESHOLD, 1 << 20);
    mallopt (M_TRIM_THRESHOLD, 1 << 18);
#endif

    // The costliest loops go first: the last ones to start are then short, and the threads end together.
    std::vector<double> costs;
    for (const auto& loop : loops)
        costs.push_back (renderCost (loop.snapshot));
    std::vector<size_t> order (loops.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return costs[a] > costs[b]; });

    std::atomic<size_t> next { 0 };
    std::atomic<bool> outOfMemory { false };
    ExportProgress stop; // shared by every render, so that one loop's failure cuts the others short
    std::mutex reporting;

    auto work = [&]
    {
        for (auto taken = next++; taken < loops.size() && ! stop.shouldStop(); taken = next++)
        {
            try
            {
                const auto& loop = loops[order[taken]];
                const auto folder = pack.getChildFile (loop.folder);
                const auto files = renderLoopFiles (loop.snapshot, stems, stop);

                if (files.empty() || ! folder.createDirectory() || ! writeStemFiles (folder, files, &stop))
                {
                    stop.cancel();
                    return;
                }

                const std::scoped_lock lock (reporting);
                loopWritten ((int) files.size());
            }
            catch (const std::bad_alloc&)
            {
                outOfMemory = true;
                stop.cancel();
                return;
            }
            catch (const std::system_error&) // no thread to encode or write a file on
            {
                stop.cancel();
                return;
            }
        }
    };

    // This thread is one of the workers. One the system cannot start leaves the loops to the others.
    std::vector<std::thread> workers;
    try
    {
        while ((int) workers.size() + 1 < std::min (jobs, (int) loops.size()))
            workers.emplace_back (work);
    }
    catch (const std::system_error&)
    {
    }

    work();
    for (auto& worker : workers)
        worker.join();

    if (outOfMemory)
        return PackWritten::outOfMemory;

    return stop.shouldStop() ? PackWritten::failed : PackWritten::done;
}

} // namespace velmora::render
