#pragma once

#include "export/ExportTarget.h"
#include "params/Locks.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velmora::render
{

// What the command line asks for, checked for form but not yet against the plug-in's parameters.
struct Options
{
    std::vector<std::pair<juce::String, juce::String>> sets; // --set ID=VALUE, in the order given
    std::optional<juce::String> preset; // a factory loop's name
    std::optional<juce::File> state;
    std::optional<juce::int64> seed;
    Locks locks; // --lock, what the random draw leaves as it is
    ExportTarget target; // --part
    std::optional<double> bpm; // unset: the loop's own tempo
    double sampleRate = 48000.0;
    std::optional<juce::File> wav, midi, outFolder;
    std::optional<juce::File> stemsFolder; // --stems: where the stem folder goes
    std::optional<int> pack; // --pack: how many loops, drawn into --out or --stems as folders of their own
    std::optional<int> jobs; // --jobs: threads for a pack; unset: one per hardware thread
    bool list = false;
    bool help = false;

    bool wantsOutput() const { return wav || midi || outFolder || stemsFolder; }
};

// A pack's bounds: ten thousand loops are some 22 GB of WAV files and take a while on any machine, and
// threads beyond a thousand only add memory, every one of them holding a loop.
inline constexpr int maxPackLoops = 10000;
inline constexpr int maxJobs = 1024;

// Reads the arguments (without the program name) into options. Returns an empty string, or one line
// that names what is wrong.
juce::String parseOptions (const juce::StringArray& args, Options& options);

// Reads a whole decimal number or fails; no trailing text, no NaN or infinity.
std::optional<double> parseNumber (const juce::String& text);

} // namespace velmora::render
