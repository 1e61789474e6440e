#include "editor/ExportStrip.h"
#include "EditorHarness.h"
#include "export/HeldRenders.h"
#include "theme/LookAndFeel.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace
{
using namespace velmora;
using velmora::testing::dispatchUntil;
using velmora::testing::findButton;
using velmora::testing::mouseAt;
using velmora::testing::openQuestion;
using velmora::testing::ScratchFolder;
using velmora::testing::ScratchHome;

// A file that cannot be read gives an empty block, which still differs from the text the tests put
// into their files.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// A file's bytes as a vector: juce::MemoryBlock compares two empty blocks through memcmp of null
// pointers, which the sanitizers rightly refuse.
using Bytes = std::vector<uint8_t>;
using FolderContents = std::map<juce::String, Bytes>;

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return block.isEmpty() ? Bytes() : Bytes (data, data + block.getSize());
}

// Everything in a folder, hidden or not, by name: a file's bytes, or a folder's name alone.
FolderContents contentsOfFolder (const juce::File& folder)
{
    FolderContents contents;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        contents[child.getFileName()] = child.isDirectory() ? Bytes() : bytesOf (contentsOf (child));
    return contents;
}

// What a folder made by the stems of `loop` holds.
FolderContents stemsOf (const ExportSnapshot& loop)
{
    FolderContents contents;
    for (const auto& stem : renderStems (loop))
        contents[stem.name] = bytesOf (stem.bytes);
    return contents;
}

// Clicks a button of the open question and waits until the strip has its answer: the question is
// deleted once it has closed and passed the answer on.
void answerQuestion (const juce::String& button)
{
    const juce::Component::SafePointer<juce::AlertWindow> question (openQuestion());
    ASSERT_NE (question, nullptr);
    question->triggerButtonClick (button);
    ASSERT_TRUE (dispatchUntil ([&question] { return question == nullptr; })) << "the question never closed";
}

// The strip in a window of the plug-in's look, exporting a loop the test changes at will.
struct Strip
{
    Strip()
    {
        // Set on the window and not on the strip, so that whatever opens inside the window
        // inherits the same look.
        window.setLookAndFeel (&look);
        window.setSize (1120, 744);
        window.addAndMakeVisible (strip);
        strip.setBounds (0, 700, 1120, 44);
    }

    ~Strip()
    {
        // The window lets go of the strip and the look while all of them still exist; after this
        // body the members are destroyed from the last to the first.
        window.removeChildComponent (&strip);
        window.setLookAndFeel (nullptr);
    }

