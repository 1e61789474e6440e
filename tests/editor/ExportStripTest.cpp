#include "editor/ExportStrip.h"
#include "EditorHarness.h"
#include "theme/LookAndFeel.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmora;
using velmora::testing::dispatchUntil;
using velmora::testing::findButton;
using velmora::testing::mouseAt;
using velmora::testing::openQuestion;
using velmora::testing::ScratchFolder;
using velmora::testing::ScratchHome;

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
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
        window.setLookAndFeel (&look);
        window.setSize (1120, 744);
        window.addAndMakeVisible (strip);
        strip.setBounds (0, 700, 1120, 44);
    }

    ~Strip()
    {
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

    ExportSnapshot snapshot() const { return takeSnapshot (settings, {}, strip.getTarget(), 124.0, 48000.0); }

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
        midi.startDrag = [] (const juce::File&) {};
        const juce::Point<float> start { 10.0f, 10.0f };
        midi.mouseDown (mouseAt (midi, start, start));
        midi.mouseDrag (mouseAt (midi, start.translated (0.0f, -8.0f), start));
        finish();
        static_cast<juce::Component&> (midi).mouseUp (mouseAt (midi, start.translated (0.0f, -30.0f), start));
        finish();
    }

    // Clicks a format's button and returns JUCE's browser, open inside the window.
    juce::FileChooserDialogBox* saveThroughBrowser (ExportFormat format)
    {
        strip.saveExport (format);
        return dispatchUntil ([this] { return openBrowser() != nullptr; }) ? openBrowser() : nullptr;
    }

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
    ExportStrip strip { window, [this] (ExportTarget) { return snapshot(); } };
};

// After a save of "take.mid" that found an older "take.mid", each thing the user may do next, and what
// the status line says then.
TEST (ExportStrip, TheStatusLineOnlyReportsWhatHappened)
{
    const auto saved = juce::String ("Saved take.mid");
    const auto idle = ExportStrip::idleHint;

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
              s.save (take.getSiblingFile ("plain").getChildFile ("inside.mid"));
          },
          "Could not write inside.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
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

} // namespace
