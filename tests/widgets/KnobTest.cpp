/*
 * Checks how the captioned knob lays out its slider, draws its arc and handles dimming. The knobs
 * are bound to parameters of a real Processor, which is declared before them so that it outlives
 * them. Layout is read from component bounds, drawing from a snapshot, and dimming from the
 * slider's "dim" property together with a repaint counter.
 */
#include <gtest/gtest.h>

#include "Names.h"
#include "plugin/Processor.h"
#include "theme/LookAndFeel.h"
#include "widgets/Knob.h"
#include "widgets/WidgetTestSupport.h"

using namespace velmora;
using namespace velmora::widgets_test;

TEST (Knob, TheSliderLeavesTheCaptionClearAndTakesTheRest)
{
    constexpr int captionHeight = 15; // the caption is drawn in this strip at the top

    Processor processor;

    // The sizes are a usual one, one a single pixel taller than the caption, and one too short
    // even for the caption.
    for (const auto& size : { juce::Point<int> (100, 92), juce::Point<int> (60, 16), juce::Point<int> (60, 10) })
    {
        SCOPED_TRACE (size.toString());
        ui::Knob knob (*processor.parameters().getParameter (param::swing.id), "Swing", theme::colour::amber, false);
        knob.setSize (size.x, size.y);
        const auto slider = knob.getSlider().getBounds();

        EXPECT_TRUE (knob.getLocalBounds().contains (slider)) << slider.toString();
        // At 60 x 10 the caption takes the full height, so the slider has to start at the bottom
        // edge, with no height.
        EXPECT_GE (slider.getY(), std::min (captionHeight, size.y));
        EXPECT_EQ (slider.getWidth(), size.x);
        EXPECT_EQ (slider.getBottom(), size.y);
        EXPECT_GE (slider.getHeight(), size.y - captionHeight - 1);
    }
}

TEST (Knob, DrawsItsArcInItsTint)
{
    Processor processor;
    theme::LookAndFeel lookAndFeel;
    ui::Knob knob (*processor.parameters().getParameter (param::volume.id), "Volume", theme::colour::wave, false);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 100, 116); // a 100 x 78 knob area under the caption

    // 6 dB is the top of the volume range, so the arc is lit along its whole sweep, nine o'clock
    // included.
    setPlainValue (*processor.parameters().getParameter (param::volume.id), 6.0f);
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);

    // The knob area is 100 x 78 at y = 16: centre (50, 55), r = 37, t = 3.33, arc radius 34.3.
    const auto atNineOClock = image.getPixelAt (50 - 34, 55);
    EXPECT_GT (atNineOClock.getGreen(), 180) << atNineOClock.toDisplayString (true);
    EXPECT_LT (atNineOClock.getRed(), 140);

    knob.setLookAndFeel (nullptr);
}

TEST (Knob, SetDimmedChangesStateAndRepaintsOnlyOnChange)
{
    Processor processor;
    ui::Knob knob (*processor.parameters().getParameter (param::bpm.id), "Tempo", theme::colour::accent, false);
    knob.setBounds (0, 0, 100, 92);
    auto& slider = knob.getSlider();
    auto& repaints = countRepaints (slider);

    knob.setDimmed (false); // never dimmed: nothing to do
    EXPECT_EQ (repaints.count, 0);
    EXPECT_FALSE (slider.getProperties().contains ("dim"));

    knob.setDimmed (true);
    // Only a lower bound, since one change may cause several repaints; the count is then stored to
    // show that repeating the same state adds none.
    EXPECT_GE (repaints.count, 1);
    EXPECT_TRUE (static_cast<bool> (slider.getProperties()["dim"]));

    const auto afterFirst = repaints.count;
    knob.setDimmed (true);
    EXPECT_EQ (repaints.count, afterFirst);

    knob.setDimmed (false);
    EXPECT_GT (repaints.count, afterFirst);
}
