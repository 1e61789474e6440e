/*
 * Renames files and folders through std::filesystem, after converting their juce paths to the
 * platform's own form.
 */
#include "export/PlainRename.h"

namespace velmora
{

std::filesystem::path systemPath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}

bool renameWhole (const juce::File& from, const juce::File& to)
{
    // With an error code passed in, a rename the system refuses returns false here instead of
    // throwing.
    std::error_code error;
    std::filesystem::rename (systemPath (from), systemPath (to), error);
    return ! error;
}

} // namespace velmora