    // Frames of the window until nothing renders, and one more to report.
    void finish()
    {
        while (strip.isExporting())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            strip.update (juce::Time::getMillisecondCounterHiRes());
        }
        strip.update (juce::Time::getMillisecondCounterHiRes());
    }

    ExportSnapshot snapshotOf (ExportTarget which) const { return takeSnapshot (settings, {}, which, 124.0, 48000.0); }
    ExportSnapshot snapshot() const { return snapshotOf (strip.getTarget()); }
    ExportSnapshot loop() const { return snapshotOf (ExportTarget::wholeLoop()); }

    // Starts where a file has already been chosen, without any browser. If that file exists the
    // question is left open and nothing is written yet; answer() takes it from there.
    void save (const juce::File& chosen)
    {
        strip.finishSave (chosen, ExportFormat::midi, snapshot());
        finish();
    }

    void answer (const juce::String& button)
    {
        answerQuestion (button);
        finish();
    }

    void dragMidi()
    {
        auto& midi = dynamic_cast<ExportButton&> (*findButton (strip, "MIDI"));
        // Stands in for the system's drag and drop, so that the gesture runs through the button
        // without a real drag taking over the mouse.
        midi.startDrag = [] (const juce::File&) {};
        const juce::Point<float> start { 10.0f, 10.0f };
        midi.mouseDown (mouseAt (midi, start, start));
        // The press is at (10, 10) and the move goes 8 pixels up to (10, 2). The button is still
        // held during finish(), so the export is done before the release at (10, -20), above the
        // button's top edge.
        midi.mouseDrag (mouseAt (midi, start.translated (0.0f, -8.0f), start));
        finish();
        // Called through Component, where mouseUp is public.
        static_cast<juce::Component&> (midi).mouseUp (mouseAt (midi, start.translated (0.0f, -30.0f), start));
        finish();
    }

    // Clicks a format's button and returns JUCE's browser, open inside the window.
    juce::FileChooserDialogBox* saveThroughBrowser (ExportFormat format)
    {
        strip.saveExport (format);
        return dispatchUntil ([this] { return openBrowser() != nullptr; }) ? openBrowser() : nullptr;
    }

    // Clicks STEMS, and then Save in JUCE's browser as it opens.
    void saveStemsThroughBrowser()
    {
        findButton (strip, "STEMS")->triggerClick();
        ASSERT_TRUE (dispatchUntil ([this] { return openBrowser() != nullptr; })) << "the browser never opened";
        auto* save = findButton (*openBrowser(), "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        ASSERT_TRUE (dispatchUntil ([this] { return openBrowser() == nullptr; })) << "the browser never closed";
    }

    // Null when no browser is open, which the tests also use to check that it has closed again.
    juce::FileChooserDialogBox* openBrowser() const
    {
        for (auto* child : window.getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                return box;
        return nullptr;
    }

    theme::LookAndFeel look;
    juce::Component window;
    Settings settings;
    ExportStrip strip { window, [this] (ExportTarget which) { return snapshotOf (which); } };
};

// After a save of "take.mid" that found an older "take.mid", each thing the user may do next, and what
// the status line says then.
TEST (ExportStrip, TheStatusLineOnlyReportsWhatHappened)
{
    const auto saved = juce::String ("Saved take.mid");
    const auto idle = ExportStrip::idleHint;

    // Each act begins with the question about take.mid still open, and status is the line expected
    // once the act is over.
    const struct
    {
        const char* what;
        std::function<void (Strip&, const juce::File& take)> act;
        juce::String status;
    } cases[] = {
        { "replace", [] (Strip& s, const juce::File&) { s.answer ("Replace"); }, saved },
        { "cancel", [] (Strip& s, const juce::File&) { s.answer ("Cancel"); },
          "Cancelled: take.mid was left as it was" },
        { "a setting changes (as RANDOM changes them)",
          [] (Strip& s, const juce::File&)
          {
              // Replacing first puts "Saved take.mid" on the status line; the change of key must
              // then take it away, since the saved file no longer matches the settings.
              s.answer ("Replace");
              s.settings.key = 3;
              s.finish();
          },
          idle },
        { "another target",
          [] (Strip& s, const juce::File&)
          {
              s.answer ("Replace");
              s.strip.selectTarget (ExportTarget::only (kick));
              s.finish();
          },
          idle },
        { "a drag",
          [] (Strip& s, const juce::File&)
          {
              s.answer ("Replace");
              s.dragMidi();
          },
          idle },
        { "a write that fails",
          [] (Strip& s, const juce::File& take)
          {
              s.answer ("Replace");
              // "plain" is a file, so no folder of that name can be made and the write has to
              // fail. Nothing exists at the path either, so no question comes up.
              s.save (take.getSiblingFile ("plain").getChildFile ("inside.mid"));
          },
          "Could not write inside.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new home folder and a new strip for each case, so no file or status carries over from
        // the one before.
        ScratchHome home;
        Strip s;
        const auto take = home.home.folder.getChildFile ("take.mid");
        ASSERT_TRUE (take.replaceWithText ("an earlier take"));
        ASSERT_TRUE (take.getSiblingFile ("plain").replaceWithText ("a file, not a folder"));
        const auto before = contentsOf (take);

        s.save (take);
        EXPECT_EQ (s.strip.getStatus(), idle) << "nothing happened yet: the question is open";
        c.act (s, take);

        EXPECT_EQ (s.strip.getStatus(), c.status);
        // The bytes must be the old ones after "cancel" and different ones after the other five,
        // all of which answer Replace first. In the failing case it is the second write that
        // fails, so take.mid has already changed by then.
        EXPECT_EQ (contentsOf (take) == before, juce::String (c.what) == "cancel");
        EXPECT_EQ (openQuestion(), nullptr);
    }
}

// JUCE's own browser (used where the system has no save dialog) never asks about an existing file
// itself: the question is the strip's, the same as on every other path.
TEST (ExportStrip, TheFileBrowserLeadsToTheSameQuestion)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this drives JUCE's own browser, used where there is no platform save dialog";

    ScratchHome home;
    Strip s;
    auto* box = s.saveThroughBrowser (ExportFormat::midi);
    ASSERT_NE (box, nullptr);
    const auto folder = s.strip.currentExportFolder();
    const auto existing = folder.getChildFile ("QLM Velmora Loop Am 124 BPM.mid");
    ASSERT_TRUE (existing.replaceWithText ("an earlier take"));
    const auto before = contentsOf (existing);

    auto* save = findButton (*box, "Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    ASSERT_TRUE (dispatchUntil ([] { return openQuestion() != nullptr; })) << "no question was asked";

    auto* question = openQuestion();
    EXPECT_EQ (question->getName(), "Replace \"QLM Velmora Loop Am 124 BPM.mid\"?");
    EXPECT_EQ (s.openBrowser(), nullptr);

    s.answer ("Cancel");
    EXPECT_EQ (openQuestion(), nullptr) << "one question, not two";
    EXPECT_EQ (contentsOf (existing), before);
    EXPECT_EQ (s.strip.getStatus(), "Cancelled: QLM Velmora Loop Am 124 BPM.mid was left as it was");
}

// The veil over the window, when one is up.
const juce::Component* veilOver (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (dynamic_cast<Dimmer*> (child) != nullptr && child->isVisible()
            && child->getBounds() == window.getLocalBounds())
            return child;
    return nullptr;
}

// The browser says what it saves in its heading, right above the list (no blank band), its labels
// are upper case like the window's, and the window is dimmed behind it until it closes.
TEST (ExportStrip, TheBrowserSaysWhatItSavesOverADimmedWindow)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this drives JUCE's own browser, used where there is no platform save dialog";

    const struct
    {
        ExportTarget target;
        std::optional<ExportFormat> format; // none for the stems
        const char* title;
        const char* label;
    } cases[] = {
        { ExportTarget::only (kick), ExportFormat::wav, "Save WAV: Kick", "FILE" },
        { ExportTarget::wholeLoop(), ExportFormat::midi, "Save MIDI: Loop", "FILE" },
        { ExportTarget::only (hats), std::nullopt, "Save stems: Loop", "FOLDER" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        ScratchHome home;
        Strip s;
        // On the screen, where Cancel hides the browser and so ends it.
        s.window.addToDesktop (0);
        s.window.setVisible (true);
        s.strip.selectTarget (c.target);
        EXPECT_EQ (veilOver (s.window), nullptr);

        if (c.format.has_value())
            s.strip.saveExport (*c.format);
        else
            s.strip.saveStems();
        ASSERT_TRUE (dispatchUntil ([&s] { return s.openBrowser() != nullptr; }));
        auto& box = *s.openBrowser();

        EXPECT_EQ (box.getName(), c.title);
        const auto* veil = veilOver (s.window);
        ASSERT_NE (veil, nullptr);
        EXPECT_LT (s.window.getIndexOfChildComponent (veil), s.window.getIndexOfChildComponent (&box))
            << "under the dialog";

        // The list starts right under the heading's one line.
        juce::FileBrowserComponent* browser = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = b;
                find (*child);
            }
        };
        find (box);
        ASSERT_NE (browser, nullptr);
        EXPECT_LE (box.getLocalArea (browser, browser->getLocalBounds()).getY(), box.getY() + 64);
        EXPECT_LE (browser->getY(), 36) << "within the box's content";

        bool labelled = false;
        std::function<void (juce::Component&)> label = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == c.label)
                    labelled = true;
                label (*child);
            }
        };
        label (*browser);
        EXPECT_TRUE (labelled) << c.label;

        findButton (box, "Cancel")->triggerClick();
        ASSERT_TRUE (dispatchUntil ([&s] { return s.openBrowser() == nullptr; }));
        EXPECT_EQ (veilOver (s.window), nullptr);
    }
}

