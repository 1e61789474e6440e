// velmora-render: renders the loop offline, exactly as the plug-in's export buttons do, from the
// command line. Parameters come from the plug-in's own layout, so every ID, range and name the
// plug-in knows is accepted here and nothing else is.

#include "Options.h"
#include "Pack.h"
#include "PackIndex.h"
#include "ParameterEdits.h"
#include "ProgressLine.h"
#include "StagedOutputs.h"

#include "Names.h"
#include "export/ExportPipeline.h"
#include "export/Stems.h"
#include "params/FactoryLoops.h"
#include "params/ParameterValues.h"
#include "params/SeededRandom.h"
#include "params/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace
{
// Turns a command line into rendered files: the arguments become Options, the start values come
// from the defaults, a factory loop or a saved state, and one loop or a whole pack is rendered
// from them. Both ways go through loopValues and then snapshotOf, so a loop in a pack gets the
// values that its seed alone would give. Values, names and target paths are settled before the
// first render, output goes through StagedOutputs, and saved paths are printed only after its
// commit has succeeded.
const char* const usage =
    R"(usage: velmora-render [--set ID=VALUE]... [--preset NAME | --state FILE]
                     [--random SEED [--lock ITEM]...]
                     [--part loop|kick|clap|hats|stabs] [--bpm BPM] [--rate HZ]
                     [--wav FILE] [--midi FILE] [--out DIR] [--stems DIR] [--list]
       velmora-render --pack N [--jobs J] (--out DIR | --stems DIR) [--random SEED]
                     [--set ID=VALUE]... [--preset NAME | --state FILE] [--lock ITEM]...
                     [--bpm BPM] [--rate HZ]

Renders a QLM Velmora loop without a host, exactly as the plug-in's export does: one
seamless pass of the loop as a 24-bit stereo WAV file, and the loop as a MIDI file;
and, from the same render, each of its parts as a WAV file of its own (stems). Or a
sample pack of many loops, each drawn by RANDOM from a seed of its own.

  --set ID=VALUE  set a parameter; repeatable, applied last and in order. VALUE is in
                  the parameter's own units (dB, percent, BPM, 0 or 1 for a switch);
                  a choice takes its index or its name, case-insensitive:
                  --set vm_stab_sound="Warm Pad" --set vm_key=C# --set vm_bars=2
  --preset NAME   start from a factory loop (case-insensitive; --list names them)
  --state FILE    or start from a state the plug-in saved (binary, or the XML inside it)
  --random SEED   then draw new sounds, rhythms and chords as the RANDOM button does
  --lock ITEM     keep kick, clap, hats or stabs (its sound and rhythm), chords or key
                  as they are through --random; repeatable. The same seed gives what
                  is not locked the same values. A --state's own locks count too.
  --part PART     export the whole loop (default) or one part alone, even one that
                  is switched off
  --bpm BPM       tempo, 20 < BPM < 400 (default: the vm_bpm parameter)
  --rate HZ       sample rate of the WAV file, 8000 to 384000 (default 48000)
  --wav FILE      write the WAV file
  --midi FILE     write the MIDI file
  --out DIR       write both into DIR under the plug-in's export names,
                  e.g. "QLM Velmora Loop Am 124 BPM.wav" and ".mid"
  --stems DIR     write the stem folder into DIR: a new folder under the loop's export
                  name, e.g. "QLM Velmora Loop Am 124 BPM", holding the loop's WAV and
                  MIDI files and, all from one render and looping as the loop does:
                  each part that is switched on, dry after its level and the volume,
                  under its own export name ("QLM Velmora Kick 124 BPM.wav"); a part
                  switched off gets no stem. And the reverb's return after the space
                  and the volume, "QLM Velmora Space Am 124 BPM.wav", when there is
                  one: space above 0 and clap or stabs on. The stems are not clipped:
                  they add up to the loop wherever its soft clip leaves it alone. A
                  folder of that name already in DIR is refused, never replaced or
                  added to. Takes the whole loop, so no --part.
  --pack N        make DIR, the folder of --out or --stems, a sample pack of N loops
                  (1 to 10000): loop k drawn by --random from seed SEED+k-1 (SEED is 1
                  without --random), after --preset, --state and --lock and before
                  --set, just as that seed alone would be; each in a folder of its own,
                  "001 QLM Velmora Loop Am 124 BPM", with the loop's WAV and MIDI files
                  (--out) or its whole stem folder (--stems); and DIR/index.csv, a row
                  per loop: folder, seed, bpm, key, bars, fill, each part's on, sound,
                  rhythm and level, chords. The same command gives the same bytes. DIR must
                  not exist; the pack appears there whole or not at all. Takes no
                  --wav, --midi or --part
  --jobs J        render the pack's loops on J threads, 1 to 1024 (default: one per
                  hardware thread); the files are the same whatever J is
  --list          print every parameter (ID, name, range or choices, default), then
                  the factory loops
  --help          print this text

