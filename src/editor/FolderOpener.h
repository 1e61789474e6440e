#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora
{

// Shows a folder in the system's file manager and finds out whether that worked. On Linux and
// the BSDs the folder is handed to xdg-open, which is waited for (without blocking) so that it is
// never left behind as a defunct process; elsewhere the system's own call does it.
class FolderOpener final
{
public:
    FolderOpener() = default;
    ~FolderOpener();

    // Starts showing `folder`; false when no file manager can be started at all.
    bool open (const juce::File& folder);

    // True once, after an opener started by open() has ended without showing the folder. Called on
    // every tick of the window, it also collects an opener that has ended.
    bool hasFailed();

    // An opener is still running.
    bool isOpening() const noexcept { return opener != nullptr; }

private:
    std::unique_ptr<juce::ChildProcess> opener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderOpener)
};

} // namespace velmora
