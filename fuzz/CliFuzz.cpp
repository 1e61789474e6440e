// Feeds arbitrary argument lists to velmora-render's parser and its --set handling. Arguments are
// separated by newlines in the input. Parsing never touches the file system; every --set the parser
// accepts is applied to a real processor, whose parameters must stay finite and inside their ranges.

#include "../tools/render/Options.h"
#include "../tools/render/ParameterEdits.h"
#include "FuzzedProcessor.h"
#include "plugin/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

void checkParameters (velmora::Processor& plugin)
{
    for (auto* parameter : plugin.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = plugin.parameters().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
        {
            std::fprintf (stderr, "cli fuzz: %s left its range\n", ranged->getParameterID().toRawUTF8());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Arguments reach the parser only as valid UTF-8: the command line refuses anything else first.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (size > 1u << 20 || ! velmora::isWellFormedUtf8 (bytes, size) || std::memchr (bytes, 0, size) != nullptr)
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    juce::StringArray args;
    args.addTokens (text, "\n", "");

    velmora::render::Options options;
    if (velmora::render::parseOptions (args, options).isNotEmpty())
        return 0;

    auto& plugin = velmora::fuzz::processor();
    for (const auto& [id, value] : options.sets)
        velmora::render::setParameter (plugin, id, value);

    checkParameters (plugin);
    return 0;
}
