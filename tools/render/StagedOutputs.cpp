#include "StagedOutputs.h"

#include "export/PlainRename.h"
#include "export/UniqueFolder.h"

#include <algorithm>
#include <filesystem>

namespace velmora::render
{

namespace
{
    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    // Folders resolved through links, "." and ".."; the name itself is not followed, since a link in
    // the target's place is replaced rather than written through.
    std::filesystem::path resolved (const juce::File& file)
    {
        const auto path = systemPath (file);
        std::error_code error;
        const auto folder = std::filesystem::weakly_canonical (path.parent_path(), error);
        return error ? path.lexically_normal() : folder / path.filename();
    }

    // Anything in that place, a dangling link included, which exists() would not see.
    bool occupied (const juce::File& file) { return file.exists() || file.isSymbolicLink(); }

#if JUCE_WINDOWS
    // Windows allows none of these characters in a file name, and gives the device names to the
    // device in any folder and with any extension, so a file written there would go nowhere.
    juce::String windowsNameProblem (const juce::String& name)
    {
        for (const auto c : name)
            if (c < 32 || juce::String ("<>:\"/\\|?*").containsChar (c))
                return c < 32 ? "Windows allows no control characters in a file name"
                              : "Windows allows no " + juce::String::charToString (c) + " in a file name";

        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
        const auto numbered = stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
                              && juce::String ("123456789").containsChar (stem.getLastCharacter());
        if (numbered || juce::StringArray { "CON", "PRN", "AUX", "NUL" }.contains (stem))
            return "Windows keeps the name " + stem + " for a device";

        return {};
    }
#endif

    // Empty when the folder a target goes into, or the nearest one that exists, can be written into.
    juce::String folderProblem (const juce::File& target)
    {
        auto folder = target.getParentDirectory();
        while (! folder.exists() && folder != folder.getParentDirectory())
            folder = folder.getParentDirectory();

        if (! folder.isDirectory())
            return "cannot write " + quoted (target) + ": " + quoted (folder) + " is not a folder";

        if (! folder.hasWriteAccess())
            return "cannot write " + quoted (target) + ": no permission to write into " + quoted (folder);

        return {};
    }

    juce::File backupFor (const juce::File& target)
    {
        return target.getParentDirectory().getNonexistentChildFile (
            "." + target.getFileNameWithoutExtension() + "_backup"
                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
            target.getFileExtension(), false);
    }
} // namespace

StagedOutputs::~StagedOutputs()
{
    if (committed)
        return;

    staged.clear();
    for (const auto& f : stagedFolders)
        f.folder.deleteRecursively();

    // Deepest first; a folder that is not empty (somebody else's files) stays.
    for (int i = createdFolders.size(); --i >= 0;)
        createdFolders.getReference (i).deleteFile();
}

juce::String StagedOutputs::checkWritable (const juce::File& target)
{
#if JUCE_WINDOWS
    if (const auto problem = windowsNameProblem (target.getFileName()); problem.isNotEmpty())
        return "cannot write " + quoted (target) + ": " + problem;
#endif

    if (target.isDirectory())
        return "cannot write " + quoted (target) + ": it is a folder";

    return folderProblem (target);
}

juce::String StagedOutputs::checkNewFolder (const juce::File& target)
{
#if JUCE_WINDOWS
    if (const auto problem = windowsNameProblem (target.getFileName()); problem.isNotEmpty())
        return "cannot write " + quoted (target) + ": " + problem;
#endif

    if (occupied (target))
        return "cannot write " + quoted (target) + ": it exists already";

    return folderProblem (target);
}

juce::String StagedOutputs::checkDistinct (const juce::Array<juce::File>& targets)
{
    for (int i = 0; i < targets.size(); ++i)
        for (int j = i + 1; j < targets.size(); ++j)
            if (resolved (targets[i]) == resolved (targets[j]))
                return "two outputs name the same file " + quoted (targets[j]);

    return {};
}

juce::String StagedOutputs::checkOutside (const juce::Array<juce::File>& targets, const juce::File& folder)
{
    const auto inside = resolved (folder);
    for (const auto& target : targets)
    {
        const auto path = resolved (target);
        if (std::mismatch (inside.begin(), inside.end(), path.begin(), path.end()).first == inside.end())
            return "two outputs name the same place: " + quoted (target) + " is in the folder " + quoted (folder);
    }

    return {};
}

bool StagedOutputs::makeFoldersFor (const juce::File& target)
{
    juce::Array<juce::File> missing;
    for (auto folder = target.getParentDirectory(); ! folder.exists() && folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        missing.insert (0, folder);

    for (const auto& folder : missing)
    {
        if (! folder.createDirectory())
            return false;

        createdFolders.add (folder);
    }

    return true;
}

bool StagedOutputs::stage (const juce::File& target, const std::function<bool (const juce::File&)>& write)
{
    if (! makeFoldersFor (target))
        return false;

    staged.push_back (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile));
    return write (staged.back()->getFile());
}

bool StagedOutputs::stageFolder (const juce::File& target, const std::function<bool (const juce::File&)>& write)
{
    if (! makeFoldersFor (target))
        return false;

    const auto folder = makeStagingFolder (target);
    if (folder == juce::File())
        return false;

    stagedFolders.push_back ({ folder, target });
    return write (folder);
}

bool StagedOutputs::commit()
{
    struct Move
    {
        juce::File target, backup; // backup: where the old target waits; none when there was none
        bool movedIn = false;
    };

    std::vector<Move> moves;

    // A folder goes only where nothing is, as it was when the outputs were checked; else it fails here,
    // before anything has moved.
    auto succeeded = std::none_of (stagedFolders.begin(), stagedFolders.end(),
                                   [] (const StagedFolder& f) { return occupied (f.target); });

    // A folder in a target's place (one that a deeper target made, say) is never moved aside: on
    // success its backup would be deleted with everything in it.
    for (size_t i = 0; succeeded && i < staged.size(); ++i)
    {
        const auto target = staged[i]->getTargetFile();
        if (target.isDirectory())
        {
            succeeded = false;
            break;
        }

        auto& move = moves.emplace_back (Move { target, {} });
        if (occupied (target))
        {
            const auto backup = backupFor (target);
            if (! renameWhole (target, backup))
            {
                succeeded = false;
                break;
            }
            move.backup = backup;
        }
    }

    for (size_t i = 0; succeeded && i < staged.size(); ++i)
        succeeded = moves[i].movedIn = renameWhole (staged[i]->getFile(), moves[i].target);

    for (size_t i = 0; succeeded && i < stagedFolders.size(); ++i)
        succeeded = stagedFolders[i].movedIn = renameWhole (stagedFolders[i].folder, stagedFolders[i].target);

    // A folder moved in goes back to where it was staged, to be removed with what else was staged.
    for (const auto& f : stagedFolders)
        if (! succeeded && f.movedIn)
            renameWhole (f.target, f.folder);

    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
    {
        const auto hadTarget = move->backup != juce::File();
        if (succeeded && hadTarget)
            move->backup.deleteFile();

        if (! succeeded)
        {
            if (move->movedIn)
                move->target.deleteFile();
            if (hadTarget)
                renameWhole (move->backup, move->target);
        }
    }

    committed = succeeded;
    return succeeded;
}

} // namespace velmora::render
