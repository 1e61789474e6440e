#include "editor/FolderOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include <unistd.h>
#endif

namespace velmora
{

namespace
{
#if JUCE_LINUX || JUCE_BSD
    // The program that opens a folder the way the desktop prefers, looked up as the shell would.
    juce::File desktopOpener()
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            const auto candidate =
                juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile ("xdg-open");
            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }
        return {};
    }
#endif

    // Long enough for xdg-open to hand the folder on; a file manager it waits for is let go.
    constexpr int farewellMs = 500;
} // namespace

FolderOpener::~FolderOpener()
{
    if (opener != nullptr)
        opener->waitForProcessToFinish (farewellMs);
}

bool FolderOpener::open (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    hasFailed(); // collects one that has ended
    if (opener != nullptr)
        return true; // still on its way

    const auto program = desktopOpener();
    if (program == juce::File())
        return false;

    auto started = std::make_unique<juce::ChildProcess>();
    if (! started->start (juce::StringArray { program.getFullPathName(), folder.getFullPathName() }, 0))
        return false;

    opener = std::move (started);
    return true;
#else
    return folder.startAsProcess();
#endif
}

bool FolderOpener::hasFailed()
{
    if (opener == nullptr || opener->isRunning())
        return false;

    // isRunning() has collected the ended process; its exit code says whether it found a way.
    const auto failed = opener->getExitCode() != 0;
    opener.reset();
    return failed;
}

} // namespace velmora
