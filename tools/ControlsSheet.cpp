// Renders every control of the plug-in in its states onto one sheet and writes it as a PNG:
//   velmora-controls-sheet [output.png]        (default: docs/controls.png)
// Run it with a display (or under xvfb-run) so that the focused knob can take keyboard focus.

#include "Names.h"
#include "plugin/Processor.h"
#include "theme/LookAndFeel.h"
#include "widgets/Knob.h"
#include "widgets/LedMeter.h"
#include "widgets/Selector.h"

#include "PngFile.h"

#include <VMAssets.h>

#include <iostream>

using namespace velmora;

namespace
{
// The layout below uses fixed coordinates made for this size: the widest panel ends at 16 + 1048 =
// 1064, which leaves 16 on the right, and the lowest ones end at 478 + 168 = 646. A larger sheet
// does not move anything by itself.
constexpr int sheetWidth = 1080;
constexpr int sheetHeight = 664;
// Pixels per point of the snapshot, so the image is 2160 x 1328.
constexpr float renderScale = 2.0f;

// A component property stores a juce::var. An opaque colour such as 0xff000000 does not fit a
// signed 32-bit int, so it is widened to 64 bits and stays positive.
juce::int64 argbOf (juce::Colour c) { return static_cast<juce::int64> (c.getARGB()); }

// Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
// expects 0 to 1. The id must be one the processor has, as the pointer is used directly.
void setPlain (Processor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.parameters().getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A line of text below a control. Captions are collected while the controls are added and drawn
// later in paint.
struct Caption
{
    juce::Rectangle<int> area;
    juce::String text;
};

struct Panel
{
    juce::Rectangle<int> area;
    juce::String title;
};

// The constructor creates the controls as child components and notes the panels and captions they
// need; paint then draws those, along with the tooltips and displays that are no components here.
// JUCE paints children after their parent, so the controls appear on top of the plates.
class Sheet : public juce::Component
{
public:
    Sheet()
    {
        setSize (sheetWidth, sheetHeight);

        int logoSize = 0;
        const auto* logoData = VMAssets::getNamedResource ("qlmlogo_svg", logoSize);
        logo = juce::Drawable::createFromImageData (logoData, static_cast<size_t> (logoSize));

        addKnobs();
        addButtons();
        addToggles();
        addLists();
        addMeters();

        // The focused knob shows its ring as it does once Tab has reached it.
        lookAndFeel.showKeyboardFocus (true);
        // Children without a look of their own take it from their parent, so this one call covers
        // the controls added above.
        setLookAndFeel (&lookAndFeel);
    }

    // The Component base outlives the members, so it has to let go of the look before lookAndFeel
    // is destroyed.
    ~Sheet() override { setLookAndFeel (nullptr); }

    // Keyboard focus goes to the slider inside the knob, not to the knob itself. The pointer is
    // set by addKnobs, so this is valid once the constructor has run.
    juce::Slider& focusTarget() { return focused->getSlider(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::colour::bg);
        theme::drawHeader (g, getWidth(), logo.get(), "QLM Velmora", "Controls and their states");

        for (const auto& panel : panels)
        {
            const auto area = panel.area.toFloat();
            theme::drawPlate (g, area, 12.0f);
            theme::drawSectionTitle (g, panel.title, area.reduced (14.0f, 0.0f).withHeight (30.0f));
        }

        // Drawn after the plates, which would otherwise cover the text.
        for (const auto& caption : captions)
            theme::drawEngraved (g, caption.text, caption.area.toFloat(), juce::Justification::centredTop, 9.5f);

        // This draws a plate of its own, and the displays lie on that same plate, so paintDisplays
        // has to come second.
        paintTooltips (g);
        paintDisplays (g);
    }

private:
    void addPanel (juce::Rectangle<int> area, const juce::String& title) { panels.push_back ({ area, title }); }

    // Centres the text 4 points below the control in a box 20 wider than it, but at least 64. A
    // knob at x 34, 90 wide, has its centre at 79 and gets a box 110 wide from x 24; a meter 16
    // wide gets the minimum of 64.
    void caption (juce::Rectangle<int> under, const juce::String& text)
    {
        const auto width = juce::jmax (under.getWidth() + 20, 64);
        captions.push_back ({ { under.getCentreX() - width / 2, under.getBottom() + 4, width, 14 }, text });
    }

    // The array owns the knob and stores a pointer to it, so the returned reference stays good
    // when more knobs are added. Callers use it to change a state or to remember the knob.
    ui::Knob& knob (Processor& processor, const char* parameterId, const juce::String& label, juce::Colour tint,
                    bool bipolar, juce::Rectangle<int> bounds, const juce::String& state)
    {
        auto& added = *knobs.add (
            std::make_unique<ui::Knob> (*processor.parameters().getParameter (parameterId), label, tint, bipolar));
        added.setBounds (bounds);
        addAndMakeVisible (added);
        caption (bounds, state);
        return added;
    }

    void addKnobs()
    {
        addPanel ({ 16, 72, 1048, 232 }, "Knobs");

        // Swing and space appear twice with different values. A processor holds one value for each
        // parameter, so the second pair of knobs is bound to another processor. The tempo is not
        // set here and keeps its default.
        setPlain (first, param::swing.id, 0.0f);
        setPlain (first, param::space.id, 25.0f);
        setPlain (first, param::level[0].id, 0.0f);
        setPlain (first, param::volume.id, 6.0f);
        setPlain (first, param::level[2].id, -6.0f);
        setPlain (first, param::level[1].id, -12.0f);
        setPlain (first, param::level[3].id, -20.0f);
        setPlain (second, param::swing.id, 60.0f);
        setPlain (second, param::space.id, 80.0f);

        const auto y = 108;
        knob (first, param::swing.id, "Swing", theme::colour::amber, false, { 34, y, 90, 92 }, "minimum");
        knob (first, param::space.id, "Space", theme::colour::wave, false, { 132, y, 90, 92 }, "default");
        knob (first, param::level[0].id, "Kick", theme::colour::accent, false, { 230, y, 90, 92 }, "accent tint");
        knob (first, param::volume.id, "Volume", theme::colour::accent, false, { 328, y, 90, 92 }, "maximum");
        knob (first, param::bpm.id, "Tempo", theme::colour::amber, false, { 426, y, 90, 92 }, "dimmed")
            .setDimmed (true);
        // Remembered for two later uses: render gives it keyboard focus, and paintTooltips shows
        // its tooltip.
        focused =
            &knob (first, param::level[1].id, "Clap", theme::colour::accent, false, { 524, y, 90, 92 }, "focused");
        knob (first, param::level[2].id, "Hats", theme::colour::wave, true, { 622, y, 90, 92 }, "bipolar");
        // The offsets put the smaller knobs on the same bottom edge as the others: 108 + 92, 124 +
        // 76 and 142 + 58 are all 200, so their captions line up at 204.
        knob (second, param::swing.id, "Small", theme::colour::wave, false, { 728, y + 16, 60, 76 }, "small, cap");
        knob (second, param::space.id, "Tiny", theme::colour::amber, false, { 800, y + 34, 60, 58 }, "no cap");
        knob (first, param::level[3].id, "Master", theme::colour::accent, false, { 872, 90, 176, 180 }, "large, dot");
    }

    // Returns the new button so that the caller can add the state that its caption names.
    juce::TextButton& button (const juce::String& text, juce::Rectangle<int> bounds, const juce::String& state)
    {
        auto& added = *textButtons.add (std::make_unique<juce::TextButton> (text));
        added.setBounds (bounds);
        addAndMakeVisible (added);
        caption (bounds, state);
        return added;
    }

    void addButtons()
    {
        addPanel ({ 16, 316, 560, 150 }, "Buttons");

        const auto y = 354;
        button ("RANDOM", { 34, y, 80, 28 }, "plain");
        // The state is set as a named property on a plain TextButton, so no subclass is needed for
        // it.
        button ("PLAY", { 124, y, 80, 28 }, "primary").getProperties().set ("primary", true);
        button ("FULL", { 214, y, 80, 28 }, "toggled").setToggleState (true, juce::dontSendNotification);

        auto& teal = button ("IN SYNC", { 304, y, 80, 28 }, "toggled, teal");
        teal.getProperties().set ("tint", argbOf (theme::colour::wave));
        teal.setToggleState (true, juce::dontSendNotification);

        button ("MIDI", { 394, y, 80, 28 }, "disabled").setEnabled (false);

        auto& disabledPrimary = button ("STOP", { 484, y, 80, 28 }, "disabled primary");
        disabledPrimary.getProperties().set ("primary", true);
        disabledPrimary.setEnabled (false);

        lights = std::make_unique<ui::Selector> (*first.parameters().getParameter (param::lights.id),
                                                 juce::StringArray { "FULL", "CALM" });
        lights->setHorizontal (true);
        // The second row starts at 414 because the captions of the first fill 386 to 400: 354 + 28
        // + 4, and 14 high.
        lights->setBounds (34, 414, 170, 26);
        addAndMakeVisible (*lights);
        caption (lights->getBounds(), "selector");

        // Index 1 lights the middle button, "2". It is set before the selector is made, so the
        // selector starts with it.
        setPlain (second, param::bars.id, 1.0f);
        bars = std::make_unique<ui::Selector> (*second.parameters().getParameter (param::bars.id),
                                               juce::StringArray { "1", "2", "4" });
        bars->setHorizontal (true);
        bars->setBounds (214, 414, 170, 26);
        addAndMakeVisible (*bars);
        caption (bars->getBounds(), "selector, three choices");
    }

    void toggle (const juce::String& text, juce::Colour tint, bool on, juce::Rectangle<int> bounds,
                 const juce::String& state)
    {
        auto& added = *toggles.add (std::make_unique<juce::ToggleButton> (text));
        added.getProperties().set ("tint", argbOf (tint));
        added.setToggleState (on, juce::dontSendNotification);
        added.setBounds (bounds);
        addAndMakeVisible (added);
        caption (bounds, state);
    }

    void addToggles()
    {
        addPanel ({ 588, 316, 476, 150 }, "Toggles");

        toggle ("Kick", theme::colour::accent, true, { 606, 354, 100, 26 }, "on");
        toggle ("Clap", theme::colour::wave, true, { 718, 354, 100, 26 }, "on, teal");
        toggle ("Hats", theme::colour::amber, false, { 830, 354, 100, 26 }, "off");
        toggle ("Stabs", theme::colour::amber, true, { 942, 354, 100, 26 }, "on, amber");
        // 160 points are meant to be too few for this text, to show how a caption is squeezed.
        toggle ("A long caption that must fit", theme::colour::accent, true, { 606, 414, 160, 26 }, "squeezed");
    }

    void addLists()
    {
        addPanel ({ 16, 478, 300, 168 }, "Lists and text");

        // Ids start at 1 because a ComboBox keeps 0 for "nothing selected"; id 2 below is
        // therefore the second chord.
        for (int i = 0; i < static_cast<int> (names::chords.size()); ++i)
            chords.addItem (names::chords[static_cast<size_t> (i)], i + 1);

        chords.setSelectedId (2, juce::dontSendNotification);
        chords.setBounds (34, 516, 264, 28);
        addAndMakeVisible (chords);
        caption (chords.getBounds(), "combo box");

        editor.setText ("Deep minor in A, 124 BPM");
        editor.setBounds (34, 576, 264, 28);
        addAndMakeVisible (editor);
        caption (editor.getBounds(), "text editor");
    }

    void addMeters()
    {
        addPanel ({ 328, 478, 250, 168 }, "Meter");

        // Linear gains that match the captions at the same index: 20 * log10 (0.25) is about -12
        // dB, and 1.2 is about +1.6 dB, above full scale. The loop count of 5 must follow the
        // length of both arrays.
        const float levels[] = { 0.0f, 0.0316f, 0.25f, 0.708f, 1.2f };
        const char* states[] = { "silence", "-30 dB", "-12 dB", "-3 dB", "+1.6 dB" };

        for (int i = 0; i < 5; ++i)
        {
            auto& meter = *meters.add (std::make_unique<ui::LedMeter>());
            meter.setBounds (352 + i * 46, 514, 16, 108);
            meter.setLevel (levels[i]);
            addAndMakeVisible (meter);
            caption (meter.getBounds(), states[i]);
        }
    }

    // Asks the look and feel to draw the tooltips straight onto the sheet, since real ones are
    // separate windows that a snapshot of this component would not contain.
    void paintTooltips (juce::Graphics& g)
    {
        const juce::Rectangle<int> panel { 588, 478, 476, 168 };
        theme::drawPlate (g, panel.toFloat(), 12.0f);
        theme::drawSectionTitle (g, "Tooltip and displays", panel.toFloat().reduced (14.0f, 0.0f).withHeight (30.0f));

        const auto tip = focused->getSlider().getTooltip();
        // Only the width and height are used; the origin set below decides where the tip goes.
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 4000, 4000 });

        // Restores the origin on return. paintDisplays works in sheet coordinates and would be
        // shifted without it.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (606, 516);
        lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        // setOrigin is relative to the current origin, so this moves down by the first tip's
        // height plus 12: a tip 40 high puts the second at 516 + 52 = 568.
        g.setOrigin (0, bounds.getHeight() + 12);
        const auto shortTip = lookAndFeel.getTooltipBounds ("Click to type a value", { 0, 0 }, { 0, 0, 4000, 4000 });
        lookAndFeel.drawTooltip (g, "Click to type a value", shortTip.getWidth(), shortTip.getHeight());
    }

