/*
 * Finds and moves the user's Documents folder, through the shell on Windows; elsewhere JUCE finds
 * it and a move is refused.
 */
#include "ScratchDocuments.h"

#if JUCE_WINDOWS
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace velmora::testing
{

#if JUCE_WINDOWS
juce::File documentsFolder()
{
    PWSTR path = nullptr;
    juce::File folder;
    // Without verifying, the path comes back even if the folder is missing.
    if (SHGetKnownFolderPath (FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        folder = juce::File (juce::String (path));
    // Must be freed even after a failure; null does no harm.
    CoTaskMemFree (path);
    return folder;
}

bool moveDocumentsFolder (const juce::File& folder)
{
    return SHSetKnownFolderPath (FOLDERID_Documents, 0, nullptr, folder.getFullPathName().toWideCharPointer()) == S_OK;
}
#else
juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

bool moveDocumentsFolder (const juce::File&) { return false; }
#endif

} // namespace velmora::testing
