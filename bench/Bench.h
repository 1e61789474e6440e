#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

// A tiny benchmark registry: each benchmark file registers groups of figures, and velmora-bench
// prints those whose names start with the prefix given on its command line, as "name value unit".

namespace velmora::bench
{

class Reporter
{
public:
    explicit Reporter (std::string prefixToShow) : prefix (std::move (prefixToShow)) {}

    // True when at least one figure starting with namePrefix would be printed: lets a group skip
    // expensive work nobody asked for.
    bool wants (const std::string& namePrefix) const;

    void figure (const std::string& name, double value, const std::string& unit) const;

private:
    std::string prefix;
};

struct Group
{
    std::string namePrefix;
    std::function<void (const Reporter&)> run;
};

std::vector<Group>& registry();

struct Registration
{
    Registration (std::string namePrefix, std::function<void (const Reporter&)> run)
    {
        registry().push_back ({ std::move (namePrefix), std::move (run) });
    }
};

// Seconds of wall-clock time spent in fn.
template <typename Fn>
double secondsFor (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// CPU seconds this thread spent in fn: time the machine gave to other work does not count, which
// keeps a frame's figure steady on a shared machine.
template <typename Fn>
double threadSecondsFor (Fn&& fn)
{
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    };
    const auto start = now();
    fn();
    return now() - start;
}

// CPU seconds of this process so far: other load on a shared machine does not count.
inline double cpuSeconds() { return static_cast<double> (std::clock()) / CLOCKS_PER_SEC; }

// CPU seconds of the fastest of several runs of fn: the least disturbed one on a shared machine.
template <typename Fn>
double fastestOf (int runs, Fn&& fn)
{
    double best = 0.0;
    for (int run = 0; run < runs; ++run)
    {
        const double start = cpuSeconds();
        fn();
        const double elapsed = cpuSeconds() - start;
        best = run == 0 ? elapsed : std::min (best, elapsed);
    }
    return best;
}

} // namespace velmora::bench