    void paintDisplays (juce::Graphics& g)
    {
        const juce::Rectangle<float> lcd { 950.0f, 516.0f, 96.0f, 40.0f };
        theme::drawLcd (g, lcd, 6.0f);
        g.setColour (theme::colour::amber);
        g.setFont (theme::lcdFont (20.0f));
        g.drawText ("124", lcd.reduced (6.0f, 0.0f), juce::Justification::centred, false);
        // Comes after the text so that the lines run across the digits as well as the background.
        theme::drawScanlines (g, lcd, 6.0f);

        theme::drawLed (g, { 966.0f, 582.0f }, 4.0f, theme::colour::wave, true);
        theme::drawLed (g, { 990.0f, 582.0f }, 4.0f, theme::colour::amber, true);
        theme::drawLed (g, { 1014.0f, 582.0f }, 4.0f, theme::colour::clip, false);
        theme::drawEngraved (g, "leds on, on, off", { 940.0f, 594.0f, 116.0f, 14.0f }, juce::Justification::centred,
                             9.5f);
    }

    // Members are destroyed in reverse order, so the look declared first outlives the controls
    // that draw with it.
    theme::LookAndFeel lookAndFeel;
    // Declared before the knobs and selectors, which are built on references to these processors'
    // parameters and so must be destroyed first.
    Processor first, second;
    std::unique_ptr<juce::Drawable> logo;

