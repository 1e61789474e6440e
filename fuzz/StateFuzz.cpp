// Feeds arbitrary bytes to the plug-in as a saved state, as a host restoring a damaged song would,
// or as velmora-render's --state file. The first byte picks how the rest is used (modulo 4): 0 the
// raw blob, 2 the contents of a state file, 1 and 3 XML text wrapped in a valid header so that the
// fuzzer spends its time inside the parameter tree rather than on the magic.
// Afterwards every parameter must hold a finite value inside its range, and a rendered block must
// be finite and within [-1, 1].

#include "../tools/render/ParameterEdits.h"
#include "FuzzedProcessor.h"
#include "params/StateReader.h"
#include "plugin/Processor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

juce::MemoryBlock wrapAsState (const uint8_t* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return blob;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& plugin = velmora::fuzz::processor();

    if (data[0] % 4 == 0)
    {
        plugin.setStateInformation (data + 1, (int) (size - 1));
    }
    else if (data[0] % 4 == 2)
    {
        // The command line and the plug-in must make the same values of one state file.
        const juce::MemoryBlock contents (data + 1, size - 1);
        auto values = plugin.currentValues();
        velmora::Locks locks;
        const auto accepted = velmora::render::applyState (values, locks, contents);

        const auto xml = velmora::readStateFile (contents);
        check (accepted == (xml != nullptr && plugin.restoreState (*xml)),
               "the command line and the plug-in disagree on whether a state file is ours");
        check (! accepted || locks == plugin.locks(),
               "the command line and the plug-in read a state's locks differently");

        const auto restored = plugin.currentValues();
        for (int i = 0; i < velmora::numParameters; ++i)
            check (restored[i] == values[i], "the command line and the plug-in read a state file differently");
    }
    else
    {
        const auto blob = wrapAsState (data + 1, size - 1);
        plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    for (auto* parameter : plugin.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        check (ranged != nullptr, "a parameter without a range");

        const auto value = plugin.parameters().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (value), "a parameter is not finite");
        check (value >= range.start && value <= range.end, "a parameter is out of its range");
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.setPreview (true);
    plugin.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f,
                   "rendered audio is not finite or outside [-1, 1]");

    return 0;
}
