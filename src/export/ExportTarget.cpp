#include "ExportTarget.h"

#include "Names.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
    bool isSinglePart (int part) { return part >= 1 && part <= numParts; }
} // namespace

Settings exportSettings (const Settings& settings, int part)
{
    auto narrowed = settings;

    if (isSinglePart (part))
        for (int i = 0; i < numParts; ++i)
            narrowed.on[i] = (i == part - 1);

    return narrowed;
}

juce::String exportBaseName (const Settings& settings, int part, double bpm)
{
    const auto single = isSinglePart (part);
    const juce::String what = single ? names::part[(size_t) (part - 1)] : "Loop";

    // Drums carry no key, so only exports that contain the chords name it.
    const auto hasKey = ! single || part - 1 == PartIndex::stabs;
    const auto key =
        hasKey ? juce::String (names::key[(size_t) std::clamp (settings.key, 0, 11)]) + "m " : juce::String();

    // std::rint rounds halves to the even neighbour, as tempo texts do everywhere else in the plug-in.
    const auto tempo = juce::String ((juce::int64) std::rint (bpm));

    return "QLM Velmora " + what + " " + key + tempo + " BPM";
}

} // namespace velmora