// Replacing cannot be undone: the question's Replace is drawn as the destructive choice and Cancel
// is the default that Return chooses; the window is dimmed while it is asked.
TEST (ExportStrip, TheReplaceQuestionDefaultsToCancel)
{
    ScratchHome home;
    Strip s;
    const auto existing = s.strip.currentExportFolder().getChildFile ("QLM Velmora Loop Am 124 BPM.mid");
    ASSERT_TRUE (existing.replaceWithText ("an earlier take"));
    const auto before = contentsOf (existing);

    s.strip.finishSave (existing, ExportFormat::midi, s.snapshot());
    auto* question = openQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_NE (veilOver (s.window), nullptr);

    auto* replace = dynamic_cast<juce::TextButton*> (findButton (*question, "Replace"));
    auto* cancel = dynamic_cast<juce::TextButton*> (findButton (*question, "Cancel"));
    ASSERT_TRUE (replace != nullptr && cancel != nullptr);
    EXPECT_TRUE (static_cast<bool> (replace->getProperties()["destructive"]));
    EXPECT_TRUE (static_cast<bool> (cancel->getProperties()["primary"]));
    EXPECT_FALSE (replace->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));

    // Drawn apart: Replace in the clip colour, Cancel filled.
    const auto face = [] (juce::Button& b) { return b.createComponentSnapshot (b.getLocalBounds()); };
    EXPECT_NE (face (*replace).getPixelAt (replace->getWidth() / 2, 1),
               face (*cancel).getPixelAt (cancel->getWidth() / 2, 1));

    EXPECT_TRUE (static_cast<juce::Component*> (question)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The answer reaches the strip after the question has gone, once the modal loop hands it on.
    ASSERT_TRUE (dispatchUntil ([&s] { return openQuestion() == nullptr && veilOver (s.window) == nullptr; }));
    s.finish();
    EXPECT_EQ (contentsOf (existing), before);
    EXPECT_EQ (s.strip.getStatus(), "Cancelled: QLM Velmora Loop Am 124 BPM.mid was left as it was");
}

