#pragma once

#include "export/UniqueFolder.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

#if ! JUCE_WINDOWS
#include <signal.h>
#include <sys/resource.h>
#endif

namespace velmora::test
{

// A fresh, empty folder under the system's temporary folder, this process's own, deleted with
// everything in it.
struct ScratchFolder
{
    ScratchFolder()
    {
        // Without it a test would write wherever an empty path leads.
        if (folder == juce::File())
        {
            std::fprintf (stderr, "no scratch folder could be made in the temporary folder\n");
            std::abort();
        }
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    const juce::File folder =
        makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "velmora-test-");
};

#if ! JUCE_WINDOWS
// While alive, this process cannot grow any file beyond maxBytes: writes past it fail as on a full
// disk. Works for root too, where a read-only folder would not stop anything.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
#endif

inline juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

} // namespace velmora::test
