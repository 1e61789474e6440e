#include "export/UniqueFolder.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace velmora
{

juce::File makeUniqueFolder (const juce::File& root, const juce::String& prefix)
{
#if JUCE_WINDOWS
    // CreateDirectoryW fails when the name is taken (unlike juce::File::createDirectory, which also
    // succeeds for a folder that is already there), so a name that loses a race is drawn again.
    auto& random = juce::Random::getSystemRandom();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = root.getChildFile (prefix + juce::String::toHexString (random.nextInt64()));
        if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr))
            return folder;

        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
#else
    auto pattern = root.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
#endif
}

} // namespace velmora