TEST (ExportStrip, DialogsWearTheWindowsColours)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this opens JUCE's own browser, used where there is no platform save dialog";

    ScratchHome home;
    Strip s;
    auto* box = s.saveThroughBrowser (ExportFormat::wav);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &s.look);
    EXPECT_EQ (box->getBackgroundColour(), theme::colour::plate);

    for (auto* part : box->getChildren())
        for (auto* inner : part->getChildren())
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (inner))
            {
                EXPECT_EQ (browser->findColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId),
                           theme::colour::plateHi);
                EXPECT_EQ (browser->findColour (juce::DirectoryContentsDisplayComponent::textColourId),
                           theme::colour::text);
            }

    box->exitModalState (0);
    ASSERT_TRUE (dispatchUntil ([&s] { return s.openBrowser() == nullptr; })) << "the browser never closed";

    const auto existing = home.home.folder.getChildFile ("take.mid");
    ASSERT_TRUE (existing.replaceWithText ("an earlier take"));
    s.strip.finishSave (existing, ExportFormat::midi, s.snapshot());
    auto* question = openQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (&question->getLookAndFeel(), &s.look);
    EXPECT_EQ (question->findColour (juce::AlertWindow::backgroundColourId), theme::colour::plate);
    EXPECT_EQ (question->findColour (juce::AlertWindow::textColourId), theme::colour::text);
    EXPECT_EQ (s.look.getAlertWindowMessageFont().getTypefaceName(), theme::body (14.0f).getTypefaceName());
    answerQuestion ("Cancel");
}

// JUCE's stock question box draws its icon partly outside the box; ours stays inside at any scale.
TEST (ExportStrip, TheQuestionsIconIsWholeAtOneAndTwoPixelsPerPoint)
{
    ScratchHome home;
    Strip s;
    const auto existing = home.home.folder.getChildFile ("take.mid");
    ASSERT_TRUE (existing.replaceWithText ("an earlier take"));
    s.strip.finishSave (existing, ExportFormat::midi, s.snapshot());
    auto* question = openQuestion();
    ASSERT_NE (question, nullptr);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = question->createComponentSnapshot (question->getLocalBounds(), true, scale);

        // The icon's ring is drawn in the accent colour; find where it lies.
        juce::Rectangle<int> ring;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getPixelARGB().getNativeARGB() == theme::colour::accent.getARGB())
                    ring = ring.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ring.getUnion ({ x, y, 1, 1 });

        ASSERT_FALSE (ring.isEmpty()) << "the icon is drawn";
        EXPECT_TRUE (image.getBounds().reduced (juce::roundToInt (8 * scale)).contains (ring))
            << "the icon keeps clear of the edges: " << ring.toString();
        EXPECT_GT (ring.getWidth(), juce::roundToInt (30 * scale)) << "and is whole";
    }

    answerQuestion ("Cancel");
}

