#include "EditorHarness.h"

#include "Names.h"
#include "editor/Editor.h"
#include "editor/ExportFolders.h"
#include "export/HeldRenders.h"
#include "params/FactoryLoops.h"
#include "theme/MessageWaits.h"
#include "theme/Pixels.h"

#if JUCE_LINUX || JUCE_BSD
#include "editor/XDisplay.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
using namespace velmora;
using velmora::testing::clickThroughPeer;
using velmora::testing::deliverPendingMessages;
using velmora::testing::dispatchUntil;
using velmora::testing::FakePlayHead;
using velmora::testing::mouseAt;
using velmora::testing::renderBlock;
using velmora::testing::ScratchFolder;
using velmora::testing::ScratchHome;
#if JUCE_LINUX || JUCE_BSD
using velmora::testing::XDisplay;
#endif

// The result of the load is not passed on: a file that cannot be read comes back as an empty
// block, so tests that compare contents check the status, the size or the existence of the file as
// well.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The window's controls in the order they are added to the background component, the export
// strip's in the strip's place.
enum Child
{
    playChild,
    randomChild,
    lightsChild,
    barsChild,
    fillChild,
    stageChild,
    firstStripChild, // toggle, sound, rhythm, level for each part
    chordsChild = firstStripChild + 4 * numParts,
    keyChild,
    tempoChild,
    swingChild,
    pumpChild,
    spaceChild,
    volumeChild,
    meterChild,
    firstTargetChild,
    wavChild = firstTargetChild + 5,
    midiChild,
    stemsChild,
    folderChild,
    firstMidiOnlyChild, // one per part, then the whole loop's
    wholeLoopMidiOnlyChild = firstMidiOnlyChild + numParts,
    midiPlayChild,
    factoryLoopChild,
    firstLockChild, // kick, clap, hats, stabs, chords, key
    backChild = firstLockChild + numLockables,
    forwardChild,
    numChildren
};

// Each part takes four places in a row: with part 2 and item 1 the index is 5 + 4 * 2 + 1 = 14,
// the sound stepper of the third part.
int stripChild (int part, int item) { return firstStripChild + 4 * part + item; }

// What each export target button, LOOP, KICK, CLAP, HATS and STABS, chooses.
const ExportTarget targetOfButton[] = { ExportTarget::wholeLoop(), ExportTarget::only (kick), ExportTarget::only (clap),
                                        ExportTarget::only (hats), ExportTarget::only (stabs) };

// An editor on a fresh processor, with its controls looked up by their place; given services, as
// the stand-alone application makes it.
struct Window
{
    // Without an argument the window is a plug-in's, which is what most tests need. The services
    // are moved into the Editor, so whatever their functions refer to has to outlive this Window.
    explicit Window (std::optional<StandaloneServices> standalone = std::nullopt)
        : owned (std::make_unique<Editor> (processor, std::move (standalone))), editor (*owned)
    {
    }

    // The background component is the first direct child that is not the tooltip window. JUCE's
    // file browser also opens as a direct child of the editor, so this relies on the background
    // coming before it in the child order.
    juce::Component& content() const
    {
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
                return *child;
        // Throwing fails the running test at once, where returning a reference to nothing would
        // crash the whole test program.
        throw std::logic_error ("no content");
    }

    // Flattens the window by one level: the export strip is replaced by its own children at the
    // place where it stood, and does not appear itself. The list is built again on each call, so
    // it follows the components as they are now.
    std::vector<juce::Component*> controls() const
    {
        std::vector<juce::Component*> found;
        for (auto* child : content().getChildren())
            if (dynamic_cast<ExportStrip*> (child) != nullptr)
                found.insert (found.end(), child->getChildren().begin(), child->getChildren().end());
            else
                found.push_back (child);
        return found;
    }

    // Both ways of asking wrongly end in an exception and not in a stray pointer: at() throws for
    // an index past the end, and the cast to a reference throws when the control at that place is
    // of another type.
    template <typename Type = juce::Component>
    Type& child (int index) const
    {
        return dynamic_cast<Type&> (*controls().at (static_cast<size_t> (index)));
    }

    // Where a control sits in the window.
    juce::Rectangle<int> bounds (int index) const
    {
        // The export strip's controls have the strip as their parent, so their own positions start
        // at its corner. Converting to the background's coordinates makes them comparable with the
        // controls that sit directly on it.
        auto& control = child (index);
        return content().getLocalArea (&control, control.getLocalBounds());
    }

    ExportStrip& exports() const { return editor.getExportStrip(); }

    juce::TextButton& play() const { return child<juce::TextButton> (playChild); }
    ui::Knob& tempo() const { return child<ui::Knob> (tempoChild); }
    juce::TextButton& target (int k) const { return child<juce::TextButton> (firstTargetChild + k); }
    ExportButton& wav() const { return child<ExportButton> (wavChild); }
    ExportButton& midi() const { return child<ExportButton> (midiChild); }
    StemsButton& stems() const { return child<StemsButton> (stemsChild); }
    juce::TextButton& midiOnly (int which) const { return child<juce::TextButton> (firstMidiOnlyChild + which); }

    // Reads the mark the editor leaves on the slider for its drawing. A property that was never
    // set is an empty var, which converts to false, so an untouched knob counts as not dimmed.
    bool tempoDimmed() const { return static_cast<bool> (tempo().getSlider().getProperties()["dim"]); }

    // The tempo knob's value box, looked up each time: a slider may build a new one.
    juce::Label& tempoBox() const
    {
        // JUCE's Slider shows its value in a Label that it owns as a child and may replace. A
        // reference kept across a change of style could dangle, so callers ask here again.
        for (auto* child : tempo().getSlider().getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return *box;
        throw std::logic_error ("no value box");
    }

    // Calls the handler directly, with the release at the point of the press, so that it counts as
    // a click and not a drag. No message is involved: the effect is there when this returns,
    // without running the message loop.
    void clickStage() const
    {
        auto& stage = child<StageView> (stageChild);
        const juce::Point<float> at { 100.0f, 100.0f };
        stage.mouseUp (mouseAt (stage, at, at));
    }

    // Takes the value in the parameter's own units, such as 131 for a tempo or 2 for the third
    // entry of a list. The host's interface works from 0 to 1, hence the conversion; going through
    // it notifies listeners as a host's change would.
    void setChoice (const char* id, float value)
    {
        auto* parameter = processor.parameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Runs the window's frames until no export is rendering, then one more to report.
    void finishExports()
    {
        // An export ends through ticks as well as through its own work, so each round lets
        // messages through for 5 ms and then ticks by hand. If nothing is rendering, as after a
        // save that was already done, the loop is skipped and the one tick below still brings the
        // report up to date.
        while (owned->getExportStrip().isExporting())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            owned->timerCallback();
        }
        owned->timerCallback();
    }

    juce::AlertWindow* openQuestion() const { return velmora::testing::openQuestion(); }

    // Destroys the editor but keeps the processor, as a host does when it closes a plug-in's
    // window. Helpers that go through the editor must not be called afterwards.
    void close() { owned.reset(); }

    // Puts the window on the (virtual) display, where controls can take the keyboard focus.
    void show() const
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    // Sends the key in where the operating system would, so it goes to the focused component and
    // on up through its parents. The editor needs a peer of its own for this: call show() or
    // addToDesktop() first. The result says whether anything in the window used the key.
    bool press (const juce::KeyPress& key) const { return editor.getPeer()->handleKeyPress (key); }

    // In the editor's coordinates, which is what clickThroughPeer() is given along with the
    // editor.
    juce::Point<float> centreOf (const juce::Component& control) const
    {
        return editor.getLocalPoint (&control, control.getLocalBounds().getCentre()).toFloat();
    }

    // As a host does it: the rate first, then the preparation.
    void prepareAt (double sampleRate)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
    }

    // A button of JUCE's own file browser, while it is open inside the window.
    juce::Button* dialogButton (const juce::String& text) const
    {
        // Gives null both when no browser is open and when the open one has no button with this
        // text, so callers check it before they click.
        for (auto* child : editor.getChildren())
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (child))
                return velmora::testing::findButton (*dialog, text);
        return nullptr;
    }

    bool hasOpenFileBrowser() const
    {
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::FileChooserDialogBox*> (child) != nullptr)
                return true;
        return false;
    }

    // The order of these three matters. The editor is built on the processor and has to be
    // destroyed before it, which the reverse order of destruction sees to, and the reference can
    // only be bound once owned holds the editor.
    Processor processor;
    std::unique_ptr<Editor> owned;
    Editor& editor; // gone after close()
};

// The stand-alone application around a window, as far as the window can tell.
struct FakeStandalone
{
    StandaloneServices services()
    {
        return { [this] { return outputOpen; }, [this] { ++quits; }, [this] { ++settingsOpened; } };
    }

    bool outputOpen = false;
    int quits = 0;
    int settingsOpened = 0;
};

// The notice shown in the window, found as a screen reader finds it: text, by its title.
const juce::AccessibilityHandler* shownNotice (juce::Component& parent)
{
    // Searches depth first, and leaves out a hidden component with everything inside it. JUCE
    // gives accessibility handlers only to components that are on the desktop, so without show()
    // or addToDesktop() this finds nothing, whatever the window draws.
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::staticText
            && handler->getTitle().startsWith ("No audio output"))
            return handler;
        if (auto* found = shownNotice (*child))
            return found;
    }
    return nullptr;
}

// Whether a control draws its focus ring: the ring's light line runs along its edge.
bool showsFocusRing (juce::Component& control)
{
    // Looks at one pixel: second column from the left, halfway down, where the ring passes and the
    // button's text does not reach. The tolerance of 30 leaves room for the ring being blended
    // with what lies under it.
    const auto image = control.createComponentSnapshot (control.getLocalBounds());
    return pixels::closeTo (image.getPixelAt (1, control.getHeight() / 2), theme::colour::focus, 30);
}

// Points the user's home, and with it the documents folder, at a scratch folder for one test.
// Whether `text` fits on one line of `width` pixels in `font`, squeezed at most to `squeeze` of its
// width, as drawFittedText squeezes it before it cuts the text short.
bool fits (const juce::String& text, const juce::Font& font, float width, float squeeze)
{
    // With a width of 100 and a squeeze of 0.85, a text 117 pixels wide still fits, as it shrinks
    // to 99.45, while one of 120 would need 102 and does not.
    return squeeze * theme::stringWidth (font, text) <= width;
}

