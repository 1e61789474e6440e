#pragma once

#include "stage/StageModel.h"
#include "stage/StagePixels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace velmora
{

// The animated club: LED wall, smoke, beams and lasers, a DJ at the booth and three rows of dancers,
// all moving with the readings its owner hands to advance() from a 30 Hz timer.
// It acts as a button: a click, the space or return key while it has the keyboard focus, or a
// screen reader's press calls onClick.
//
// Everything that is expensive to draw (full-view gradients, soft smoke) is rendered into images at
// construction or resize. A frame is composed in an image of the view's own, where those layers
// are blended with plain loops and the figures filled straight from their scan tables, and then
// copied to the screen in one go.
class StageView final : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Person = StagePerson;
    using Look = StageLook;

    // `atOpening` holds the hit counters as they stand when the view opens: notes played before
    // then do not flash.
    explicit StageView (const StageReadings& atOpening);
    ~StageView() override;

    // One animation step at nowMs (juce::Time::getMillisecondCounterHiRes()); repaints.
    void advance (const StageReadings& now, double nowMs);

    Look look() const { return state.look(); }
    const StageMotion& motion() const { return state; }
    const std::vector<Person>& people() const { return crowd; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onClick;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void click();
    void buildSmoke();
    void buildImages (float scale);
    void buildBeamGlows();
    void buildBooth();
    void paintScene (juce::Graphics&);

    void drawBackground (juce::Graphics&, const Look&);
    void drawSmoke (juce::Graphics&, const Look&, int layer, float alpha);
    void drawBeams (juce::Graphics&, const Look&);
    void drawLasers (juce::Graphics&);
    void drawDisplay();
    void drawDj (juce::Graphics&, const Look&);
    void drawPerson (juce::Graphics&, const Person&, float shoulderLine, juce::Colour body, juce::Colour rim);

    // Appends an arm, shoulder -> elbow -> hand, to `figure`: the polyline stroked `thickness` wide
    // with round joints and ends.
    void addArm (juce::Point<float> shoulder, juce::Point<float> elbow, juce::Point<float> hand, float thickness);

    // Fills `figure` into the frame: first the light rim, as offset copies in one colour (alpha may
    // differ), then the body over them. One scan table serves every copy, so offsets are whole
    // frame pixels.
    struct RimCopy
    {
        float dx, dy; // view pixels
        float alpha;
    };
    void fillFigure (juce::Colour rim, const std::array<RimCopy, 3>& copies, juce::Colour body);

    // Fills `shape` straight into the frame with `colour` fading out from `from` to `to`.
    void fillFading (const juce::Path& shape, juce::Colour colour, juce::Point<float> from, juce::Point<float> to);

    std::vector<Person> crowd;
    std::array<juce::Image, 2> smokeSource;
    std::array<juce::Image, 2> smokeLayer; // single-channel, at the frame's pixel scale
    std::vector<juce::uint32> backdropRows; // the empty room, one colour per row of the frame
    juce::Image glowMask; // where the wall's light falls, single-channel
    juce::Image vignette; // how much each pixel is darkened at the end, single-channel
    juce::Image rig; // truss and fixtures over a transparent strip

    // A single-channel mask placed with its top-left corner on a frame pixel.
    struct PlacedMask
    {
        juce::Image mask;
        juce::Point<int> at;
    };
    std::array<PlacedMask, 6> beamGlows; // the glow where each beam leaves its fixture
    // An image to lay into the frame with its top-left corner on frame pixel `at`.
    struct PlacedPicture
    {
        juce::Image picture;
        juce::Point<int> at;
    };

    // What `draw` draws, in view coordinates, within `area` (and a pixel around it), at the frame's
    // pixel scale over transparency: drawn once, laid into many frames with lay().
    PlacedPicture pictureOf (juce::Rectangle<float> area, const std::function<void (juce::Graphics&)>& draw) const;
    void lay (const PlacedPicture&);

    PlacedPicture boothParts; // what never moves of the DJ's booth
    PlacedPicture statusPill, barPill; // the transport display, drawn again when what it says changes
    StageMotion state;

    // The scene is composed in an image of its own, at the pixel scale of the screen it is shown on,
    // so that the light layers can be blended with plain loops (see StagePixels.h).
    juce::Image frame;
    juce::Image frameView; // the same pixels, shown as opaque
    float frameScale = 1.0f;

    // Kept between frames so that a frame allocates as little as the drawing calls allow.
    juce::Path figure, piece, outline, lightPath;
    std::vector<juce::uint8> coverage;
    juce::String statusText, barText;
    bool statusSynced = false, statusPlaying = false;
    long statusTempo = -1;
    StageSound statusSound = StageSound::heard;
    int barTextKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageView)
};

} // namespace velmora