// STEMS in JUCE's browser proposes a folder named like the loop in the export folder, and makes it with
// every stem of the whole loop, though a single part is the target. A second click proposes the same
// folder, which is there now: the one question before it is replaced is the strip's, as for a file.
TEST (ExportStrip, StemsGoIntoTheFolderTheBrowserNames)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this drives JUCE's own browser, used where there is no platform save dialog";

    ScratchHome home;
    Strip s;
    s.settings.bars = 1;
    s.strip.selectTarget (ExportTarget::only (kick));
    const auto folder = s.strip.currentExportFolder().getChildFile ("QLM Velmora Loop Am 124 BPM");

    s.saveStemsThroughBrowser();
    s.finish();
    EXPECT_EQ (s.strip.getStatus(), "Saved QLM Velmora Loop Am 124 BPM");
    const auto saved = contentsOfFolder (folder);
    EXPECT_EQ (saved, stemsOf (s.loop()));
    EXPECT_EQ (contentsOfFolder (folder.getParentDirectory()).size(), 1u) << "nothing beside it, hidden or not";

    s.saveStemsThroughBrowser();
    ASSERT_TRUE (dispatchUntil ([] { return openQuestion() != nullptr; })) << "no question was asked";
    EXPECT_EQ (openQuestion()->getName(), "Replace \"QLM Velmora Loop Am 124 BPM\"?");

    s.answer ("Cancel");
    EXPECT_EQ (openQuestion(), nullptr) << "one question, not two";
    EXPECT_EQ (contentsOfFolder (folder), saved);
    EXPECT_EQ (s.strip.getStatus(), "Cancelled: QLM Velmora Loop Am 124 BPM was left as it was");
}

// Stems saved into the place the dialog named, in each state that place can be in, and what the status
// line says then. A folder there is replaced whole, by exactly the new stems, or left exactly as it was.
TEST (ExportStrip, StemsReplaceAFolderOnlyWholeAndWhenTheUserSaysSo)
{
    const juce::String saved = "Saved take", kept = "Cancelled: take was left as it was",
                       failed = "Could not write take";

    const struct
    {
        const char* what;
        std::function<void (const juce::File& place)> prepare;
        const char* answer; // to the question, when one is asked
        const juce::String& status;
        bool stems; // the place holds the new stems, or else what it held before
    } cases[] = {
        { "nothing there", [] (const juce::File&) {}, nullptr, saved, true },
        { "a folder there, replaced",
          [] (const juce::File& place)
          {
              place.createDirectory();
              place.getChildFile ("an earlier take.wav").replaceWithText ("an earlier take");
              place.getChildFile ("QLM Velmora Loop Am 124 BPM.wav").replaceWithText ("a stale loop");
          },
          "Replace", saved, true },
        { "a folder there, kept",
          [] (const juce::File& place)
          {
              place.createDirectory();
              place.getChildFile ("an earlier take.wav").replaceWithText ("an earlier take");
          },
          "Cancel", kept, false },
        { "an empty folder there, replaced", [] (const juce::File& place) { place.createDirectory(); }, "Replace",
          saved, true },
        { "a file there", [] (const juce::File& place) { place.replaceWithText ("not a folder"); }, nullptr, failed,
          false },
        { "a file where its folder would be",
          [] (const juce::File& place)
          {
              place.getParentDirectory().deleteRecursively();
              place.getParentDirectory().replaceWithText ("not a folder");
          },
          nullptr, failed, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchHome home;
        Strip s;
        s.settings.bars = 1;
        const auto parent = home.home.folder.getChildFile ("sessions");
        const auto place = parent.getChildFile ("take");
        parent.createDirectory();
        c.prepare (place);
        const auto before = contentsOfFolder (parent);
        const auto beforeInside = contentsOfFolder (place);

        s.strip.finishStemSave (place, s.loop());
        s.finish();
        EXPECT_EQ (openQuestion() != nullptr, c.answer != nullptr);
        if (c.answer != nullptr)
        {
            EXPECT_EQ (s.strip.getStatus(), ExportStrip::idleHint) << "nothing happened yet: the question is open";
            EXPECT_EQ (contentsOfFolder (parent), before) << "nothing is written before the answer";
            s.answer (c.answer);
        }

        EXPECT_EQ (s.strip.getStatus(), c.status);
        EXPECT_EQ (openQuestion(), nullptr);
        if (c.stems)
        {
            EXPECT_EQ (contentsOfFolder (place), stemsOf (s.loop()));
            EXPECT_EQ (contentsOfFolder (parent).size(), 1u) << "nothing beside it, hidden or not";
        }
        else
        {
            EXPECT_EQ (contentsOfFolder (parent), before);
            EXPECT_EQ (contentsOfFolder (place), beforeInside);
        }
    }
}

// The old folder goes only once the new one is complete: a replace that cannot finish leaves it exactly
// as it was, with nothing beside it.
TEST (ExportStrip, AReplaceThatCannotFinishLeavesTheOldFolderAsItWas)
{
    const struct
    {
        const char* what;
        std::function<void (std::unique_ptr<Strip>&)> interrupt;
        const char* status; // where the strip outlives the interruption
    } cases[] = {
        { "the window closes while the stems render",
          [] (std::unique_ptr<Strip>& s)
          {
              const auto held = test::holdRendersMidway (s->strip.getStemSaveWorker());
              answerQuestion ("Replace");
              ASSERT_TRUE (dispatchUntil ([&held] { return held->load(); })) << "the save never got under way";
              s.reset();
          },
          nullptr },
#if ! JUCE_WINDOWS
        { "the disk fills up",
          [] (std::unique_ptr<Strip>& s)
          {
              const test::FileSizeLimit full (100000);
              s->answer ("Replace");
          },
          "Could not write take" },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchHome home;
        auto s = std::make_unique<Strip>();
        s->settings.bars = 1;
        const auto parent = home.home.folder.getChildFile ("sessions");
        const auto place = parent.getChildFile ("take");
        place.createDirectory();
        place.getChildFile ("QLM Velmora Loop Am 124 BPM.wav").replaceWithText ("an earlier take");
        const auto before = contentsOfFolder (place);

        s->strip.finishStemSave (place, s->loop());
        c.interrupt (s);

        EXPECT_EQ (contentsOfFolder (place), before);
        EXPECT_EQ (contentsOfFolder (parent).size(), 1u) << "nothing beside it, hidden or not";
        if (c.status != nullptr)
        {
            EXPECT_EQ (s->strip.getStatus(), c.status);
        }
    }
}

// A report of stems is of the whole loop: it goes when the loop changes, also where the chosen target
// does not.
TEST (ExportStrip, AStemsReportGoesWhenTheLoopChangesOutsideTheTarget)
{
    ScratchHome home;
    Strip s;
    s.settings.bars = 1;
    s.strip.selectTarget (ExportTarget::only (kick));
    s.strip.finishStemSave (home.home.folder.getChildFile ("take"), s.loop());
    s.finish();
    ASSERT_EQ (s.strip.getStatus(), "Saved take");

    s.settings.pattern[clap] = 2;
    s.finish();
    EXPECT_EQ (s.strip.getStatus(), ExportStrip::idleHint);
}

} // namespace