TEST (Editor, ControlsDoNotOverlapAndStayInsideTheWindow)
{
    Window w;
    EXPECT_EQ (w.editor.getWidth(), 1120);
    EXPECT_EQ (w.editor.getHeight(), 744);
    EXPECT_EQ (w.content().getBounds(), w.editor.getLocalBounds());
    ASSERT_EQ (w.controls().size(), static_cast<size_t> (numChildren));

    const auto window = w.editor.getLocalBounds();
    for (int a = 0; a < numChildren; ++a)
    {
        const auto bounds = w.bounds (a);
        SCOPED_TRACE ("child " + juce::String (a) + " at " + bounds.toString());
        EXPECT_TRUE (w.child (a).isVisible());
        EXPECT_TRUE (window.contains (bounds));
        EXPECT_GE (bounds.getWidth(), 14);
        EXPECT_GE (bounds.getHeight(), 24);

        for (int b = a + 1; b < numChildren; ++b)
            EXPECT_FALSE (bounds.intersects (w.bounds (b))) << "and child " << b;
    }

    // The header, where the logo and the title are drawn, holds only its eight controls, right of the title.
    for (int a = 0; a < numChildren; ++a)
    {
        const bool inHeader = a == playChild || a == randomChild || a == lightsChild || a == wholeLoopMidiOnlyChild
                              || a == midiPlayChild || a == factoryLoopChild || a == backChild || a == forwardChild;
        EXPECT_EQ (w.bounds (a).getY() < 78, inHeader) << a;
        EXPECT_TRUE (! inHeader || w.bounds (a).getX() >= 270) << a;
    }
}

TEST (Editor, EveryLabelFitsItsControl)
{
    Window w;
    theme::LookAndFeel lookAndFeel;

    // Every button that shows a text, at any depth: header buttons, selector cells, stepper arrows,
    // export targets and buttons. Steppers are checked with every name they can show.
    std::vector<juce::TextButton*> buttons;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && ! button->getProperties().contains ("lcdButton"))
                buttons.push_back (button);
            collect (*child);
        }
    };
    collect (w.content());
    ASSERT_GT (buttons.size(), 30u);

    for (auto* button : buttons)
    {
        // Every text PLAY can show, whichever it shows now.
        const auto texts = button == &w.play() ? juce::StringArray { "PLAY", "STOP", "IN SYNC", "NO OUTPUT" }
                                               : juce::StringArray { button->getButtonText() };
        for (const auto& text : texts)
            EXPECT_TRUE (fits (text, lookAndFeel.getTextButtonFont (*button, button->getHeight()),
                               (float) button->getWidth() - 12.0f, 0.85f))
                << text << " in " << button->getWidth();
    }

    for (int part = 0; part < numParts; ++part)
    {
        auto& toggle = w.child<juce::ToggleButton> (stripChild (part, 0));
        const auto font = theme::caption (juce::jmin (0.42f * (float) toggle.getHeight(), 10.5f));
        EXPECT_TRUE (fits (toggle.getButtonText(), font, (float) toggle.getWidth() - 30.0f, 0.8f))
            << toggle.getButtonText();
    }

    const auto readOutFits = [] (Stepper& stepper, names::List list)
    {
        auto& readOut = stepper.getValueButton();
        const auto font = theme::lcdFont (juce::jmin (0.5f * (float) readOut.getHeight(), 14.0f));
        for (const auto* name : list)
            EXPECT_TRUE (fits (name, font, (float) readOut.getWidth() - 12.0f, 0.8f))
                << name << " in " << readOut.getWidth();
    };

    for (int part = 0; part < numParts; ++part)
    {
        readOutFits (w.child<Stepper> (stripChild (part, 1)), names::sounds (part));
        readOutFits (w.child<Stepper> (stripChild (part, 2)), names::patterns (part));
    }
    readOutFits (w.child<Stepper> (chordsChild), names::listOf (names::chords));
    for (const auto& loop : factoryLoops())
    {
        const auto font = theme::lcdFont (14.0f);
        auto& readOut = w.child<Stepper> (factoryLoopChild).getValueButton();
        EXPECT_TRUE (fits (juce::String (loop.name) + " *", font, (float) readOut.getWidth() - 12.0f, 0.8f))
            << loop.name;
    }
    readOutFits (w.child<Stepper> (keyChild), names::listOf (names::key));

    // The chords and the key, unsqueezed with a margin to spare: they sit in small boxes.
    for (const auto& [stepper, list] : { std::pair { chordsChild, names::listOf (names::chords) },
                                         std::pair { keyChild, names::listOf (names::key) } })
    {
        auto& readOut = w.child<Stepper> (stepper).getValueButton();
        const auto font = theme::lcdFont (juce::jmin (0.5f * (float) readOut.getHeight(), 14.0f));
        for (const auto* name : list)
            EXPECT_TRUE (fits (name, font, (float) readOut.getWidth() - 20.0f, 1.0f))
                << name << " (" << theme::stringWidth (font, name) << ") in " << readOut.getWidth();
    }
}

// How many lines `text` takes when its words are wrapped at `width` pixels in `font`, unsqueezed.
int linesFor (const juce::String& text, const juce::Font& font, float width)
{
    int lines = 1;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;
        if (theme::stringWidth (font, longer) <= width || line.isEmpty())
        {
            line = longer;
            if (theme::stringWidth (font, line) > width)
                return 99; // a word too long for a line of its own
        }
        else
        {
            ++lines;
            line = word;
        }
    }
    return lines;
}

// The status line holds every report whole, for the longest names an export can have: every key
// and target, both formats and the stems, at a three-digit tempo. The window scales as a whole, so
// what fits at one size fits at every size.
TEST (Editor, TheStatusLineHoldsTheLongestReport)
{
    Window w;
    w.setChoice (param::bpm.id, 128.0f);

    juce::StringArray names { "Velmora Exports" }; // the folder SHOW FOLDER opens first
    for (int key = 0; key < 12; ++key)
    {
        w.setChoice (param::key.id, static_cast<float> (key));
        for (const auto target : exportTargets)
            for (const auto format : { ExportFormat::wav, ExportFormat::midi })
                names.add (w.exports().exportFileName (format, target));
        names.add (stemFolderName (w.editor.exportSnapshot (ExportTarget::wholeLoop())));
    }

    const auto font = ExportStrip::statusFont();
    const auto area = w.exports().getStatusArea();
    ASSERT_GE (area.getHeight(), juce::roundToInt (2.0f * font.getHeight()));

    for (const auto& name : names)
        for (const auto& report :
             { "Saved " + name, "Could not write " + name, "Saving " + name + " ...",
               "Cancelled: " + name + " was left as it was", "No file manager could show " + name })
            EXPECT_LE (linesFor (report, font, static_cast<float> (area.getWidth())), 2) << report;
}

TEST (Editor, ControlsAreBoundToTheirOwnParameters)
{
    Window w;
    // The values are chosen to differ from part to part, so that a control attached to a
    // neighbour's parameter, or to the wrong one of the same part, shows another text than the one
    // expected.
    w.setChoice (param::sound[hats].id, 3);
    w.setChoice (param::pattern[stabs].id, 4);
    w.setChoice (param::on[clap].id, 0.0f);
    w.setChoice (param::key.id, 2);

    EXPECT_EQ (w.child<Stepper> (stripChild (hats, 1)).getValueButton().getButtonText(), "Dusty");
    EXPECT_EQ (w.child<Stepper> (stripChild (stabs, 2)).getValueButton().getButtonText(), "Long chords");
    EXPECT_FALSE (w.child<juce::ToggleButton> (stripChild (clap, 0)).getToggleState());
    // The kick was not touched; it has to stay on when the clap is switched off.
    EXPECT_TRUE (w.child<juce::ToggleButton> (stripChild (kick, 0)).getToggleState());
    EXPECT_EQ (w.child<Stepper> (keyChild).getValueButton().getButtonText(), "D");
    EXPECT_EQ (w.child<juce::ToggleButton> (stripChild (hats, 0)).getButtonText(), "HATS");
    EXPECT_EQ (w.child<juce::ToggleButton> (stripChild (clap, 0)).getTooltip(), "Switch the clap on or off");
}

// The fill buttons set the fill as the length buttons set the length, show what a host sets, and the
// club counts the phrase it makes.
TEST (Editor, TheFillButtonsSetTheFillAndTheClubFollowsIt)
{
    Window w;
    auto& fill = w.child<ui::Selector> (fillChild);
    ASSERT_EQ (fill.getNumButtons(), 3);
    EXPECT_TRUE (fill.getButton (0).getToggleState());
    EXPECT_FALSE (fill.getButton (0).getTooltip().isEmpty());

    fill.getButton (2).triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (w.processor.currentSettings().fill, 2);
    EXPECT_TRUE (fill.getButton (2).getToggleState());

    w.setChoice (param::fill.id, 1.0f);
    EXPECT_TRUE (fill.getButton (1).getToggleState());
    EXPECT_FALSE (fill.getButton (2).getToggleState());

    w.editor.timerCallback();
    EXPECT_EQ (w.child<StageView> (stageChild).motion().fill, 1);
}

TEST (Editor, PlayAndTheStageStartAndStopThePreview)
{
    Window w;
    FakePlayHead host;
    host.set ({}, false);
    w.processor.setPlayHead (&host);

    EXPECT_EQ (w.play().getButtonText(), "PLAY");
    EXPECT_TRUE (w.play().isEnabled());

    w.play().triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (w.processor.isPreviewOn());
    EXPECT_EQ (w.play().getButtonText(), "STOP");

    w.clickStage();
    EXPECT_FALSE (w.processor.isPreviewOn());
    EXPECT_EQ (w.play().getButtonText(), "PLAY");

    w.processor.setPlayHead (nullptr);
}

