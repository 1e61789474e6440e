#pragma once

#include "export/ExportPipeline.h"

namespace velmora::render
{

// About how long a loop takes to render, in nanoseconds of one thread of the build machine, so that a
// pack can start its costliest loops first: one started last would run on alone while the other threads
// wait. It counts the samples of the render (the loop's length, its warm-up and the rate) and, for the
// stabs, which cost the most and the most unevenly, each note's ringing time at its sound's cost per
// sample: for the sounds whose oscillators an offline render keeps (ToneMemory), a cheap read for every
// note and the full cost only for the longest note of each pitch.
double renderCost (const ExportSnapshot& snapshot);

} // namespace velmora::render
