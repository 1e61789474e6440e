/*
 * Checks which folder is handed out for dragged files inside a given temporary folder. Each test
 * prepares a scratch root with nothing, a folder or a link at the expected path, calls
 * `dragFolder`, and inspects the result on disk. A folder of the user's own is reused and closed
 * to others, while a link or another user's folder is passed over for a different one.
 */
#include "EditorHarness.h"

#include "editor/ExportFolders.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using velmora::dragFolder;
using velmora::testing::ScratchFolder;

// Only the owner may write: the folder is safe to put files in. Windows gives each user a
// temporary folder of their own, so there any folder in it is.
bool onlyOwnerWrites (const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.isDirectory() && ! folder.isSymbolicLink();
#else
    struct stat info;
    // `lstat` looks at the entry itself, so a link to a proper folder fails `S_ISDIR`. The mode
    // test needs both write bits clear: 0755 passes, 0777 does not.
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#endif
}

TEST (DragFolder, IsMadeInTheTemporaryFolderForThisUserOnly)
{
    ScratchFolder root;
    const auto expected = root.folder.getChildFile ("QLM Velmora");

    EXPECT_EQ (dragFolder (root.folder), expected);
    EXPECT_TRUE (onlyOwnerWrites (expected));
    EXPECT_EQ (dragFolder (root.folder), expected) << "used again once it exists";
}

#if ! JUCE_WINDOWS // a temporary folder shared between users, as POSIX systems have
TEST (DragFolder, OneOfOursThatOthersCouldWriteIsClosedToThem)
{
    ScratchFolder root;
    const auto shared = root.folder.getChildFile ("QLM Velmora");
    // The mode is set by a separate `chmod` because the umask can take write bits away when a
    // folder is created.
    ASSERT_TRUE (shared.createDirectory());
    ::chmod (shared.getFullPathName().toRawUTF8(), 0777);

    EXPECT_EQ (dragFolder (root.folder), shared);
    EXPECT_TRUE (onlyOwnerWrites (shared));
}

TEST (DragFolder, ASymbolicLinkAtThePathIsNeverFollowed)
{
    ScratchFolder root;
    const auto elsewhere = root.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto link = root.folder.getChildFile ("QLM Velmora");
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, false));

    const auto folder = dragFolder (root.folder);

    EXPECT_NE (folder, link);
    // Comparing with the link alone would not notice the link's target being returned under its
    // real path.
    EXPECT_NE (folder.getLinkedTarget(), elsewhere);
    EXPECT_EQ (folder.getParentDirectory(), root.folder);
    EXPECT_TRUE (onlyOwnerWrites (folder));
    EXPECT_EQ (dragFolder (root.folder), folder) << "the private folder is kept for later drags";
}

TEST (DragFolder, AFolderOfAnotherUserIsLeftAlone)
{
    // Root is also the case where file permissions would not stop a write, so only the owner can
    // tell the folder apart.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";

    ScratchFolder root;
    const auto theirs = root.folder.getChildFile ("QLM Velmora");
    ASSERT_TRUE (theirs.createDirectory());
    ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    const auto folder = dragFolder (root.folder);

    EXPECT_NE (folder, theirs);
    EXPECT_TRUE (onlyOwnerWrites (folder));
    struct stat info;
    ASSERT_EQ (::lstat (theirs.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, 65534u) << "their folder is not taken over";
}

#endif

TEST (DragFolder, NoFolderAtAllWhenTheTemporaryFolderIsMissing)
{
    ScratchFolder root;
    // An empty `juce::File` is the failure value, which callers have to check for before building
    // a path from it.
    EXPECT_EQ (dragFolder (root.folder.getChildFile ("missing")), juce::File());
}

} // namespace
