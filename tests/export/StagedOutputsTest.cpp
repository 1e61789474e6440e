#include "../../tools/render/StagedOutputs.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace velmora
{
namespace
{
    // Every file and folder under root, hidden ones included, with the text of each file; paths
    // spelt with forward slashes on every system.
    std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> entries;
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            entries[entry.getRelativePathFrom (root).replaceCharacter ('\\', '/')] = entry.loadFileAsString();
        return entries;
    }

    std::function<bool (const juce::File&)> writing (const char* text)
    {
        return [text] (const juce::File& file) { return file.replaceWithText (text); };
    }
} // namespace

TEST (StagedOutputs, CommitReplacesEveryTargetAndLeavesNothingElse)
{
    const test::ScratchFolder scratch;
    ASSERT_TRUE ((scratch / "old.wav").replaceWithText ("earlier"));

    {
        render::StagedOutputs outputs;
        ASSERT_TRUE (outputs.stage (scratch / "old.wav", writing ("new wav")));
        ASSERT_TRUE (outputs.stage (scratch / "new/deeper/loop.mid", writing ("new midi")));
        ASSERT_TRUE (outputs.commit());
    }

    const std::map<juce::String, juce::String> expected {
        { "old.wav", "new wav" }, { "new", "" }, { "new/deeper", "" }, { "new/deeper/loop.mid", "new midi" }
    };
    EXPECT_EQ (snapshot (scratch.folder), expected);
}

// Whichever step of the commit fails, every target ends as it was: replaced ones get their old
// contents back, new ones and the folder made for one are gone, and no backup is left. The last
// target fails either while the old targets are moved aside (it is a folder) or after the others
// were moved in (its staged file is gone).
TEST (StagedOutputs, AFailedCommitPutsEveryTargetBack)
{
    for (const bool lastIsAFolder : { true, false })
    {
        SCOPED_TRACE (lastIsAFolder ? "the last target is a folder" : "the last staged file is gone");
        const test::ScratchFolder scratch;
        ASSERT_TRUE ((scratch / "old.wav").replaceWithText ("earlier wav"));
        ASSERT_TRUE ((scratch / "old.mid").replaceWithText ("earlier midi"));
        if (lastIsAFolder)
        {
            ASSERT_TRUE ((scratch / "last").createDirectory());
            ASSERT_TRUE ((scratch / "last").getChildFile ("inside").replaceWithText ("somebody's file"));
        }

        const auto before = snapshot (scratch.folder);
        {
            render::StagedOutputs outputs;
            ASSERT_TRUE (outputs.stage (scratch / "old.wav", writing ("new")));
            ASSERT_TRUE (outputs.stage (scratch / "new/loop.wav", writing ("new")));
            ASSERT_TRUE (outputs.stage (scratch / "old.mid", writing ("new")));

            juce::File stagedLast;
            ASSERT_TRUE (outputs.stage (scratch / "last",
                                        [&] (const juce::File& f)
                                        {
                                            stagedLast = f;
                                            return f.replaceWithText ("new");
                                        }));
            if (! lastIsAFolder)
            {
                ASSERT_TRUE (stagedLast.deleteFile());
            }

            EXPECT_FALSE (outputs.commit());
        }

        EXPECT_EQ (snapshot (scratch.folder), before);
    }
}

// A staged folder is moved in whole with the files, or, when its place has been taken since it was
// checked, nothing moves: the files keep their old contents and neither the folder nor a backup is left.
TEST (StagedOutputs, AFolderMovesInWholeOrNotAtAll)
{
    for (const bool placeTaken : { false, true })
    {
        SCOPED_TRACE (placeTaken ? "the folder's place is taken" : "the folder's place is free");
        const test::ScratchFolder scratch;
        ASSERT_TRUE ((scratch / "old.wav").replaceWithText ("earlier"));
        const auto before = snapshot (scratch.folder);

        {
            render::StagedOutputs outputs;
            ASSERT_TRUE (outputs.stage (scratch / "old.wav", writing ("new wav")));
            ASSERT_TRUE (outputs.stageFolder (scratch / "new/stems", [] (const juce::File& folder)
                                              { return folder.getChildFile ("kick.wav").replaceWithText ("kick"); }));
            if (placeTaken)
            {
                ASSERT_TRUE ((scratch / "new/stems").createDirectory());
            }

            EXPECT_EQ (outputs.commit(), ! placeTaken);
        }

        if (placeTaken)
        {
            ASSERT_TRUE ((scratch / "new/stems").deleteFile()) << "the folder made in its place, empty";
            ASSERT_TRUE ((scratch / "new").deleteFile());
            EXPECT_EQ (snapshot (scratch.folder), before);
        }
        else
        {
            const std::map<juce::String, juce::String> expected {
                { "old.wav", "new wav" }, { "new", "" }, { "new/stems", "" }, { "new/stems/kick.wav", "kick" }
            };
            EXPECT_EQ (snapshot (scratch.folder), expected);
        }
    }
}

} // namespace velmora