#if JUCE_LINUX || JUCE_BSD
#include <unistd.h>

namespace
{
// This process's children, running or ended and not yet collected.
int childProcesses()
{
    int count = 0;
    const auto self = juce::String (static_cast<int> (::getpid()));
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold spaces, so the fields are counted from its end.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (fields.size() > 2 && fields[1] == self)
            ++count;
    }
    return count;
}

// PATH for one test: a folder holding `opener` as xdg-open, or no xdg-open at all.
struct ScratchPath
{
    explicit ScratchPath (const juce::String& opener) : previous (std::getenv ("PATH"))
    {
        if (opener.isNotEmpty())
        {
            const auto script = bin.folder.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\n" + opener + "\n", false, false, "\n");
            script.setExecutePermission (true);
        }
        ::setenv ("PATH", bin.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchPath() { ::setenv ("PATH", previous.toRawUTF8(), 1); }

    ScratchFolder bin;
    const juce::String previous;
};
} // namespace

// SHOW FOLDER hands the folder to the desktop's opener and collects it once it ends, so no defunct
// process is left behind; when there is no opener, or it finds no file manager, the status line says so.
TEST (ExportStrip, ShowFolderSaysWhenNoFileManagerOpensAndLeavesNoProcessBehind)
{
    const struct
    {
        const char* what;
        const char* opener; // the script run as xdg-open; none when empty
        bool reported;
    } cases[] = {
        { "a file manager opens", "exit 0", false },
        { "xdg-open finds none", "exit 3", true },
        { "no xdg-open", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchHome home;
        ScratchPath path (c.opener);
        Strip s;

        findButton (s.strip, "Show folder")->triggerClick();
        velmora::testing::deliverPendingMessages(); // the click
        ASSERT_TRUE (dispatchUntil (
            [&]
            {
                s.strip.update (juce::Time::getMillisecondCounterHiRes());
                return ! s.strip.isShowingFolder();
            }))
            << "the opener was never collected";
        EXPECT_EQ (childProcesses(), 0) << "an opener left behind";

        EXPECT_EQ (s.strip.getStatus(),
                   c.reported ? juce::String ("No file manager could show Velmora Exports") : ExportStrip::idleHint);
    }
}
#endif
