#include "StagedOutputs.h"

namespace velmora::render
{

namespace
{
    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

StagedOutputs::~StagedOutputs()
{
    if (committed)
        return;

    staged.clear();

    // Deepest first; a folder that is not empty (somebody else's files) stays.
    for (int i = createdFolders.size(); --i >= 0;)
        createdFolders.getReference (i).deleteFile();
}

juce::String StagedOutputs::checkWritable (const juce::File& target)
{
    if (target.isDirectory())
        return "cannot write " + quoted (target) + ": it is a folder";

    auto folder = target.getParentDirectory();
    while (! folder.exists() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();

    if (! folder.isDirectory())
        return "cannot write " + quoted (target) + ": " + quoted (folder) + " is not a folder";

    if (! folder.hasWriteAccess())
        return "cannot write " + quoted (target) + ": no permission to write into " + quoted (folder);

    return {};
}

bool StagedOutputs::stage (const juce::File& target, const std::function<bool (const juce::File&)>& write)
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

    staged.push_back (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile));
    return write (staged.back()->getFile());
}

bool StagedOutputs::commit()
{
    for (const auto& file : staged)
        if (! file->overwriteTargetFileWithTemporary())
            return false;

    committed = true;
    return true;
}

} // namespace velmora::render