TEST (Editor, TransportFollowsWhatTheAudioThreadPublished)
{
    // The rows run in order on one window, so each also checks the change from the row above.
    // Three rules are at work: PLAY is off only while the host plays, the tempo knob is dimmed
    // while the host gives a usable tempo, and a tempo of 400 counts as none.
    const struct
    {
        const char* what;
        bool hostPlays;
        juce::Optional<double> hostTempo;
        bool preview;
        const char* text;
        bool enabled;
        bool dimmed;
    } cases[] = {
        { "host stopped, no tempo", false, {}, false, "PLAY", true, false },
        { "host stopped, preview on", false, {}, true, "STOP", true, false },
        { "host stopped with a tempo", false, 128.0, false, "PLAY", true, true },
        { "host playing", true, 128.0, false, "IN SYNC", false, true },
        { "host playing, preview on", true, 128.0, true, "IN SYNC", false, true },
        { "host stops again, preview still on", false, 128.0, true, "STOP", true, true },
        { "host tempo out of range", false, 400.0, false, "PLAY", true, false },
    };

    Window w;
    FakePlayHead host;
    w.processor.setPlayHead (&host);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.set (c.hostTempo, c.hostPlays);
        w.processor.setPreview (c.preview);
        // The block has to come before the tick: the processor asks the play head while it renders
        // and publishes the answer, and the tick shows what was published. Without the block the
        // window would still show the row before.
        renderBlock (w.processor);
        w.editor.timerCallback();

        EXPECT_EQ (w.play().getButtonText(), c.text);
        EXPECT_EQ (w.play().isEnabled(), c.enabled);
        EXPECT_EQ (w.tempoDimmed(), c.dimmed);
        // A playing host hides the preview but does not switch it off, which is why STOP comes
        // back in the row where the host stops again.
        EXPECT_EQ (w.processor.isPreviewOn(), c.preview);
    }

    w.processor.setPlayHead (nullptr);
}

