#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::render
{

// Output files are first written beside their targets and moved into place only once every one of
// them was written, so a run that fails halfway leaves the user's files and folders as they were.
class StagedOutputs
{
public:
    StagedOutputs() = default;
    ~StagedOutputs(); // without a successful commit: removes the staged files and any folder it made

    // Empty when target looks writable (checked before anything is rendered), else the problem.
    static juce::String checkWritable (const juce::File& target);

    // Empty when no two of the targets are the same file, however their paths are spelt, else the problem.
    static juce::String checkDistinct (const juce::Array<juce::File>& targets);

    // Lets write() fill a temporary file beside target; false when it fails.
    bool stage (const juce::File& target, const std::function<bool (const juce::File&)>& write);

    // Moves every staged file over its target, all or nothing: the old targets are first moved aside
    // beside themselves, and when any step fails every target is put back as it was.
    bool commit();

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> staged;
    juce::Array<juce::File> createdFolders; // deepest last
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedOutputs)
};

} // namespace velmora::render
