/*
 * Runs each registered group that could hold a requested figure, then filters the figures
 * themselves by full name.
 */
#include "Bench.h"

#include <cstdio>

namespace velmora::bench
{

std::vector<Group>& registry()
{
    // Built on first call, so registrations made during static initialisation find a live vector
    // whatever their order.
    static std::vector<Group> groups;
    return groups;
}

bool Reporter::wants (const std::string& namePrefix) const
{
    // Both directions count: "ed" and "editor.frame" must each run the group "editor.".
    return namePrefix.rfind (prefix, 0) == 0 || prefix.rfind (namePrefix, 0) == 0;
}

void Reporter::figure (const std::string& name, double value, const std::string& unit) const
{
    if (name.rfind (prefix, 0) == 0)
    {
        std::printf ("%s %.6g %s\n", name.c_str(), value, unit.c_str());
        // Piped output is usually block-buffered; flushing shows each figure while later groups
        // still run.
        std::fflush (stdout);
    }
}

} // namespace velmora::bench

int main (int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::string (argv[1]).rfind ("-", 0) == 0))
    {
        std::fprintf (stderr, "usage: velmora-bench [PREFIX]\n"
                              "Prints one figure per line as 'name value unit'; with PREFIX, only the figures\n"
                              "whose names start with it.\n");
        return 2;
    }

    const velmora::bench::Reporter reporter (argc == 2 ? argv[1] : "");

    for (const auto& group : velmora::bench::registry())
        if (reporter.wants (group.namePrefix))
            group.run (reporter);

    return 0;
}
