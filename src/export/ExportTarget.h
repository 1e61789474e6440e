#pragma once

#include "loop/Loop.h"

#include <juce_core/juce_core.h>

namespace velmora
{

// An export part is 0 for the whole loop or 1 to 4 for one part alone (PartIndex + 1).

// The settings to export: the whole loop as it is, or only the chosen part, switched on even when
// the user has it muted (asking for the clap alone should never give an empty file).
Settings exportSettings (const Settings& settings, int part);

// The file name offered for an export, without extension, e.g. "QLM Velmora Loop Am 124 BPM".
juce::String exportBaseName (const Settings& settings, int part, double bpm);

} // namespace velmora
