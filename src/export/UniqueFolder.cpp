#include "export/UniqueFolder.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#endif

namespace velmora
{

namespace
{
    // Names are drawn until one is free. Unlike juce::File::createDirectory, which also succeeds for a
    // folder that is already there, creating fails when the name is taken, so a name that loses a race
    // is drawn again.
    juce::File makeFreshFolder (const juce::File& root, const juce::String& prefix)
    {
        auto& random = juce::Random::getSystemRandom();

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto folder = root.getChildFile (prefix + juce::String::toHexString (random.nextInt64()));
#if JUCE_WINDOWS
            if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr))
                return folder;

            if (GetLastError() != ERROR_ALREADY_EXISTS)
                return {};
#else
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
                return folder;

            if (errno != EEXIST)
                return {};
#endif
        }
        return {};
    }
} // namespace

juce::File makeUniqueFolder (const juce::File& root, const juce::String& prefix)
{
#if JUCE_WINDOWS
    return makeFreshFolder (root, prefix);
#else
    auto pattern = root.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
#endif
}

juce::File makeStagingFolder (const juce::File& target)
{
    return makeFreshFolder (target.getParentDirectory(), "." + target.getFileName() + "-");
}

} // namespace velmora