TEST (Editor, TextTypedIntoTheTempoBoxSurvivesTheHostTempoComingAndGoing)
{
    Window w;
    FakePlayHead host;
    host.set ({}, false);
    w.processor.setPlayHead (&host);
    renderBlock (w.processor);
    w.editor.timerCallback();

    w.tempo().getSlider().showTextBox();
    auto* typing = w.tempoBox().getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    typing->insertTextAtCaret ("131"); // over the shown value, which opens selected

    const struct
    {
        const char* what;
        juce::Optional<double> hostTempo;
        bool dimmed;
    } steps[] = {
        { "the host starts reporting a tempo", 128.0, true },
        { "the host stops reporting it", {}, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.set (step.hostTempo, false);
        renderBlock (w.processor);
        w.editor.timerCallback();

        EXPECT_EQ (w.tempoDimmed(), step.dimmed);
        ASSERT_TRUE (w.tempoBox().isBeingEdited());
        EXPECT_EQ (w.tempoBox().getCurrentTextEditor()->getText(), "131");
    }

    w.tempoBox().getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();
    EXPECT_EQ (w.processor.parameters().getRawParameterValue (param::bpm.id)->load(), 131.0f);

    w.processor.setPlayHead (nullptr);
}

// A knob's value box, however it is opened, holds the value selected, so that typing replaces it,
// with the caret after the text, where typing goes; the text stays centred, where it was.
TEST (Editor, AValueBoxOpensWithItsValueSelectedAndTheCaretAfterIt)
{
    Window w;
    w.show();
    auto& slider = w.tempo().getSlider();

    const struct
    {
        const char* what;
        std::function<void()> open;
    } ways[] = {
        { "return on the knob", [&] { w.press (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "a click on the box", [&] { clickThroughPeer (w.editor, w.centreOf (w.tempoBox())); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        slider.grabKeyboardFocus();
        way.open();
        auto* typing = w.tempoBox().getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);

        const auto length = typing->getTotalNumChars();
        const auto text = typing->getTextBounds ({ 0, length }).getBounds();
        EXPECT_EQ (typing->getText(), "124 BPM");
        EXPECT_EQ (typing->getHighlightedRegion(), juce::Range<int> (0, length));
        EXPECT_GE (typing->getCaretRectangle().getX(), text.getRight() - 1); // both rounded to whole pixels
        EXPECT_LE (std::abs (text.getCentreX() - typing->getWidth() / 2), 2);

        slider.hideTextBox (true);
    }
}

// However a knob's value box closes, the keyboard goes on from the knob: Tab moves on from it with
// one ring in the window, and the window's shortcuts work.
TEST (Editor, AfterAValueBoxClosesTheKeyboardGoesOnFromItsKnob)
{
    const juce::Point<float> besideTheControls { 250.0f, 30.0f }; // on the title, left of the header's controls
    const auto typed = [] (char c) { return juce::KeyPress (c, juce::ModifierKeys(), c); };

    const struct
    {
        const char* what;
        std::function<void (Window&)> close;
        float tempo; // after typing 130
    } ways[] = {
        { "Return", [] (Window& w) { w.press (juce::KeyPress (juce::KeyPress::returnKey)); }, 130.0f },
        { "Escape", [] (Window& w) { w.press (juce::KeyPress (juce::KeyPress::escapeKey)); }, 124.0f },
        { "a click away", [&] (Window& w) { clickThroughPeer (w.editor, besideTheControls); }, 130.0f },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        Window w;
        w.show();
        auto& tempo = w.tempo().getSlider();
        auto& swing = w.child<ui::Knob> (swingChild).getSlider();
        juce::Random random (3);
        w.processor.randomize (random);

        // A digit typed on the knob opens its box with that digit in place of the value.
        tempo.grabKeyboardFocus();
        for (const auto c : { '1', '3', '0' })
            w.press (typed (c));
        ASSERT_NE (w.tempoBox().getCurrentTextEditor(), nullptr);
        EXPECT_EQ (w.tempoBox().getCurrentTextEditor()->getText(), "130");

        way.close (w);
        deliverPendingMessages(); // the box hears of Return and Escape through a message
        EXPECT_EQ (w.tempoBox().getCurrentTextEditor(), nullptr);
        EXPECT_FLOAT_EQ (w.processor.parameters().getRawParameterValue (param::bpm.id)->load(), way.tempo);
        EXPECT_TRUE (tempo.hasKeyboardFocus (false));

        w.press (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (swing.hasKeyboardFocus (false)) << "one Tab from the knob to the next";
        EXPECT_TRUE (theme::showsFocus (swing));
        EXPECT_FALSE (theme::showsFocus (tempo));

        EXPECT_TRUE (w.processor.canStepBack());
        EXPECT_TRUE (w.press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_FALSE (w.processor.canStepBack()) << "Ctrl+Z reached the window";
    }
}

// While the window is on the screen but cannot be seen, no frame of the club is advanced or drawn,
// nor the meter or the transport; shown again, the club goes on without a lurch.
TEST (Editor, NothingMovesWhileTheWindowCannotBeSeen)
{
    Window w;
    w.show();
    auto& club = w.child<StageView> (stageChild);
    w.processor.setPreview (true);
    renderBlock (w.processor);
    w.editor.timerCallback();
    const auto before = club.motion();
    EXPECT_EQ (w.play().getButtonText(), "STOP");

    w.editor.setVisible (false);
    w.processor.setPreview (false);
    for (int frame = 0; frame < 10; ++frame)
    {
        renderBlock (w.processor);
        juce::Thread::sleep (5); // the clock moves on
        w.editor.timerCallback();
    }
    EXPECT_EQ (club.motion().lastMs, before.lastMs) << "no frame advanced";
    EXPECT_EQ (club.motion().seconds, before.seconds);
    EXPECT_EQ (w.play().getButtonText(), "STOP") << "the transport is not followed either";
    EXPECT_FALSE (club.isShowing());

    w.editor.setVisible (true);
    w.editor.timerCallback();
    EXPECT_GT (club.motion().lastMs, before.lastMs);
    EXPECT_LE (club.motion().seconds - before.seconds, 0.1 + 1e-9) << "a stall counts as one short step";
    EXPECT_EQ (w.play().getButtonText(), "PLAY");
}

#if JUCE_LINUX || JUCE_BSD
// With the preview playing, unmaps `unmapped` (the window's own X window or one around it) behind
// JUCE's back, as a window manager or a host does, and runs the window's ticks while the clock moves
// on: no frame of the club is advanced, nor the transport followed. Mapped again, the club goes on.
void expectNothingMovesWhileUnmapped (Window& w, XDisplay& display, void* unmapped)
{
    auto& club = w.child<StageView> (stageChild);
    auto* window = w.editor.getPeer()->getNativeHandle();
    ASSERT_TRUE (dispatchUntil ([&] { return display.isViewable (window); }));
    w.processor.setPreview (true);
    renderBlock (w.processor);
    w.editor.timerCallback();
    const auto before = club.motion();
    ASSERT_EQ (w.play().getButtonText(), "STOP");

    display.unmap (unmapped);
    ASSERT_FALSE (display.isViewable (window));
    // What makes this case of its own: JUCE 7.0.5 is not told of an unmap.
    EXPECT_TRUE (w.editor.isShowing());

    w.processor.setPreview (false);
    for (int frame = 0; frame < 10; ++frame)
    {
        renderBlock (w.processor);
        juce::Thread::sleep (5); // the clock moves on
        deliverPendingMessages(); // the display's events, and the window's own timer
        w.editor.timerCallback();
    }
    EXPECT_EQ (club.motion().lastMs, before.lastMs) << "no frame advanced";
    EXPECT_EQ (club.motion().seconds, before.seconds);
    EXPECT_EQ (w.play().getButtonText(), "STOP") << "the transport is not followed either";

    display.map (unmapped);
    ASSERT_TRUE (display.isViewable (window));
    w.editor.timerCallback();
    EXPECT_GT (club.motion().lastMs, before.lastMs);
    EXPECT_LE (club.motion().seconds - before.seconds, 0.1 + 1e-9) << "a stall counts as one short step";
    EXPECT_EQ (w.play().getButtonText(), "PLAY");
}

// On another workspace, or closed to the tray: the window manager unmaps the Standalone's window
// without marking it minimised.
TEST (Editor, NothingMovesWhileItsWindowIsUnmapped)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen());
    Window w;
    w.show();
    expectNothingMovesWhileUnmapped (w, display, w.editor.getPeer()->getNativeHandle());
}

// A host hides a plug-in's window by unmapping its own window around it.
TEST (Editor, NothingMovesWhileTheHostsWindowAroundItIsUnmapped)
{
    XDisplay display;
    ASSERT_TRUE (display.isOpen());
    auto* host = display.makeHostWindow (1200, 800);
    {
        Window w;
        w.editor.addToDesktop (0, host);
        w.editor.setVisible (true);
        expectNothingMovesWhileUnmapped (w, display, host);
    }
    display.destroy (host); // after the window inside it is gone, as a host does
}
#endif

TEST (Editor, StageClicksAreIgnoredWhileInSync)
{
    Window w;
    FakePlayHead host;
    // While the host plays, the preview is not the user's to start, and the stage has to hold to
    // that just as the disabled button does.
    host.set (120.0, true);
    w.processor.setPlayHead (&host);
    renderBlock (w.processor);
    w.editor.timerCallback();

    w.clickStage();
    EXPECT_FALSE (w.processor.isPreviewOn());
    EXPECT_EQ (w.play().getButtonText(), "IN SYNC");

    // Once the host has stopped, PLAY and not STOP is shown: the click made in the meantime was
    // dropped, not kept for later.
    host.set (120.0, false);
    renderBlock (w.processor);
    w.editor.timerCallback();
    EXPECT_EQ (w.play().getButtonText(), "PLAY");

    w.processor.setPlayHead (nullptr);
}

TEST (Editor, MeterShowsThePeakSinceTheLastTickWithoutHold)
{
    Window w;
    auto& meter = w.child<ui::LedMeter> (meterChild);

    w.processor.setPreview (true);
    // One second of audio in a single block, long enough for the loop to have sounded before the
    // tick looks.
    renderBlock (w.processor, 48000);
    w.editor.timerCallback();
    EXPECT_GT (meter.getShown(), 0.5f) << "a playing preview reaches the meter";
    // Reading the peak also resets it, so a value of zero here shows that the tick had already
    // taken it.
    EXPECT_EQ (w.processor.takePeak(), 0.0f) << "the tick takes the peak";

    // No block was rendered since, and the meter drops to zero in one tick. A meter that held or
    // slowly released its value would fail here.
    w.editor.timerCallback();
    EXPECT_EQ (meter.getShown(), 0.0f) << "nothing played since the last tick";
}

TEST (Editor, TheClubShowsWhatTheAudioThreadPublishedAndTheParameters)
{
    Window w;
    auto& stage = w.child<StageView> (stageChild);
    // List parameters are set by position: 1 for the lights is the calm setting, and 1 for the
    // bars is the second choice, two bars, as the checks below read them back.
    w.setChoice (param::chords.id, 2);
    w.setChoice (param::lights.id, 1);
    w.setChoice (param::bars.id, 1);
    w.setChoice (param::on[hats].id, 0.0f);
    w.setChoice (param::bpm.id, 131.0f);

    // Stopped: nothing moves, nothing flashes.
    w.editor.timerCallback();
    EXPECT_FALSE (stage.motion().isPlaying);
    EXPECT_EQ (stage.motion().flash[kick], 0.0f);

    // Two seconds of the preview: kicks have played, and the beat is far enough on for the club to
    // take it as it is rather than glide towards it.
    w.processor.setPreview (true);
    renderBlock (w.processor, 48000);
    renderBlock (w.processor, 48000);
    w.editor.timerCallback();

    // Taken after the tick with no block in between, so these are the same values the tick has
    // read and the exact comparison of the beat position holds.
    const auto published = w.processor.published();
    ASSERT_GT (published.hits[kick], 0);
    const auto& m = stage.motion();
    EXPECT_TRUE (m.isPlaying);
    EXPECT_FALSE (m.isSynced);
    EXPECT_TRUE (m.isCalm);
    EXPECT_EQ (m.bars, 2);
    EXPECT_EQ (m.tempo, 131.0f);
    EXPECT_DOUBLE_EQ (m.beatPos, published.beatPosition);
    // The colours depend on the chord list chosen above, number 2, and on the chord being played,
    // which is taken from what was published and not worked out here.
    EXPECT_EQ (m.paletteIndex, paletteFor (2, published.currentChord));
    EXPECT_EQ (m.partOn, (std::array<float, numParts> { 1.0f, 1.0f, 0.0f, 1.0f }));
    // A new hit flashes at full strength, then fades for at most one step (0.1 s however slow the tick).
    EXPECT_GE (m.flash[kick], std::exp (-0.1f / flashDecaySeconds[kick]) - 1e-6f);
    EXPECT_EQ (m.flash[hats], 0.0f) << "a part switched off plays no notes";

    // Following a playing host.
    FakePlayHead host;
    host.set (120.0, true);
    w.processor.setPlayHead (&host);
    renderBlock (w.processor);
    w.editor.timerCallback();
    EXPECT_TRUE (stage.motion().isSynced);
    // The host's 120 takes the place of the 131 set in the parameter above, which applied as long
    // as the preview ran on its own.
    EXPECT_EQ (stage.motion().tempo, 120.0f);
    w.processor.setPlayHead (nullptr);
}

TEST (Editor, RandomChangesOnlySoundsRhythmsAndChords)
{
    Window w;
    juce::StringArray drawn { param::chords.id };
    for (int part = 0; part < numParts; ++part)
        drawn.addArray (juce::StringArray { param::sound[part].id, param::pattern[part].id });

    const auto snapshot = [&w]
    {
        std::map<juce::String, float> values;
        for (auto* parameter : w.processor.getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[withId->getParameterID()] = withId->getValue();
        return values;
    };

    const auto before = snapshot();
    bool anyDrawnChanged = false;

    for (int click = 0; click < 10; ++click)
    {
        w.child<juce::TextButton> (randomChild).triggerClick();
        deliverPendingMessages();

        for (const auto& [id, value] : snapshot())
            if (drawn.contains (id))
                anyDrawnChanged |= value != before.at (id);
            else
                EXPECT_EQ (value, before.at (id)) << id;

        for (int part = 0; part < numParts; ++part)
        {
            const auto sound =
                juce::roundToInt (w.processor.parameters().getRawParameterValue (param::sound[part].id)->load());
            EXPECT_EQ (w.child<Stepper> (stripChild (part, 1)).getValueButton().getButtonText(),
                       juce::String (names::sounds (part)[sound]));
        }
    }

    EXPECT_TRUE (anyDrawnChanged);
}

TEST (Editor, ExactlyOneExportTargetIsLit)
{
    Window w;
    const auto lit = [&w]
    {
        juce::String result;
        for (int k = 0; k < 5; ++k)
            if (w.target (k).getToggleState())
                result << w.target (k).getButtonText();
        return result;
    };

    EXPECT_EQ (lit(), "LOOP");
    EXPECT_EQ (w.exports().getTarget(), targetOfButton[0]);

    for (int k : { 3, 3, 1, 4, 0 })
    {
        w.target (k).triggerClick();
        deliverPendingMessages();
        EXPECT_EQ (lit(), w.target (k).getButtonText());
        EXPECT_EQ (w.exports().getTarget(), targetOfButton[k]);
    }

    EXPECT_EQ (w.target (0).getTooltip(), "Export the whole loop (the parts that are on)");
    EXPECT_EQ (w.target (4).getTooltip(), "Export only the stabs");
}

TEST (Editor, ScreenReadersHearWhichExportTargetIsChosen)
{
    Window w;
    w.editor.addToDesktop (0); // only a component on screen has an accessibility handler

    const auto handler = [&w] (int k) { return w.target (k).getAccessibilityHandler(); };
    const auto chosen = [&handler]
    {
        juce::StringArray titles;
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ (handler (k)->getRole(), juce::AccessibilityRole::radioButton);
            EXPECT_TRUE (handler (k)->getCurrentState().isCheckable());
            if (handler (k)->getCurrentState().isChecked())
                titles.add (handler (k)->getTitle());
        }
        return titles.joinIntoString (", ").toStdString();
    };

    EXPECT_EQ (chosen(), "Export target: LOOP");

    EXPECT_TRUE (handler (3)->getActions().invoke (juce::AccessibilityActionType::press));
    deliverPendingMessages();
    EXPECT_EQ (chosen(), "Export target: HATS");
    EXPECT_EQ (w.exports().getTarget(), targetOfButton[3]);

    // Whatever a screen reader does to the chosen target, it stays chosen.
    for (const auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle })
    {
        handler (3)->getActions().invoke (action);
        deliverPendingMessages();
        EXPECT_EQ (chosen(), "Export target: HATS");
        EXPECT_EQ (w.exports().getTarget(), targetOfButton[3]);
    }

    w.target (0).triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (chosen(), "Export target: LOOP") << "a mouse click";
}

TEST (Editor, TabWalksEveryControlInReadingOrder)
{
    Window w;
    w.show(); // the window ticks only while it can be seen

    // Back and forward are skipped while there is no step to take, like any button that is off.
    juce::Random random (1);
    w.processor.randomize (random);
    w.processor.randomize (random);
    w.processor.stepBack();
    w.editor.timerCallback();

    juce::StringArray expected { "Previous factory loop",
                                 "Factory loop",
                                 "Next factory loop",
                                 "Back to the loop before",
                                 "Forward to the loop after",
                                 "Whole loop: MIDI only",
                                 "MIDI play",
                                 "RANDOM",
                                 "Lights: FULL",
                                 "Lights: CALM",
                                 "PLAY",
                                 "Club: start or stop the preview" };

    for (int part = 0; part < numParts; ++part)
    {
        const juce::String name = names::part[part];
        const auto lower = name.toLowerCase();

        expected.addArray ({ name, name + ": MIDI only", name + ": lock", "Previous " + lower + " sound",
                             name + " sound", "Next " + lower + " sound", "Previous " + lower + " rhythm",
                             name + " rhythm", "Next " + lower + " rhythm" });
        if (part == stabs)
            expected.addArray ({ "Previous chords", "Chords", "Next chords", "Chords: lock", "Previous key", "Key",
                                 "Next key", "Key: lock" });
        expected.add (name + " level");
    }

    // One stop per knob: its value box is opened from it.
    expected.addArray ({ "Tempo", "Swing", "Pump", "Space", "Volume" });

    expected.addArray (
        { "Bars: 1 BAR", "Bars: 2 BARS", "Bars: 4 BARS", "Fill: Off", "Fill: Every 4 bars", "Fill: Every 8 bars" });
    for (const auto* target : { "LOOP", "KICK", "CLAP", "HATS", "STABS" })
        expected.add (juce::String ("Export target: ") + target);
    expected.addArray ({ "WAV", "MIDI", "STEMS", "Show folder" });

    // What Tab does: from the first control, each next one of the window's traverser.
    const auto traverser = w.editor.createKeyboardFocusTraverser();
    juce::StringArray walked;

    for (auto* control = traverser->getDefaultComponent (&w.editor); control != nullptr;
         control = traverser->getNextComponent (control))
    {
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        walked.add (handler->getTitle());
    }

    EXPECT_EQ (walked.joinIntoString ("\n").toStdString(), expected.joinIntoString ("\n").toStdString());
}

// A MIDI ONLY button sets its part, or the whole loop, in the processor, and shows what the
// processor holds, also when a host restores a song while the window is open.
TEST (Editor, MidiOnlyButtonsSetAndShowWhatTheProcessorHolds)
{
    Window w;
    for (int which = 0; which <= Processor::wholeLoop; ++which)
    {
        auto& button = w.midiOnly (which);
        EXPECT_FALSE (button.getToggleState()) << which;
        EXPECT_TRUE (button.getClickingTogglesState()) << which;

        button.triggerClick();
        deliverPendingMessages();
        for (int other = 0; other <= Processor::wholeLoop; ++other)
            EXPECT_EQ (w.processor.isMidiOnly (other), other == which) << which << " clicked, " << other;

        button.triggerClick();
        deliverPendingMessages();
        EXPECT_FALSE (w.processor.isMidiOnly (which)) << which;
    }

    w.processor.setMidiOnly (hats, true);
    w.editor.timerCallback();
    EXPECT_TRUE (w.midiOnly (hats).getToggleState());
    EXPECT_FALSE (w.midiOnly (Processor::wholeLoop).getToggleState());
}

// What is left to MIDI shows where the sound is: each silent part's level knob dimmed and captioned
// MIDI ONLY, for screen readers too, and the club's display while nothing at all is heard.
TEST (Editor, MidiOnlyIsShownWhereTheSoundIs)
{
    const struct
    {
        const char* what;
        std::vector<int> midiOnly; // parts, or the whole loop
        std::array<bool, numParts> silent;
        const char* club;
    } cases[] = {
        { "none", {}, { false, false, false, false }, "PRESS PLAY OR START YOUR DAW" },
        { "the hats", { hats }, { false, false, true, false }, "PRESS PLAY OR START YOUR DAW" },
        { "the whole loop",
          { Processor::wholeLoop },
          { true, true, true, true },
          "MIDI ONLY  PRESS PLAY OR START YOUR DAW" },
        { "every part",
          { kick, clap, hats, stabs },
          { true, true, true, true },
          "MIDI ONLY  PRESS PLAY OR START YOUR DAW" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        for (const auto which : c.midiOnly)
            w.processor.setMidiOnly (which, true);
        w.editor.timerCallback();

        for (int part = 0; part < numParts; ++part)
        {
            auto& level = w.child<ui::Knob> (stripChild (part, 3));
            const bool silent = c.silent[static_cast<size_t> (part)];
            EXPECT_EQ (static_cast<bool> (level.getSlider().getProperties()["dim"]), silent) << part;
            EXPECT_EQ (level.getCaption(), silent ? "MIDI only" : "Level") << part;
            EXPECT_EQ (level.getSlider().getDescription().contains ("MIDI only"), silent) << part;
        }

        auto& club = w.child (stageChild);
        club.createComponentSnapshot ({ 1, 1 }); // the display is drawn as the club paints
        EXPECT_EQ (club.getDescription(), c.club);
    }
}

// MIDI PLAY switches the parameter, and its tooltip gives the note map. While notes hold parts,
// their strips are lit and screen readers hear it, and the key caption names the key a note set.
TEST (Editor, MidiPlayIsSwitchedThereAndHeldPartsAndTheNotesKeyAreShown)
{
    Window w;
    auto& button = w.child<juce::TextButton> (midiPlayChild);
    EXPECT_EQ (button.getButtonText(), "MIDI PLAY");
    for (const auto* mapped : { "36", "37", "38", "39", "40", "48 to 59", "Program Change", "Velocity" })
        EXPECT_TRUE (button.getTooltip().contains (mapped)) << mapped;

    button.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (w.processor.parameters().getRawParameterValue (param::midiPlay.id)->load(), 1.0f);

    // The left edge of the clap's strip, where its frame runs.
    const auto clapEdge = [&w]
    {
        const auto toggle = w.bounds (stripChild (clap, 0));
        return w.editor.createComponentSnapshot (toggle.withWidth (1).withX (toggle.getX() - 6).withHeight (40))
            .getPixelAt (0, 20);
    };
    const auto keyButton = [&w]() -> juce::Component&
    {
        for (auto* control : w.controls())
            for (auto* inside : control->getChildren())
                if (inside->getTitle() == "Key")
                    return *inside;
        throw std::logic_error ("no key");
    };

    const auto unlit = clapEdge();
    const auto play = [&w] (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (a, 5);
        midi.addEvent (b, 9);
        w.processor.processBlock (buffer, midi);
        w.editor.timerCallback();
    };

    play (juce::MidiMessage::noteOn (1, 37, 1.0f), juce::MidiMessage::noteOn (1, 55, 1.0f));
    for (int part = 0; part < numParts; ++part)
        EXPECT_EQ (w.child<juce::ToggleButton> (stripChild (part, 0)).getDescription(),
                   part == clap ? "held by a note" : "")
            << part;
    EXPECT_NE (clapEdge(), unlit);
    EXPECT_EQ (keyButton().getDescription(), "G minor, from a note");

    play (juce::MidiMessage::noteOff (1, 37), juce::MidiMessage::noteOff (1, 55));
    EXPECT_EQ (w.child<juce::ToggleButton> (stripChild (clap, 0)).getDescription(), "");
    EXPECT_EQ (clapEdge(), unlit);
    EXPECT_EQ (keyButton().getDescription(), "G minor, from a note") << "a released key note keeps its key";
}

// The factory loop the song came from is in the header; choosing one there sets it, and a loop that
// has been changed since is marked.
TEST (Editor, TheFactoryLoopIsShownChosenAndMarkedOnceChanged)
{
    Window w;
    auto& stepper = w.child<Stepper> (factoryLoopChild);
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Velmora Default");

    stepper.getNextButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (w.processor.getCurrentProgram(), 1);
    w.editor.timerCallback();
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Deep Night");
    EXPECT_EQ (w.processor.parameters().getRawParameterValue (param::bpm.id)->load(), 121.0f);

    w.setChoice (param::key.id, 4);
    w.editor.timerCallback();
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Deep Night *");

    stepper.listClosed (5);
    w.editor.timerCallback();
    EXPECT_EQ (w.processor.getCurrentProgram(), 4);
    EXPECT_EQ (stepper.getValueButton().getButtonText(), "Disco Floor");

    stepper.getPrevButton().triggerClick();
    stepper.getPrevButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (w.processor.getCurrentProgram(), 2);
}

// A padlock sets what RANDOM keeps in the processor and shows what it holds; screen readers know
// it by its name, as a button that is checked while it locks.
TEST (Editor, PadlocksKeepTheirItemsThroughRandomAndShowWhatTheProcessorHolds)
{
    Window w;
    w.show(); // screen readers reach only what is on the screen, and the window ticks only while it can be seen
    auto& kickLock = w.child<ui::IconButton> (firstLockChild);
    auto* handler = kickLock.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Kick: lock");
    EXPECT_TRUE (handler->getCurrentState().isCheckable());
    EXPECT_FALSE (handler->getCurrentState().isChecked());

    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (w.processor.isLocked (Lockable::kick));
    EXPECT_TRUE (handler->getCurrentState().isChecked());

    auto& kickSound = w.child<Stepper> (stripChild (kick, 1)).getValueButton();
    auto& kickRhythm = w.child<Stepper> (stripChild (kick, 2)).getValueButton();
    const auto sound = kickSound.getButtonText();
    const auto rhythm = kickRhythm.getButtonText();
    for (int press = 0; press < 5; ++press)
        w.child<juce::TextButton> (randomChild).triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (kickSound.getButtonText(), sound);
    EXPECT_EQ (kickRhythm.getButtonText(), rhythm);

    // A host restores a song that locks the key while the window is open.
    w.processor.setLocked (Lockable::kick, false);
    w.processor.setLocked (Lockable::key, true);
    w.editor.timerCallback();
    for (int i = 0; i < numLockables; ++i)
        EXPECT_EQ (w.child<ui::IconButton> (firstLockChild + i).getToggleState(), i == (int) Lockable::key) << i;
}

// Back and forward, by button and by Ctrl+Z / Ctrl+Shift+Z from whichever control has the focus, and
// off while there is no step to take.
TEST (Editor, BackAndForwardStepThroughTheLoopsThatWereReplaced)
{
    Window w;
    w.editor.addToDesktop (0);
    w.editor.setVisible (true);
    auto& back = w.child<juce::Button> (backChild);
    auto& forward = w.child<juce::Button> (forwardChild);
    EXPECT_FALSE (back.isEnabled());
    EXPECT_FALSE (forward.isEnabled());

    // What the window shows of the loop: its factory loop, and its tempo as the knob holds it.
    const auto shown = [&w]
    {
        return w.child<Stepper> (factoryLoopChild).getValueButton().getButtonText() + ", "
               + juce::String (w.tempo().getSlider().getValue());
    };
    const juce::String before = "Velmora Default, 124";
    const juce::String after = "Deep Night, 121";
    EXPECT_EQ (shown(), before);
    w.child<Stepper> (factoryLoopChild).getNextButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (shown(), after);
    EXPECT_TRUE (back.isEnabled());
    EXPECT_FALSE (forward.isEnabled());

    const auto command = juce::ModifierKeys::commandModifier;
    const auto press = [&w] (const juce::KeyPress& key)
    {
        w.child (randomChild).grabKeyboardFocus();
        return w.editor.getPeer()->handleKeyPress (key);
    };

    const struct
    {
        const char* what;
        std::function<void()> act;
        const juce::String& shows;
        bool canGoBack, canGoForward;
    } steps[] = {
        { "Ctrl+Z", [&] { EXPECT_TRUE (press (juce::KeyPress ('z', command, 0))); }, before, false, true },
        { "Ctrl+Z at the oldest", [&] { press (juce::KeyPress ('z', command, 0)); }, before, false, true },
        { "Ctrl+Shift+Z",
          [&] { EXPECT_TRUE (press (juce::KeyPress ('Z', command | juce::ModifierKeys::shiftModifier, 0))); }, after,
          true, false },
        { "back", [&] { back.triggerClick(); }, before, false, true },
        { "forward", [&] { forward.triggerClick(); }, after, true, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        deliverPendingMessages();
        EXPECT_EQ (shown(), step.shows);
        EXPECT_EQ (back.isEnabled(), step.canGoBack);
        EXPECT_EQ (forward.isEnabled(), step.canGoForward);
    }
}

// The focus ring shows where the keyboard is: after Tab or Shift+Tab, not after a click, and any
// press of the mouse in the window puts it away, even one that leaves the focus where it was.
TEST (Editor, TheFocusRingFollowsTheKeyboardNotTheMouse)
{
    Window w;
    w.show();
    auto& full = *velmora::testing::findButton (w.editor, "FULL");
    auto& calm = *velmora::testing::findButton (w.editor, "CALM");
    auto& stage = w.child (stageChild);
    const auto shiftTab = juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::Point<float> besideTheControls { 250.0f, 30.0f }; // on the title, left of the header's controls

    // The steps build on each other. The ring goes away on a click beside the controls while FULL
    // keeps the focus, and the next Tab moves on from FULL to CALM, which shows that the place was
    // remembered though no ring was drawn.
    const struct
    {
        const char* what;
        std::function<void()> act;
        juce::Component& focused;
        bool ring;
    } steps[] = {
        { "a click on FULL", [&] { clickThroughPeer (w.editor, w.centreOf (full)); }, full, false },
        { "Tab", [&] { w.press (juce::KeyPress (juce::KeyPress::tabKey)); }, calm, true },
        { "Shift+Tab", [&] { w.press (shiftTab); }, full, true },
        { "a click beside the controls", [&] { clickThroughPeer (w.editor, besideTheControls); }, full, false },
        { "Tab again", [&] { w.press (juce::KeyPress (juce::KeyPress::tabKey)); }, calm, true },
        { "a click on the club, which takes no focus", [&] { clickThroughPeer (w.editor, w.centreOf (stage)); }, calm,
          false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        // The argument counts the focus of a child as well, so a control that passes the focus on
        // to a part inside it would still be accepted.
        EXPECT_TRUE (step.focused.hasKeyboardFocus (true));
        EXPECT_EQ (showsFocusRing (step.focused), step.ring);
    }
}

// The Standalone says, in its window, while no audio output is open and what to do about it: over
// the club, clear of every other control, letting clicks beside its button through to the club,
// and with a button to the audio settings. PLAY does not offer to play meanwhile, nor does the
// club. A plug-in never says it: the host owns the audio device.
TEST (Editor, TheStandaloneSaysWhileNoAudioOutputIsOpen)
{
    FakeStandalone app;
    Window w (app.services());
    w.show(); // screen readers reach only what is on the screen

    EXPECT_NE (shownNotice (w.editor), nullptr) << "as the window opens, before its first tick";

    const struct
    {
        const char* what;
        bool outputOpen, noticeShown;
        const char* play;
        const char* club;
    } steps[] = {
        { "a device opened", true, false, "PLAY", "PRESS PLAY OR START YOUR DAW" },
        { "the device lost", false, true, "NO OUTPUT", "NO AUDIO OUTPUT" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        app.outputOpen = step.outputOpen;
        w.editor.timerCallback();
        EXPECT_EQ (shownNotice (w.editor) != nullptr, step.noticeShown);
        EXPECT_EQ (w.play().getButtonText(), step.play);
        EXPECT_EQ (w.play().isEnabled(), step.outputOpen);
        EXPECT_EQ (static_cast<bool> (w.play().getProperties()["primary"]), step.outputOpen)
            << "not drawn as an action";
        EXPECT_EQ (w.child<StageView> (stageChild).getTooltip().startsWith ("No audio output"), ! step.outputOpen);
        w.child (stageChild).createComponentSnapshot ({ 1, 1 }); // the club's display is drawn as it paints
        EXPECT_EQ (w.child (stageChild).getDescription(), step.club);
    }

    w.clickStage();
    EXPECT_FALSE (w.processor.isPreviewOn()) << "the club does not start what nobody would hear";

    const auto* notice = shownNotice (w.editor);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), "No audio output is open.");
    EXPECT_EQ (notice->getDescription(), "Choose a device to play through.");

    auto* settings = velmora::testing::findButton (w.editor, "AUDIO SETTINGS");
    ASSERT_NE (settings, nullptr);
    clickThroughPeer (w.editor, w.centreOf (*settings));
    EXPECT_EQ (app.settingsOpened, 1);

    auto& shown = notice->getComponent();
    const auto bounds = w.editor.getLocalArea (&shown, shown.getLocalBounds());
    EXPECT_TRUE (w.bounds (stageChild).contains (bounds));
    for (int c = 0; c < numChildren; ++c)
        EXPECT_TRUE (c == stageChild || ! w.bounds (c).intersects (bounds)) << c;
    EXPECT_EQ (w.editor.getComponentAt (bounds.getCentre()), &w.child (stageChild));

    Window plugin;
    plugin.show();
    plugin.editor.timerCallback();
    EXPECT_EQ (shownNotice (plugin.editor), nullptr);
}

// The stand-alone application's own windows, its title bar and its audio settings, are drawn in the
// window's look while the window is open; a plug-in leaves the host's default alone.
TEST (Editor, TheStandalonesOwnWindowsWearTheWindowsLook)
{
    const auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        Window plugin;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    }

    FakeStandalone app;
    auto w = std::make_unique<Window> (app.services());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &w->editor.getLookAndFeel());
    w.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before) << "none outlives the window";
}

// Ctrl+Q quits the Standalone the way closing its window does, even before anything in the window
// has been clicked; a plug-in leaves the key to its host.
TEST (Editor, CtrlQQuitsTheStandaloneAndIsLeftToAHost)
{
    const juce::KeyPress ctrlQ ('q', juce::ModifierKeys::commandModifier, 0);

    // The application's window, which holds the keys itself as it becomes active.
    FakeStandalone app;
    Window w (app.services());
    // Stands for the application's window: the editor is its child, and the peer and the focus
    // belong to it.
    juce::Component appWindow;
    appWindow.setWantsKeyboardFocus (true);
    appWindow.setSize (w.editor.getWidth(), w.editor.getHeight());
    appWindow.addAndMakeVisible (w.editor);
    appWindow.addToDesktop (0);
    appWindow.setVisible (true);
    appWindow.grabKeyboardFocus();
    // With false the focus has to be on the window itself and not on something inside it, which is
    // the case this test is about.
    ASSERT_TRUE (appWindow.hasKeyboardFocus (false));

    // Keys travel from the focused component up to its parents, never down to its children, so a
    // key pressed now would not pass through the editor by itself. The tick runs after the editor
    // has been given its parent and before the key.
    w.editor.timerCallback();
    EXPECT_TRUE (appWindow.getPeer()->handleKeyPress (ctrlQ));
    EXPECT_EQ (app.quits, 1);

    Window plugin;
    plugin.show();
    plugin.child (randomChild).grabKeyboardFocus();
    // False means that nothing in the window used the key, which is what lets the host have it.
    EXPECT_FALSE (plugin.press (ctrlQ));
}

TEST (Editor, TheClubIsAButtonForTheKeyboardAndScreenReaders)
{
    Window w;
    w.show(); // screen readers reach only what is on the screen, and the window ticks only while it can be seen
    auto& stage = w.child<StageView> (stageChild);
    auto* handler = stage.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);

    const struct
    {
        const char* what;
        std::function<bool()> act;
        bool previewOn;
    } steps[] = {
        { "space", [&stage] { return stage.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }, true },
        { "a screen reader's press",
          [handler] { return handler->getActions().invoke (juce::AccessibilityActionType::press); }, false },
        { "return", [&stage] { return stage.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "another key", [&stage] { return ! stage.keyPressed (juce::KeyPress ('p')); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_TRUE (step.act());
        EXPECT_EQ (w.processor.isPreviewOn(), step.previewOn);
    }
}

TEST (Editor, SavesRunInTheBackgroundAndReportWhenDone)
{
    Window w;
    ScratchFolder scratch;
    // A plain file where a folder is needed: no file can be made inside it on any platform, so the
    // two failing cases do not depend on access rights.
    const auto notAFolder = scratch.folder.getChildFile ("plain file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    const struct
    {
        juce::File file;
        ExportFormat format;
        const char* status;
    } cases[] = {
        { scratch.folder.getChildFile ("one.wav"), ExportFormat::wav, "Saved one.wav" },
        { scratch.folder.getChildFile ("sub/two.mid"), ExportFormat::midi, "Saved two.mid" },
        { notAFolder.getChildFile ("three.wav"), ExportFormat::wav, "Could not write three.wav" },
        { notAFolder.getChildFile ("four.mid"), ExportFormat::midi, "Could not write four.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        w.exports().startSave (w.editor.exportSnapshot (ExportTarget::wholeLoop()), c.format, c.file);
        // Only the WAV case is held to running in the background: right after the call it must
        // still be exporting, with no file under the final name.
        if (c.format == ExportFormat::wav)
        {
            EXPECT_TRUE (w.exports().isExporting()) << "the render has not happened during the call";
            EXPECT_FALSE (c.file.exists());
        }

        w.finishExports();
        const bool saved = juce::String (c.status).startsWith ("Saved");
        EXPECT_EQ (w.exports().getStatus(), c.status);
        // A missing file has size 0, so one comparison covers both outcomes: more than 100 bytes
        // when saved, none when it could not be written.
        EXPECT_EQ (c.file.getSize() > 100, saved);
        EXPECT_EQ (w.exports().getLastFolder(), saved ? c.file.getParentDirectory() : w.exports().getLastFolder());
    }
}

TEST (Editor, RandomClearsTheReportOfTheLoopBefore)
{
    Window w;
    ScratchFolder scratch;
    w.exports().startSave (w.editor.exportSnapshot (ExportTarget::wholeLoop()), ExportFormat::midi,
                           scratch.folder.getChildFile ("before.mid"));
    w.finishExports();
    ASSERT_EQ (w.exports().getStatus(), "Saved before.mid");

    w.child<juce::TextButton> (randomChild).triggerClick();
    deliverPendingMessages();
    w.finishExports();
    EXPECT_EQ (w.exports().getStatus(), ExportStrip::idleHint) << "the report was of another loop";
}

TEST (Editor, APartExportHoldsThatPartEvenWhenItIsSwitchedOff)
{
    Window w;
    ScratchFolder scratch;
    w.setChoice (param::on[kick].id, 0.0f);
    w.target (1).triggerClick();
    deliverPendingMessages();

    EXPECT_EQ (w.exports().exportFileName (ExportFormat::midi, ExportTarget::only (kick)),
               "QLM Velmora Kick 124 BPM.mid");
    EXPECT_EQ (w.exports().exportFileName (ExportFormat::wav, ExportTarget::wholeLoop()),
               "QLM Velmora Loop Am 124 BPM.wav");

    const auto file = scratch.folder.getChildFile ("kick.mid");
    w.exports().startSave (w.editor.exportSnapshot (ExportTarget::only (kick)), ExportFormat::midi, file);
    w.finishExports();

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 2) << "the conductor track and the kick alone";
    EXPECT_GT (midi.getTrack (1)->getNumEvents(), 8);
}

TEST (Editor, ExportsUseTheHostTempoAndRateWhenThereAreThem)
{
    Window w;
    // The rate used as long as nothing has prepared the processor; once a host has, its own rate
    // applies, as checked below.
    EXPECT_EQ (w.editor.exportSnapshot (ExportTarget::wholeLoop()).sampleRate, 48000.0)
        << "before a host prepared the plug-in";

    FakePlayHead host;
    host.set (100.0, false);
    w.processor.setPlayHead (&host);
    w.prepareAt (96000.0);
    // The host's tempo is only known after a block has been rendered with the play head in place,
    // so the file name is asked for after this.
    renderBlock (w.processor);

    EXPECT_EQ (w.exports().exportFileName (ExportFormat::wav, ExportTarget::wholeLoop()),
               "QLM Velmora Loop Am 100 BPM.wav");
    EXPECT_EQ (w.editor.exportSnapshot (ExportTarget::wholeLoop()).sampleRate, 96000.0);
    w.processor.setPlayHead (nullptr);
}

TEST (Editor, ASaveFixesTheExtensionAndRemembersOnlyAGoodFolder)
{
    Window w;
    ScratchFolder scratch;
    const auto notAFolder = scratch.folder.getChildFile ("plain file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // Starts where the dialog ends: finishSave() is given the chosen file as the dialog would hand
    // it over, so no dialog is needed.
    const auto save = [&w] (const juce::File& chosen, ExportFormat format, ExportTarget target)
    {
        w.exports().finishSave (chosen, format, w.editor.exportSnapshot (target));
        w.finishExports();
    };

    // The extension is added even for a save that fails, and the failure leaves the remembered
    // folder empty as it was.
    save (notAFolder.getChildFile ("loop"), ExportFormat::wav, ExportTarget::wholeLoop());
    EXPECT_EQ (w.exports().getStatus(), "Could not write loop.wav");
    EXPECT_EQ (w.exports().getLastFolder(), juce::File());

    save (scratch.folder.getChildFile ("groove"), ExportFormat::wav, ExportTarget::wholeLoop());
    EXPECT_TRUE (scratch.folder.getChildFile ("groove.wav").existsAsFile());
    EXPECT_EQ (w.exports().getLastFolder(), scratch.folder);

    // The extension follows the format and not what was typed: a MIDI export under "chords.wav" is
    // written as "chords.mid".
    save (scratch.folder.getChildFile ("chords.wav"), ExportFormat::midi, ExportTarget::only (stabs));
    EXPECT_EQ (w.exports().getStatus(), "Saved chords.mid");
    EXPECT_TRUE (scratch.folder.getChildFile ("chords.mid").existsAsFile());

    // An empty File is what a cancelled dialog gives; neither the report nor the files may change.
    save (juce::File(), ExportFormat::wav, ExportTarget::wholeLoop());
    EXPECT_EQ (w.exports().getStatus(), "Saved chords.mid") << "a cancelled dialog changes nothing";
}

// Whatever name the dialog confirmed, "groove.wav" is what would be written, and it exists: the dialog
// itself is never asked to warn, so this one question comes first in every case.
TEST (Editor, AnExistingFileIsOnlyReplacedWhenTheUserSaysSo)
{
    const struct
    {
        const char* typed;
        const char* answer;
        bool replaced;
    } cases[] = {
        { "groove", "Cancel", false }, { "groove.mid", "Cancel", false }, { "groove.wav", "Cancel", false },
        { "groove", "Replace", true }, { "groove.mid", "Replace", true }, { "groove.wav", "Replace", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + ", " + c.answer);
        Window w;
        ScratchFolder scratch;
        const auto existing = scratch.folder.getChildFile ("groove.wav");
        ASSERT_TRUE (existing.replaceWithText ("an earlier take"));
        const auto before = contentsOf (existing);

        w.exports().finishSave (scratch.folder.getChildFile (c.typed), ExportFormat::wav,
                                w.editor.exportSnapshot (ExportTarget::wholeLoop()));
        w.finishExports();
        EXPECT_EQ (contentsOf (existing), before) << "nothing is written before the answer";

        const juce::Component::SafePointer<juce::AlertWindow> question (w.openQuestion());
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Replace \"groove.wav\"?");
        question->triggerButtonClick (c.answer);
        // The question is deleted once it has closed and passed the answer on.
        ASSERT_TRUE (dispatchUntil ([&question] { return question == nullptr; })) << "the question never closed";
        w.finishExports();

        EXPECT_EQ (contentsOf (existing) != before, c.replaced);
        EXPECT_EQ (existing.getSize() > 1000, c.replaced);
        EXPECT_EQ (w.exports().getStatus(),
                   c.replaced ? "Saved groove.wav" : "Cancelled: groove.wav was left as it was");
        EXPECT_EQ (w.openQuestion(), nullptr);
    }
}

TEST (Editor, TheExportFolderIsMadeWhenNeededAndFollowsTheLastSave)
{
    // Declared before the window, so the documents folder already points into the scratch folder
    // when the editor is built and on until it is gone.
    ScratchHome home;
    Window w;
    const auto documents = home.documents;
    ASSERT_FALSE (documents.getChildFile ("Quillmere").exists());

    // Asking for the folder also creates it, which is why its absence is checked before.
    const auto folder = w.exports().currentExportFolder();
    EXPECT_EQ (folder.getFullPathName(),
               documents.getChildFile ("Quillmere").getChildFile ("Velmora Exports").getFullPathName());
    EXPECT_TRUE (folder.isDirectory());

    const auto elsewhere = home.home.folder.getChildFile ("elsewhere");
    w.exports().finishSave (elsewhere.getChildFile ("mine.mid"), ExportFormat::midi,
                            w.editor.exportSnapshot (ExportTarget::wholeLoop()));
    w.finishExports();
    EXPECT_EQ (w.exports().currentExportFolder(), elsewhere);

    // With the remembered folder deleted, the answer falls back to the default one and does not
    // bring the deleted folder back into use.
    ASSERT_TRUE (elsewhere.deleteRecursively());
    EXPECT_EQ (w.exports().currentExportFolder(), folder) << "a folder that went away is not used";
}

TEST (Editor, EveryDragHandsOutAFileOfItsOwnThatNothingWritesAgain)
{
    ScratchHome home;
    Window w;
    std::vector<juce::File> dragged;
    // Catches the file at the moment the system's drag would begin, so nothing leaves the test and
    // the files can be looked at.
    w.midi().startDrag = [&dragged] (const juce::File& file) { dragged.push_back (file); };

    const auto dragMidi = [&w]
    {
        auto& midi = w.midi();
        const juce::Point<float> start { 10.0f, 10.0f };
        midi.mouseDown (mouseAt (midi, start, start));
        // Eight pixels from the press are enough to count as a drag. The pending work is finished
        // while the button is still down, and the release comes further away, so it is not taken
        // for a click.
        midi.mouseDrag (mouseAt (midi, start.translated (0.0f, -8.0f), start));
        w.finishExports();
        static_cast<juce::Component&> (midi).mouseUp (mouseAt (midi, start.translated (0.0f, -30.0f), start));
    };

    dragMidi();
    dragMidi();
    w.setChoice (param::key.id, 1.0f);
    dragMidi();

    // Checked first, since the lines below index the three files.
    ASSERT_EQ (dragged.size(), 3u);
    EXPECT_EQ (dragged[0].getFileName(), "QLM Velmora Loop Am 124 BPM.mid");
    EXPECT_EQ (dragged[1].getFileName(), "QLM Velmora Loop Am 124 BPM.mid");
    EXPECT_EQ (dragged[2].getFileName(), "QLM Velmora Loop C#m 124 BPM.mid");
    EXPECT_EQ (w.exports().getStatus(), ExportStrip::idleHint) << "where a drag ends is never known";

    const auto before = contentsOf (dragged[0]);
    EXPECT_NE (dragged[0], dragged[1]) << "a second drag of the same loop gets a file of its own";
    EXPECT_TRUE (dragged[0].getParentDirectory().isAChildOf (dragFolder()));
    // A folder for each drag is what allows two files to have the same name and still be separate.
    EXPECT_NE (dragged[0].getParentDirectory(), dragged[1].getParentDirectory());
    // The same loop gives the same bytes each time, and the change of key made before the third
    // drag gives others.
    EXPECT_EQ (contentsOf (dragged[0]), contentsOf (dragged[1]));
    EXPECT_NE (contentsOf (dragged[1]), contentsOf (dragged[2]));

    EXPECT_FALSE (w.hasOpenFileBrowser());
    EXPECT_FALSE (home.documents.getChildFile ("Quillmere").exists()) << "no save dialog was prepared";

    // From here on the window's helpers may not be used; the rest looks only at the files.
    w.close();
    for (const auto& file : dragged)
        EXPECT_TRUE (file.existsAsFile()) << "a dropped file outlives the window";
    EXPECT_EQ (contentsOf (dragged[0]), before);

    // Removes the folder of each drag and leaves the shared one, which may hold the drags of
    // others.
    for (const auto& file : dragged)
        file.getParentDirectory().deleteRecursively();
}

// STEMS hands out the whole loop's stems, whichever target is chosen, all in one drag: those rendered
// ahead when they are of the loop as it is, so that the drag starts at once; a changed loop has new
// ones rendered ahead. Every drag's stems are a folder of their own that nothing writes again.
TEST (Editor, AStemsDragHandsOutEveryStemRenderedAhead)
{
    ScratchHome home;
    Window w;
    w.setChoice (param::bars.id, 0.0f); // one bar, quick to render
    w.target (1).triggerClick();
    deliverPendingMessages();

    std::mutex lock;
    std::vector<juce::File> renders; // the folder of every stem render, as it began
    w.exports().getDragStems().setAtEachStep (
        [&] (const StemJob& job)
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (std::find (renders.begin(), renders.end(), job.getFolder()) == renders.end())
                renders.push_back (job.getFolder());
        });

    std::vector<juce::Array<juce::File>> dragged;
    w.stems().startDrag = [&dragged] (const juce::Array<juce::File>& files) { dragged.push_back (files); };

    // Lets the window run until the stems of the loop as it is now are rendered ahead, then drags them.
    const auto dragOnceRenderedAhead = [&]
    {
        const auto name = stemFolderName (w.editor.exportSnapshot (ExportTarget::wholeLoop()));
        const auto lastRender = [&]
        {
            const std::lock_guard<std::mutex> hold (lock);
            return renders.empty() ? juce::File() : renders.back();
        };
        ASSERT_TRUE (
            dispatchUntil ([&] { return lastRender().getFileName() == name && ! w.exports().isRenderingAhead(); }))
            << "the stems were never rendered ahead";

        const auto before = dragged.size();
        const auto ahead = lastRender();
        auto& stems = w.stems();
        const juce::Point<float> start { 10.0f, 10.0f };
        stems.mouseDown (mouseAt (stems, start, start));
        stems.mouseDrag (mouseAt (stems, start.translated (0.0f, -8.0f), start));
        ASSERT_EQ (dragged.size(), before + 1) << "the drag started at once";
        EXPECT_EQ (dragged.back()[0].getParentDirectory(), ahead) << "with the stems rendered ahead";
        static_cast<juce::Component&> (stems).mouseUp (mouseAt (stems, start.translated (0.0f, -30.0f), start));
    };

    dragOnceRenderedAhead();
    const auto loopInAm = w.editor.exportSnapshot (ExportTarget::wholeLoop());
    w.setChoice (param::key.id, 1.0f);
    dragOnceRenderedAhead();
    const auto loopInCsm = w.editor.exportSnapshot (ExportTarget::wholeLoop());

    ASSERT_EQ (dragged.size(), 2u);
    const std::pair<const juce::Array<juce::File>&, ExportSnapshot> drags[] = { { dragged[0], loopInAm },
                                                                                { dragged[1], loopInCsm } };
    for (const auto& [files, loop] : drags)
    {
        const auto stems = renderStems (loop);
        ASSERT_EQ (files.size(), (int) stems.size());
        for (int i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ (files[i].getFileName(), stems[(size_t) i].name);
            EXPECT_EQ (contentsOf (files[i]), stems[(size_t) i].bytes) << stems[(size_t) i].name;
            EXPECT_EQ (files[i].getParentDirectory(), files[0].getParentDirectory()) << "one folder";
        }
        EXPECT_EQ (files[0].getParentDirectory().getFileName(), stemFolderName (loop));
        EXPECT_TRUE (files[0].isAChildOf (dragFolder()));
    }
    EXPECT_EQ (w.exports().getStatus(), ExportStrip::idleHint) << "where a drag ends is never known";

    w.close();
    const auto stemsInAm = renderStems (loopInAm);
    for (int i = 0; i < dragged[0].size(); ++i)
        EXPECT_EQ (contentsOf (dragged[0][i]), stemsInAm[(size_t) i].bytes) << "dropped stems outlive the window";

    for (const auto& files : dragged)
        files[0].getParentDirectory().getParentDirectory().deleteRecursively();
}

// STEMS is a button for the keyboard and for screen readers: Tab reaches it after MIDI, return and
// space press it, and it says what it makes.
TEST (Editor, StemsAnswersTheKeyboardAndScreenReaders)
{
    Window w;
    w.show();
    auto& stems = w.stems();
    int saves = 0;
    stems.onSave = [&saves] { ++saves; };

    auto* handler = stems.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), "STEMS");
    EXPECT_TRUE (handler->getHelp().contains ("Always the whole loop")) << handler->getHelp();
    EXPECT_TRUE (handler->getDescription().contains ("Each part")) << handler->getDescription();

    const struct
    {
        const char* what;
        std::function<bool()> press;
    } presses[] = {
        { "return", [&w] { return w.press (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "space", [&w] { return w.press (juce::KeyPress (juce::KeyPress::spaceKey)); } },
        { "a screen reader's press",
          [handler] { return handler->getActions().invoke (juce::AccessibilityActionType::press); } },
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.what);
        w.midi().grabKeyboardFocus();
        w.press (juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (stems.hasKeyboardFocus (false));

        const auto before = saves;
        EXPECT_TRUE (p.press());
        EXPECT_TRUE (dispatchUntil ([&] { return saves == before + 1; })) << "it saves as a click does";
    }
}

TEST (Editor, ClosingTheWindowCancelsARunningSaveAndLeavesNothingBehind)
{
    ScratchFolder scratch;
    const auto kept = scratch.folder.getChildFile ("kept.wav");
    ASSERT_TRUE (kept.replaceWithText ("an earlier take"));
    const auto fresh = scratch.folder.getChildFile ("fresh.wav");

    for (const auto& target : { kept, fresh })
    {
        SCOPED_TRACE (target.getFileName());
        Window w;
        w.setChoice (param::bpm.id, 40.0f);
        w.prepareAt (192000.0);
        const auto held = test::holdRendersMidway (w.exports().getSaveWorker());
        w.exports().startSave (w.editor.exportSnapshot (ExportTarget::wholeLoop()), ExportFormat::wav, target);
        ASSERT_TRUE (dispatchUntil ([&held] { return held->load(); })) << "the save never got under way";
        w.close();
    }

    EXPECT_EQ (kept.loadFileAsString(), "an earlier take");
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "neither the new file nor a temporary one is left";
}

TEST (Editor, AClickWhileItsSaveRunsOpensNoSecondDialog)
{
    Window w;
    ScratchFolder scratch;
    w.prepareAt (192000.0);
    const auto held = test::holdRendersMidway (w.exports().getSaveWorker());
    w.exports().startSave (w.editor.exportSnapshot (ExportTarget::wholeLoop()), ExportFormat::wav,
                           scratch.folder.getChildFile ("a.wav"));
    ASSERT_TRUE (dispatchUntil ([&held] { return held->load(); })) << "the save never got under way";

    w.exports().saveExport (ExportFormat::wav);
    deliverPendingMessages();
    EXPECT_FALSE (w.hasOpenFileBrowser());
    EXPECT_TRUE (w.exports().isExporting());
    w.close();
}

TEST (Editor, TheDialogSavesTheLoopAsItWasWhenItOpened)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this drives JUCE's own browser, used where there is no platform save dialog";

    ScratchHome home;
    Window w;
    const auto atOpening = w.editor.exportSnapshot (ExportTarget::wholeLoop());
    w.exports().saveExport (ExportFormat::midi);
    ASSERT_TRUE (dispatchUntil ([&w] { return w.hasOpenFileBrowser(); })) << "the browser never opened";

    w.setChoice (param::key.id, 1.0f);
    w.setChoice (param::bpm.id, 131.0f);
    ASSERT_EQ (w.exports().exportFileName (ExportFormat::midi, ExportTarget::wholeLoop()),
               "QLM Velmora Loop C#m 131 BPM.mid");

    auto* save = w.dialogButton ("Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    // The browser is gone once its answer has reached the strip.
    ASSERT_TRUE (dispatchUntil ([&w] { return ! w.hasOpenFileBrowser(); })) << "the browser never closed";
    w.finishExports();

    const auto file = w.exports().currentExportFolder().getChildFile ("QLM Velmora Loop Am 124 BPM.mid");
    EXPECT_EQ (w.exports().getStatus(), "Saved QLM Velmora Loop Am 124 BPM.mid");
    EXPECT_EQ (contentsOf (file), renderExport (atOpening, ExportFormat::midi)) << "contents as named";
}

#if JUCE_WINDOWS
// On Windows the save dialog is the system's own: what the user types there is where the file goes,
// with the contents of the loop as it was when the dialog opened.
TEST (Editor, TheWindowsSaveDialogSavesWhereTheUserSays)
{
    ScratchHome home;
    Window w;
    const auto atOpening = w.editor.exportSnapshot (ExportTarget::wholeLoop());
    const auto chosen = home.home.folder.getChildFile ("mine.mid");
    w.exports().saveExport (ExportFormat::midi);

    ASSERT_TRUE (dispatchUntil ([&chosen] { return velmora::testing::answerSaveDialog ("Save MIDI: Loop", chosen); }))
        << "the dialog did not open";

    ASSERT_TRUE (dispatchUntil ([&chosen] { return chosen.existsAsFile(); })) << "nothing was saved";
    w.finishExports();

    EXPECT_EQ (w.exports().getStatus(), "Saved mine.mid");
    EXPECT_EQ (contentsOf (chosen), renderExport (atOpening, ExportFormat::midi));
    EXPECT_EQ (w.exports().currentExportFolder(), home.home.folder) << "the next dialog starts there";
}

// STEMS on Windows opens the system's own save dialog too: the folder the user names there is made, with
// every stem of the loop as it was when the dialog opened.
TEST (Editor, TheWindowsSaveDialogMakesTheStemFolderTheUserNames)
{
    ScratchHome home;
    Window w;
    w.setChoice (param::bars.id, 0.0f);
    const auto atOpening = w.editor.exportSnapshot (ExportTarget::wholeLoop());
    const auto chosen = home.home.folder.getChildFile ("mine stems");
    w.exports().saveStems();

    ASSERT_TRUE (dispatchUntil ([&chosen] { return velmora::testing::answerSaveDialog ("Save stems: Loop", chosen); }))
        << "the dialog did not open";

    ASSERT_TRUE (dispatchUntil ([&chosen] { return chosen.isDirectory(); })) << "nothing was saved";
    w.finishExports();

    EXPECT_EQ (w.exports().getStatus(), "Saved mine stems");
    const auto stems = renderStems (atOpening);
    EXPECT_EQ (chosen.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) stems.size());
    for (const auto& stem : stems)
        EXPECT_EQ (contentsOf (chosen.getChildFile (stem.name)), stem.bytes) << stem.name;
}
#endif

TEST (Editor, AClickOpensASaveDialogThatOutlivesNothing)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this checks the fallback for systems without a platform save dialog";

    ScratchHome home;
    auto w = std::make_unique<Window>();
    auto& wav = w->wav();
    const juce::Point<float> start { 10.0f, 10.0f };

    wav.mouseDown (mouseAt (wav, start, start));
    static_cast<juce::Component&> (wav).mouseUp (mouseAt (wav, start, start));
    deliverPendingMessages();

    EXPECT_TRUE (w->hasOpenFileBrowser()) << "JUCE's own browser opens inside the window";
    EXPECT_TRUE (home.documents.getChildFile ("Quillmere/Velmora Exports").isDirectory());

    const auto status = w->exports().getStatus();
    w.reset();
    deliverPendingMessages();
    EXPECT_EQ (status, "Click to save, or drag straight into your DAW.");
}

} // namespace
