/*
 * Reads the argument list into Options in one pass and then checks how the options fit together.
 * Each turn splits off a name and its value, refuses unknown and repeated names, and converts the
 * value by the rules of that option. The first problem ends the parse with a message and leaves
 * options partly filled, so they are to be used only when the returned text is empty. Whether a
 * parameter ID or a factory loop exists is not checked here.
 */
#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace velmora::render
{

namespace
{
    // Paths are taken relative to the folder the command runs in, as every shell user expects.
    juce::File fileFromArgument (const juce::String& path)
    {
        // getChildFile takes an absolute path as it is, so both kinds of path work.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.trim());
    }

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }
} // namespace

// The trimmed text has to be used up by strtod: " 120 " gives 120, while "120bpm" stops at the b
// and fails. Callers add their own limits, such as whole numbers only.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;

    char* end = nullptr;
    // strtod sets errno on overflow but does not reset it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    const auto value = std::strtod (trimmed.c_str(), &end);

    // "1e999" is caught by ERANGE; "nan" and "inf" are read to the end without an error, and only
    // the last test stops them.
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String parseOptions (const juce::StringArray& args, Options& options)
{
    // Holds names after the split at "=", so --bpm=120 followed by --bpm 130 counts as a repeat.
    juce::StringArray given;

    for (int i = 0; i < args.size(); ++i)
    {
        auto name = args[i];
        juce::String value;
        auto hasValue = false;

        // Both "--bpm 120" and "--bpm=120".
        if (name.startsWith ("--") && name.containsChar ('='))
        {
            // Only the first "=" splits: --set=vm_key=C# becomes the name --set and the value
            // vm_key=C#.
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        if (name == "--help" || name == "-h")
        {
            options.help = true;
            continue;
        }

        if (name == "--list")
        {
            options.list = true;
            continue;
        }

        // A name added here also needs a branch below; without one it would be accepted and have
        // no effect.
        static const juce::StringArray takesValue { "--set",  "--preset", "--state", "--random", "--lock",
                                                    "--part", "--bpm",    "--rate",  "--wav",    "--midi",
                                                    "--out",  "--stems",  "--pack",  "--jobs" };
        static const juce::StringArray repeatable { "--set", "--lock" };

        if (! takesValue.contains (name))
            return "unknown option " + quoted (args[i]) + " (see --help)";

        // The later of two would quietly win, and whoever typed both meant something by each.
        if (! repeatable.contains (name) && given.contains (name))
            return name + " is given twice: give it once";
        given.add (name);

        // No value of any option starts with "--": that is the next option, so this one lacks its value.
        if (! hasValue)
        {
            // A single dash passes, so --random -5 takes -5 as its seed.
            if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
                return name + " needs a value";

            // Steps past the value, which the next turn would otherwise read as an option.
            value = args[++i];
        }

        if (name == "--set")
        {
            // Only the ID must be there. An empty value, as in --set vm_key=, passes this check
            // and is left to the code that sets the parameter.
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return "--set needs ID=VALUE, got " + quoted (value);

            options.sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (name == "--preset")
        {
            options.preset = value.trim();
        }
        else if (name == "--state")
        {
            options.state = fileFromArgument (value);
        }
        else if (name == "--random")
        {
            const auto seed = parseNumber (value);
            // The size limit comes before the cast, which is undefined for a double outside the
            // 64-bit range. It also leaves room for a pack to count up from the seed.
            if (! seed || *seed != std::floor (*seed) || std::abs (*seed) > 9.0e18)
                return "--random needs a whole number as its seed, got " + quoted (value);

            options.seed = (juce::int64) *seed;
        }
        else if (name == "--lock")
        {
            const auto item = lockableNamed (value.trim());
            if (! item)
                return "--lock must be kick, clap, hats, stabs, chords or key, got " + quoted (value);

            // Adds to the locks already set, so --lock kick --lock key keeps both.
            options.locks.set (*item, true);
        }
        else if (name == "--part")
        {
            // Compares with the targets' own names, so the list in the message below must be kept
            // in step with them.
            const auto named =
                std::find_if (exportTargets.begin(), exportTargets.end(),
                              [&value] (ExportTarget t) { return value.trim().equalsIgnoreCase (t.name()); });
            if (named == exportTargets.end())
                return "--part must be loop, kick, clap, hats or stabs, got " + quoted (value);

            options.target = *named;
        }
        else if (name == "--bpm")
        {
            const auto bpm = parseNumber (value);
            if (! bpm)
                return "--bpm needs a number, got " + quoted (value);
            // Both ends are refused: 20 fails and 20.5 passes.
            if (*bpm <= 20.0 || *bpm >= 400.0)
                return "--bpm must lie between 20 and 400 (both excluded), got " + quoted (value);

            options.bpm = *bpm;
        }
        else if (name == "--rate")
        {
            const auto rate = parseNumber (value);
            if (! rate || *rate != std::floor (*rate))
                return "--rate needs a whole number of Hz, got " + quoted (value);
            if (*rate < 8000.0 || *rate > 384000.0)
                return "--rate must lie between 8000 and 384000 Hz, got " + quoted (value);

            options.sampleRate = *rate;
        }
        else if (name == "--pack" || name == "--jobs")
        {
            // The two options differ only in their limit and wording: 10000 loops or 1024 threads.
            // 0, 2.5 and anything above the limit fail before the cast to int.
            const auto isPack = name == "--pack";
            const auto most = isPack ? maxPackLoops : maxJobs;
            const auto count = parseNumber (value);
            if (! count || *count != std::floor (*count) || *count < 1.0 || *count > most)
                return name + " needs a whole number of " + (isPack ? "loops" : "threads") + " from 1 to "
                       + juce::String (most) + ", got " + quoted (value);

            (isPack ? options.pack : options.jobs) = (int) *count;
        }
        else if (name == "--wav" || name == "--midi" || name == "--out" || name == "--stems")
        {
            if (value.trim().isEmpty())
                return name + " needs a path";

            // Refers to the chosen member itself, so the assignment below fills that option and
            // leaves the other three alone.
            auto& target = name == "--wav"    ? options.wav
                           : name == "--midi" ? options.midi
                           : name == "--out"  ? options.outFolder
                                              : options.stemsFolder;
            target = fileFromArgument (value);
        }
    }

    // The checks from here on compare options with each other and wait until all are read, so
    // their order on the command line does not matter.
    if (options.jobs && ! options.pack)
        return "--jobs sets the threads of a pack: it goes with --pack";

    if (options.pack)
    {
        if (options.wav || options.midi)
            return "--pack writes a folder per loop: it takes --out DIR or --stems DIR, not --wav or --midi";
        if (options.outFolder && options.stemsFolder)
            return "--pack makes one folder: --out DIR, or --stems DIR for the stems too, not both";
        // Together with the check before it this leaves exactly one folder set, which renderPack
        // relies on when it dereferences it.
        if (! options.outFolder && ! options.stemsFolder)
            return "--pack needs the folder to make: --out DIR, or --stems DIR for the stems too";
        if (options.target != ExportTarget::wholeLoop())
            return "--pack renders whole loops: it goes with no --part";
    }

    // --help and --list only print, so they need no output.
    if (! options.help && ! options.list && ! options.wantsOutput())
        return "no output requested: give --wav FILE, --midi FILE, --out DIR or --stems DIR (see --help)";

    return {};
}

} // namespace velmora::render