    std::vector<Panel> panels;
    std::vector<Caption> captions;

    juce::OwnedArray<ui::Knob> knobs;
    // Points into knobs and owns nothing.
    ui::Knob* focused = nullptr;
    juce::OwnedArray<juce::TextButton> textButtons;
    std::unique_ptr<ui::Selector> lights, bars;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::ComboBox chords;
    juce::TextEditor editor;
    juce::OwnedArray<ui::LedMeter> meters;
};

bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Shows the sheet in a real window when there is a display, because a component can take keyboard
// focus only on screen. Without one the snapshot still works, and just the focus ring is missing.
int render (const juce::File& output)
{
    Sheet sheet;

    if (hasDisplay())
    {
        sheet.addToDesktop (0);
        sheet.setVisible (true);
        // Gives the window system time to show the window before focus is asked for; the shorter
        // run after it lets the focus change arrive before the snapshot.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        sheet.focusTarget().grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    if (! sheet.focusTarget().hasKeyboardFocus (true))
        std::cerr << "No keyboard focus (no display?): the focused knob is drawn without its ring.\n";

    // Draws the component and its children into an image instead of copying the screen, so other
    // windows cannot show up in it.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, renderScale);
    return velmora::tools::writePng (image, output) ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // As a stand-alone program JUCE installs its own X error handlers, which a window on a bare
    // virtual display needs.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // Has to exist before the sheet is built and until render has returned, since components need
    // JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto path = argc > 1 ? juce::String (argv[1]) : juce::String ("docs/controls.png");
    // getChildFile resolves a relative path against the current folder and takes an absolute one
    // as it is.
    return render (juce::File::getCurrentWorkingDirectory().getChildFile (path));
}