A pack shows its progress on stderr while that is a terminal. Options other than --set
and --lock are given once.

Exit status: 0 when every file was written; 2 on bad input or a path that cannot be
written, and then no file is written or changed.
)";

// Returns the status it is given, so that a caller can report and leave in one statement. Status 2
// stands for bad input or a path that cannot be written; the callers that run out of memory pass
// 1.
int fail (const juce::String& problem, int status = 2)
{
    std::fprintf (stderr, "velmora-render: %s\n", problem.toRawUTF8());
    return status;
}

// One file to write and what goes into it. Several targets can share a format, as when --wav and
// --out are given together, and then they get the same bytes.
struct Target
{
    juce::File file;
    // Doubles as the index into the two blocks of renderOneLoop, so the formats used there must
    // have the values 0 and 1.
    velmora::ExportFormat format;
};

using namespace velmora;

// Call this only once loopValues has finished: the snapshot also decides the export names, so a
// later edit would reach neither the sound nor the name. The 0.0 passed for a missing --bpm cannot
// be mistaken for a tempo that was asked for, because parseOptions refuses anything up to 20.
ExportSnapshot snapshotOf (const render::Options& options, const ParameterValues& values)
{
    return takeSnapshot (values.settings(), values.mix(), options.target,
                         exportTempo (options.bpm.value_or (0.0), values.tempo()), options.sampleRate);
}

// The values of one loop: the start values, then RANDOM's draw for the seed when there is one, then
// every --set, like a user who opens a song, presses RANDOM and then turns a knob. Empty, or the problem.
juce::String loopValues (const render::Options& options, ParameterValues& values, Locks locks,
                         std::optional<juce::int64> seed)
{
    // Without a seed the start values stay undrawn, and a single loop is just those values with
    // the --set edits. A pack passes a seed for each loop.
    if (seed)
    {
        // A new generator for each call makes the draw depend on the seed, the start values and
        // the locks alone. One generator carried from loop to loop would make a pack's fifth loop
        // differ from the same seed rendered by itself.
        auto random = randomForSeed (*seed);
        values = randomLoop (values, random, locks);
    }

    // The first edit that fails ends the work with the earlier edits already in values, so a
    // caller must drop them when it gets a problem back.
    for (const auto& [id, value] : options.sets)
        if (const auto problem = render::setParameter (values, id, value); problem.isNotEmpty())
            return problem;

    return {};
}

