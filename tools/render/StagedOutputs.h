#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::render
{

// Output files, and folders of them, are first written beside their targets and moved into place only
// once every one of them was written, so a run that fails halfway leaves the user's files and folders
// as they were.
class StagedOutputs
{
public:
    StagedOutputs() = default;
    ~StagedOutputs(); // without a successful commit: removes what it staged and any folder it made

    // Empty when target looks writable (checked before anything is rendered), else the problem.
    static juce::String checkWritable (const juce::File& target);

    // Empty when a new folder can be made at target (nothing is there, and it looks writable), else the
    // problem. A folder is never put over anything: unlike a file, one already there may hold files of
    // the user's own, which replacing it would delete and writing into it would mix with the new ones.
    static juce::String checkNewFolder (const juce::File& target);

    // Empty when no two of the targets are the same file, however their paths are spelt, else the problem.
    static juce::String checkDistinct (const juce::Array<juce::File>& targets);

    // Empty when none of the targets is the folder or lies inside it, however their paths are spelt,
    // else the problem.
    static juce::String checkOutside (const juce::Array<juce::File>& targets, const juce::File& folder);

    // Lets write() fill a temporary file beside target; false when it fails.
    bool stage (const juce::File& target, const std::function<bool (const juce::File&)>& write);

    // Lets write() fill a new hidden folder beside target, where nothing may be; false when it fails.
    bool stageFolder (const juce::File& target, const std::function<bool (const juce::File&)>& write);

    // Moves every staged file over its target and every staged folder to its own, all or nothing: the
    // old targets of the files are first moved aside beside themselves, and when any step fails (a
    // folder's target is taken, say) every target is put back as it was.
    bool commit();

private:
    struct StagedFolder
    {
        juce::File folder, target;
        bool movedIn = false;
    };

    bool makeFoldersFor (const juce::File& target);

    std::vector<std::unique_ptr<juce::TemporaryFile>> staged;
    std::vector<StagedFolder> stagedFolders;
    juce::Array<juce::File> createdFolders; // deepest last
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedOutputs)
};

} // namespace velmora::render
