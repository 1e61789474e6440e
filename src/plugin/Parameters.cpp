#include "plugin/Parameters.h"

#include "Names.h"
#include "loop/Loop.h"

#include <cmath>

namespace velmora
{
namespace
{
    using TextFunction = std::function<juce::String (float, int)>;

    juce::String decibelText (float value, int) { return juce::String (value, 1) + " dB"; }

    juce::String wholeNumber (float value) { return juce::String (static_cast<int> (std::nearbyint (value))); }

    juce::String percentText (float value, int) { return wholeNumber (value) + " %"; }

    juce::String tempoText (float value, int) { return wholeNumber (value) + " BPM"; }

    juce::ParameterID idOf (const char* identifier) { return { identifier, 1 }; }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* identifier, const juce::String& name,
                                                          bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (idOf (identifier), name, defaultValue);
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* identifier, const juce::String& name,
                                                            names::List choices, int defaultIndex)
    {
        juce::StringArray items;
        for (const auto* entry : choices)
            items.add (entry);

        return std::make_unique<juce::AudioParameterChoice> (idOf (identifier), name, items, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeNumber (const char* identifier, const juce::String& name, float low,
                                                           float high, float step, float defaultValue,
                                                           TextFunction text)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            idOf (identifier), name, juce::NormalisableRange<float> (low, high, step), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (text)));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    static constexpr const char* lightModes[] = { "Full", "Calm" };
    static constexpr int fourBars = 2;

    const Settings loop;
    const MixSettings mix;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int p = 0; p < numParts; ++p)
    {
        const juce::String part = names::part[p];

        layout.add (makeSwitch (pid::on[p], part + " on", loop.on[p]));
        layout.add (makeChoice (pid::sound[p], part + " sound", names::sounds (p), loop.sound[p]));
        layout.add (makeChoice (pid::pattern[p], part + " rhythm", names::patterns (p), loop.pattern[p]));
        layout.add (makeNumber (pid::level[p], part + " level", -36.0f, 6.0f, 0.1f, mix.levelDb[p], decibelText));
    }

    layout.add (makeChoice (pid::chords, "Chords", names::listOf (names::chords), loop.chords));
    layout.add (makeChoice (pid::key, "Key", names::listOf (names::key), loop.key));
    layout.add (makeChoice (pid::bars, "Bars", names::listOf (names::bars), fourBars));
    layout.add (makeNumber (pid::swing, "Swing", 0.0f, 100.0f, 1.0f, 15.0f, percentText));
    layout.add (makeNumber (pid::space, "Space", 0.0f, 100.0f, 1.0f, 25.0f, percentText));
    layout.add (makeNumber (pid::bpm, "Tempo", 80.0f, 160.0f, 1.0f, 124.0f, tempoText));
    layout.add (makeChoice (pid::lights, "Lights", { lightModes, 2 }, 0));
    layout.add (makeNumber (pid::volume, "Volume", -24.0f, 6.0f, 0.1f, mix.volumeDb, decibelText));

    return layout;
}

} // namespace velmora