// Takes the values by copy because loopValues changes them. The steps run from cheap to costly:
// settle the values, list the targets, check the paths, render into memory, stage, commit. A
// refused path therefore costs no rendering time.
int renderOneLoop (const render::Options& options, ParameterValues values, Locks locks)
{
    if (const auto problem = loopValues (options, values, locks, options.seed); problem.isNotEmpty())
        return fail (problem);

    const auto snapshot = snapshotOf (options, values);

    // The options add up: --wav a.wav with --out d gives three targets, a.wav and then the WAV and
    // MIDI files in d.
    std::vector<Target> targets;
    if (options.wav)
        targets.push_back ({ *options.wav, ExportFormat::wav });
    if (options.midi)
        targets.push_back ({ *options.midi, ExportFormat::midi });
    if (options.outFolder)
        for (const auto format : { ExportFormat::wav, ExportFormat::midi })
            targets.push_back ({ options.outFolder->getChildFile (exportFileName (snapshot, format)), format });

    // Kept apart from the targets because it is checked, staged and committed as a whole folder,
    // not file by file.
    std::optional<juce::File> stemFolder;
    if (options.stemsFolder)
        stemFolder = options.stemsFolder->getChildFile (stemFolderName (snapshot));

    // Two outputs in one file would leave only the one written last, and a file in the stem folder
    // would keep it from being made.
    juce::Array<juce::File> files;
    for (const auto& target : targets)
        files.add (target.file);
    if (const auto problem = render::StagedOutputs::checkDistinct (files); problem.isNotEmpty())
        return fail (problem);
    if (stemFolder)
        if (const auto problem = render::StagedOutputs::checkOutside (files, *stemFolder); problem.isNotEmpty())
            return fail (problem);

    // Asked before rendering, so that a path which cannot be written is reported at once and not
    // after the wait.
    for (const auto& target : targets)
        if (const auto problem = render::StagedOutputs::checkWritable (target.file); problem.isNotEmpty())
            return fail (problem);
    if (stemFolder)
        if (const auto problem = render::StagedOutputs::checkNewFolder (*stemFolder); problem.isNotEmpty())
            return fail (problem);

    // Each format is rendered once, however many files it goes to.
    juce::MemoryBlock bytes[2];
    std::vector<StemFile> stems;
    try
    {
        // An empty block means that its format is not rendered yet. With --wav and --out both
        // given, the first WAV target fills the block and the second finds it filled.
        for (const auto& target : targets)
            if (auto& rendered = bytes[(int) target.format]; rendered.isEmpty())
                rendered = renderExport (snapshot, target.format);

        if (stemFolder)
            stems = renderStems (snapshot);
    }
    catch (const std::bad_alloc&)
    {
        // Status 1 tells this apart from bad input. Nothing is staged yet at this point.
        return fail ("not enough memory to render the loop", 1);
    }

    // Holds the finished files until commit moves them into place. The returns between here and
    // the commit leave without it, so the targets must not be touched directly.
    render::StagedOutputs outputs;

    for (const auto& target : targets)
    {
        // The callback has to write to the file it is handed and not to target.file, since staging
        // decides where the bytes wait until the commit.
        const auto written = outputs.stage (target.file, [&] (const juce::File& file)
                                            { return writeExportFile (file, bytes[(int) target.format]); });

        if (! written)
            return fail ("cannot write '" + target.file.getFullPathName() + "'");
    }

    // An empty list means that the stems could not be made; it is refused here so that no empty
    // folder is staged. Without --stems the first test ends the condition and stemFolder is not
    // dereferenced.
    if (stemFolder
        && ! outputs.stageFolder (*stemFolder, [&] (const juce::File& folder)
                                  { return ! stems.empty() && writeStemFiles (folder, stems); }))
        return fail ("cannot write '" + stemFolder->getFullPathName() + "'");

    // One commit for the files and the stem folder together, after all of them are staged.
    if (! outputs.commit())
        return fail ("cannot move the finished files into place");

    for (const auto& target : targets)
        std::printf ("Saved %s\n", target.file.getFullPathName().toRawUTF8());
    // The list is empty without --stems, so the loop body, which needs stemFolder, does not run
    // then.
    for (const auto& stem : stems)
        std::printf ("Saved %s\n", stemFolder->getChildFile (stem.name).getFullPathName().toRawUTF8());

    return 0;
}

