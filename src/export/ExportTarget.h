#pragma once

#include "loop/Loop.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace velmora
{

// What an export holds: the whole loop, or one part alone.
struct ExportTarget
{
    std::optional<PartIndex> part; // none: the whole loop

    static constexpr ExportTarget wholeLoop() { return {}; }
    static constexpr ExportTarget only (PartIndex alone) { return { alone }; }

    // "Loop" or the part's name, as file names and the command line call it.
    juce::String name() const;

    constexpr bool operator== (const ExportTarget& other) const { return part == other.part; }
    constexpr bool operator!= (const ExportTarget& other) const { return part != other.part; }
};

// Every target, in the order the window offers them: the whole loop, then each part alone.
inline constexpr std::array<ExportTarget, numParts + 1> exportTargets {
    ExportTarget::wholeLoop(), ExportTarget::only (kick), ExportTarget::only (clap), ExportTarget::only (hats),
    ExportTarget::only (stabs)
};

// The settings to export: the whole loop as it is, or only the chosen part, switched on even when
// the user has it muted (asking for the clap alone should never give an empty file).
Settings exportSettings (const Settings& settings, ExportTarget target);

// The file name offered for an export, without extension, e.g. "QLM Velmora Loop Am 124 BPM".
juce::String exportBaseName (const Settings& settings, ExportTarget target, double bpm);

// The same for the reverb's return, which only the stems give on its own: "QLM Velmora Space Am 124 BPM".
// It names the key, since the chords ring in it.
juce::String spaceBaseName (const Settings& settings, double bpm);

} // namespace velmora
