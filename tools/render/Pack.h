#pragma once

#include "export/ExportPipeline.h"
#include "params/ParameterValues.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::render
{

// A sample pack: many loops, each drawn by RANDOM from a seed of its own, each in a folder of its own.

// One loop of a pack: the seed it was drawn from, the values it was made of, and what it renders.
struct PackLoop
{
    juce::int64 seed = 0;
    ParameterValues values;
    ExportSnapshot snapshot;
    juce::String folder; // its folder's name in the pack
};

// The name of the folder of loop `number` (from 1) of `count`, e.g. "007 QLM Velmora Loop Am 124 BPM":
// zero-padded to the width of the count, so that the folders sort in the pack's order, and unique
// however alike two loops are.
juce::String packFolderName (int number, int count, const ExportSnapshot& snapshot);

enum class PackWritten
{
    done,
    failed, // a file could not be written or encoded
    outOfMemory
};

// Renders the loops into `pack`, a folder that exists: a folder per loop, holding the loop's WAV and
// MIDI files under their export names and, with `stems`, its stems too (renderStems). `jobs` threads
// take the loops in turn, the costliest first (renderCost), each rendering one with an engine of its own
// and writing its files at once, so that no more than `jobs` loops are held in memory however many the
// pack has; the files are the same whatever `jobs` is. Once a loop fails, the others stop. loopWritten is told each loop's
// number of files when they are all written, from one thread at a time.
PackWritten writePack (const juce::File& pack, const std::vector<PackLoop>& loops, bool stems, int jobs,
                       const std::function<void (int files)>& loopWritten);

} // namespace velmora::render