// The pack is made in a hidden folder beside its place and moved there whole once every loop is in it,
// so that a run that fails, a full disk halfway say, leaves nothing behind.
int renderPack (const render::Options& options, const ParameterValues& start, Locks locks)
{
    // parseOptions lets a pack through with exactly one of the two folders, so when it is not the
    // stems folder, outFolder is set.
    const auto stems = options.stemsFolder.has_value();
    const auto pack = stems ? *options.stemsFolder : *options.outFolder;
    if (const auto problem = render::StagedOutputs::checkNewFolder (pack); problem.isNotEmpty())
        return fail (problem);

    const auto count = *options.pack;
    std::vector<render::PackLoop> loops ((size_t) count);
    // Each loop is drawn, named and checked before the first render, so a bad --set shows on the
    // first loop and the index can be built in one go.
    for (int i = 0; i < count; ++i)
    {
        auto& loop = loops[(size_t) i];
        // With --random 41 and --pack 3 the seeds are 41, 42 and 43; without --random they are 1,
        // 2 and 3. parseOptions keeps a seed within 9.0e18, so adding up to 9999 stays below the
        // 64-bit limit of about 9.22e18.
        loop.seed = options.seed.value_or (1) + i;
        // Every loop starts from the same values. Starting from the loop before would let locked
        // items and edits depend on the pack's order.
        loop.values = start;
        if (const auto problem = loopValues (options, loop.values, locks, loop.seed); problem.isNotEmpty())
            return fail (problem);
        loop.snapshot = snapshotOf (options, loop.values);
        // i counts from 0 and the folders from 1: with a count of 120 the first folder starts with
        // "001".
        loop.folder = render::packFolderName (i + 1, count, loop.snapshot);
    }

    // The number of --jobs has passed its range check already, while the machine's own count has
    // not, hence the clamp.
    const auto jobs = options.jobs.value_or (std::clamp (juce::SystemStats::getNumCpus(), 1, render::maxJobs));
    const auto index = render::packIndex (loops);

    render::ProgressLine progress;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Plain integers are enough: writePack calls back from one thread at a time, and it joins its
    // threads before it returns, so the reads after staging see the final counts.
    int loopsWritten = 0, filesWritten = 0;
    auto showProgress = [&]
    {
        progress.show ("Rendering the pack: " + juce::String (loopsWritten) + " of " + juce::String (count) + " loops, "
                       + juce::String (filesWritten) + " files");
    };

    render::StagedOutputs outputs;
    // Starts as failed, so that a failure before writePack has run, such as an index that cannot
    // be written, is not taken for a lack of memory.
    auto written = render::PackWritten::failed;
    const auto staged = outputs.stageFolder (
        pack,
        [&] (const juce::File& folder)
        {
            // Written first, so a folder that takes no files shows it before any loop is rendered.
            if (! writeExportFile (folder.getChildFile ("index.csv"),
                                   juce::MemoryBlock (index.toRawUTF8(), index.getNumBytesAsUTF8())))
                return false;

            // Counts index.csv. A pack of 10 loops made with --out ends at 1 + 10 * 2 = 21 files.
            filesWritten = 1;
            showProgress();
            written = render::writePack (folder, loops, stems, jobs,
                                         [&] (int files)
                                         {
                                             ++loopsWritten;
                                             filesWritten += files;
                                             showProgress();
                                         });
            // Anything but done tells stageFolder that the folder is incomplete, and the commit
            // below is then skipped.
            return written == render::PackWritten::done;
        });

    if (! staged || ! outputs.commit())
    {
        // Cleared before fail prints, as both write to stderr and the message would otherwise run
        // into the progress line.
        progress.clear();
        if (written == render::PackWritten::outOfMemory)
            return fail ("not enough memory to render the pack", 1);
        // staged tells which of the two steps went wrong: true means that the loops were written
        // and only the move failed.
        return fail (staged ? "cannot move the finished pack into place"
                            : "cannot write '" + pack.getFullPathName() + "'");
    }

    // Taken after the commit, so the time covers moving the pack as well as rendering it.
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    progress.finish ("Rendered the pack: " + juce::String (count) + " loops, " + juce::String (filesWritten)
                     + " files in " + juce::String (seconds, 1) + " s");

    // Names one folder per loop rather than each file in it, in the pack's order and not the order
    // of rendering.
    for (const auto& loop : loops)
        std::printf ("Saved %s\n", pack.getChildFile (loop.folder).getFullPathName().toRawUTF8());
    std::printf ("Saved %s\n", pack.getChildFile ("index.csv").getFullPathName().toRawUTF8());

    return 0;
}

