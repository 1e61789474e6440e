#include "editor/ExportFolders.h"
#include "export/UniqueFolder.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora
{

namespace
{
    const char* const sharedDragFolderName = "QLM Velmora";

#if ! JUCE_WINDOWS
    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info;

        // lstat, not stat: a symbolic link planted at this path must not be followed.
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
               && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    // Makes the folder if it is missing; one of ours that others may write to is closed to them,
    // which is safe because nobody else can move a folder we own out of a sticky temporary folder.
    bool claimSharedFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toRawUTF8();

        if (::mkdir (path, 0700) != 0 && errno != EEXIST)
            return false;

        struct stat info;
        if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return false;

        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod (path, 0700) != 0)
            return false;

        return isPrivateFolder (folder);
    }
#endif
} // namespace

juce::File exportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quillmere")
        .getChildFile ("Velmora Exports");
}

juce::File dragFolder (const juce::File& root)
{
    const auto shared = root.getChildFile (sharedDragFolderName);

#if JUCE_WINDOWS
    // The temporary folder belongs to the user alone here. Like mkdir elsewhere, nothing is made
    // when the temporary folder itself is missing.
    return root.isDirectory() && shared.createDirectory() ? shared : juce::File();
#else
    if (claimSharedFolder (shared))
        return shared;

    // Drags happen on the message thread only.
    static juce::File privateFallback;

    if (privateFallback == juce::File() || privateFallback.getParentDirectory() != root
        || ! isPrivateFolder (privateFallback))
        privateFallback = makeUniqueFolder (root, juce::String (sharedDragFolderName) + "-");

    return privateFallback;
#endif
}

juce::File newDragFileFolder (const juce::File& root)
{
    const auto folder = dragFolder (root);
    if (folder == juce::File())
        return {};

    return makeUniqueFolder (folder, "drag-");
}

} // namespace velmora
