// pack.*: sample packs made on the command line, velmora-render run as a child process as a user runs it.
// pack.jobs1_s, pack.jobs_all_s: a pack of 32 loops (seeds 1 to 32, 4 bars at 124 BPM, 48 kHz) on one
// thread and on one thread per core, each the median of several runs taken in turns;
// pack.speedup_x: how many times as fast all the cores make it; pack.speedup_goal_x: 0.7 times the
// cores; pack.speedup_bound_x: the most that any sharing out of these loops could give, since a loop
// is never split: the time on one thread over the greater of that time shared by the cores and the
// time of the longest loop alone (the loops differ in cost: long and dense stab notes cost most).
// pack.rss_mb_8, pack.rss_mb_64: the peak resident memory of a pack of 8 and of 64 loops, both on the
// same number of threads (8, or the cores when fewer): bounded by the threads, not the loops, since
// each thread holds one loop and its tone memory at a time and every loop goes to the disk as soon as
// it is rendered. A larger pack has more loops whose tone memory fills up, and starts them first.

#include "Bench.h"

#include "export/UniqueFolder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr int packLoops = 32;
constexpr int runs = 7;

const std::string renderPath = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getParentDirectory()
                                   .getChildFile (VELMORA_RENDER_FROM_BENCH)
                                   .getFullPathName()
                                   .toStdString();

struct Run
{
    double seconds = 0.0;
    double peakMb = 0.0;
};

// Runs velmora-render with stdout dropped; the peak memory is this child's alone.
Run runRender (std::vector<std::string> args)
{
    args.insert (args.begin(), renderPath);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

    Run run;
    auto ok = false;
    run.seconds = velmora::bench::secondsFor (
        [&]
        {
            pid_t child = 0;
            int status = 0;
            rusage usage {};
            ok = posix_spawn (&child, renderPath.c_str(), &actions, nullptr, argv.data(), environ) == 0
                 && wait4 (child, &status, 0, &usage) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
            run.peakMb = static_cast<double> (usage.ru_maxrss) / 1024.0; // Linux counts it in KiB
        });
    posix_spawn_file_actions_destroy (&actions);

    if (! ok)
    {
        std::string command;
        for (const auto& arg : args)
            command += " " + arg;
        std::fprintf (stderr, "failed:%s\n", command.c_str());
        std::exit (1);
    }
    return run;
}

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void packFigures (const velmora::bench::Reporter& r)
{
    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto root =
        velmora::makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "velmora-bench-");
    const auto pack = root.getChildFile ("pack").getFullPathName().toStdString();

    // A pack is never written over, so each goes before the next run.
    auto packRun = [&] (int loops, int jobs, std::vector<std::string> more = {})
    {
        more.insert (more.end(), { "--pack", std::to_string (loops), "--jobs", std::to_string (jobs), "--out", pack });
        const auto run = runRender (more);
        juce::File (pack).deleteRecursively();
        return run;
    };

    if (r.wants ("pack.jobs") || r.wants ("pack.speedup"))
    {
        std::vector<double> one, all;
        for (int i = 0; i < runs; ++i)
        {
            one.push_back (packRun (packLoops, 1).seconds);
            all.push_back (packRun (packLoops, cores).seconds);
        }
        const auto oneThread = median (one), allCores = median (all);

        double longest = 0.0;
        if (r.wants ("pack.speedup_bound_x"))
            for (int seed = 1; seed <= packLoops; ++seed)
                longest = std::max (longest, packRun (1, 1, { "--random", std::to_string (seed) }).seconds);

        r.figure ("pack.jobs1_s", oneThread, "s");
        r.figure ("pack.jobs_all_s", allCores, "s");
        r.figure ("pack.speedup_x", oneThread / allCores, "x");
        r.figure ("pack.speedup_goal_x", 0.7 * cores, "x");
        r.figure ("pack.speedup_bound_x", oneThread / std::max (oneThread / cores, longest), "x");
    }

    if (r.wants ("pack.rss_mb"))
    {
        const auto jobs = std::min (8, cores);
        r.figure ("pack.rss_mb_8", packRun (8, jobs).peakMb, "MB");
        r.figure ("pack.rss_mb_64", packRun (64, jobs).peakMb, "MB");
    }

    root.deleteRecursively();
}

const velmora::bench::Registration reg ("pack.", packFigures);
} // namespace
