#include "ExportTarget.h"

#include "Names.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
    // The part a target exports alone; none for the whole loop, and for a part that does not exist.
    std::optional<PartIndex> partAlone (ExportTarget target)
    {
        if (target.part && *target.part >= 0 && *target.part < numParts)
            return target.part;

        return std::nullopt;
    }

    juce::String baseName (const juce::String& name, const Settings& settings, bool hasKey, double bpm)
    {
        const auto key =
            hasKey ? juce::String (names::key[(size_t) std::clamp (settings.key, 0, 11)]) + "m " : juce::String();

        // std::rint rounds halves to the even neighbour, as tempo texts do everywhere else in the plug-in.
        const auto tempo = juce::String ((juce::int64) std::rint (bpm));

        return "QLM Velmora " + name + " " + key + tempo + " BPM";
    }
} // namespace

juce::String ExportTarget::name() const
{
    const auto alone = partAlone (*this);
    return alone ? names::part[(size_t) *alone] : "Loop";
}

Settings exportSettings (const Settings& settings, ExportTarget target)
{
    auto narrowed = settings;

    if (const auto alone = partAlone (target))
        for (int i = 0; i < numParts; ++i)
            narrowed.on[i] = (i == *alone);

    return narrowed;
}

juce::String exportBaseName (const Settings& settings, ExportTarget target, double bpm)
{
    // Drums carry no key, so only exports that contain the chords name it.
    const auto alone = partAlone (target);
    return baseName (target.name(), settings, ! alone || *alone == PartIndex::stabs, bpm);
}

juce::String spaceBaseName (const Settings& settings, double bpm) { return baseName ("Space", settings, true, bpm); }

} // namespace velmora