// Does the checks that parseOptions leaves open, builds the start values and picks the way to
// render. Values and locks have to be complete before the last line, because both ways only draw
// and edit on top of them.
int run (const juce::StringArray& args)
{
    render::Options options;
    if (const auto problem = render::parseOptions (args, options); problem.isNotEmpty())
        return fail (problem);

    // Comes after the whole parse, so --help beside an unknown option still ends in the error. It
    // wins over --list when both are given.
    if (options.help)
    {
        std::fputs (usage, stdout);
        return 0;
    }

    if (options.list)
    {
        std::fputs (render::describeParameters().toRawUTF8(), stdout);
        return 0;
    }

    // Matters for a single loop; parseOptions has already refused --part for a pack.
    if (options.stemsFolder && options.target != ExportTarget::wholeLoop())
        return fail ("--stems takes the whole loop apart: it goes with no --part");

    ParameterValues values;

    if (options.preset && options.state)
        return fail ("--preset and --state both say where to start: give one of them");

    if (options.preset)
    {
        // The index is negative for an unknown name and must be tested before the cast, which
        // would turn it into a huge position.
        const auto loop = factoryLoopIndex (*options.preset);
        if (loop < 0)
            return fail ("unknown factory loop \"" + *options.preset + "\" (see --list)");
        values = factoryLoops()[static_cast<size_t> (loop)].applyTo (values);
    }

    // A pack draws every loop, from seed 1 when no --random says where to start.
    if (options.locks.any() && ! options.seed && ! options.pack)
        return fail ("--lock keeps items through --random: give a seed too");

    // A copy that loadState can change, adding the locks saved in the state. The check above looks
    // at the command line's locks alone, so a state with locks of its own needs no seed.
    auto locks = options.locks;
    if (options.state)
        if (const auto problem = render::loadState (values, locks, *options.state); problem.isNotEmpty())
            return fail (problem);

    return options.pack ? renderPack (options, values, locks) : renderOneLoop (options, values, locks);
}
} // namespace

#if JUCE_WINDOWS
// Windows hands main its arguments in the local code page, which cannot hold every name; the wide
// ones arrive whole (UTF-16). What is printed is UTF-8, which the console is told.
int wmain (int argc, wchar_t** argv)
{
    // Set before anything is printed, since the first output may already be an error that quotes a
    // name.
    SetConsoleOutputCP (CP_UTF8);

    juce::StringArray args;
    // Starts at 1 because argv[0] is the program's name, which parseOptions does not expect.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (argv[i]));

    return run (args);
}
#else
int main (int argc, char** argv)
{
    // JUCE's string functions read and write past the end of malformed UTF-8, so such an argument is
    // refused here.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // The message gives the argument's position and not its text, because the text is what
        // cannot be read. Position 1 is the first argument after the program's name.
        if (! velmora::isWellFormedUtf8 (argv[i], std::strlen (argv[i])))
            return fail ("argument " + juce::String (i) + " is not valid UTF-8");
        args.add (juce::String::fromUTF8 (argv[i]));
    }

    return run (args);
}
#endif
