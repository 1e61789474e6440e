/*
 * Draws the animated club scene and treats the whole view as one button. Layers that don't change
 * from frame to frame are rendered into images when the size or the pixel scale changes; each
 * paint then composes a full frame from them, back to front, in an image of the view's own and
 * copies that to the window. advance() only moves the motion state on and requests a repaint, and
 * the drawing reads that state later. The smoke tiles made in the constructor are the source the
 * sized smoke layers are cut from, so they have to exist before the first resize.
 */
#include "stage/StageView.h"

#include "stage/OpaqueFrame.h"
#include "stage/StagePixels.h"
#include "theme/LookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
    // A soft white blob repeated a tile-width to either side, so the tile wraps without a seam.
    void drawSmokeTile (juce::Image& tile, float maxRadius, juce::Random& random)
    {
        juce::Graphics g (tile);
        const auto w = (float) tile.getWidth();
        const auto h = (float) tile.getHeight();

        for (int blob = 0; blob < 70; ++blob)
        {
            // Drawn in four separate statements, so that the order of the random numbers is fixed;
            // as arguments of one call they could be evaluated in any order.
            const auto u1 = random.nextFloat();
            const auto u2 = random.nextFloat();
            const auto u3 = random.nextFloat();
            const auto u4 = random.nextFloat();

            const auto x = w * u1;
            const auto y = (0.25f + 0.6f * u2) * h;
            const auto r = 30.0f + maxRadius * u3;
            const auto alpha = 0.04f + 0.08f * u4;

            // For example, a blob at x = 600 with r = 100 spills 60 pixels over the right edge of
            // a 640 wide tile; its copy at -40 paints the same 60 pixels at the left edge.
            for (const auto cx : { x - w, x, x + w })
            {
                g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha), cx, y,
                                                         juce::Colours::white.withAlpha (0.0f), cx + r, y, true));
                g.fillEllipse (cx - r, y - 0.55f * r, 2.0f * r, 1.1f * r);
            }
        }
    }
} // namespace

StageView::StageView (const StageReadings& atOpening)
{
    state.lastHits = atOpening.hits;

    // JUCE skips whatever lies behind an opaque component, so paint() has to cover the full
    // bounds. Copying the whole frame does that.
    setOpaque (true);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // a click starts the preview and leaves no focus ring behind
    buildSmoke();
}

StageView::~StageView() = default;

void StageView::advance (const StageReadings& now, double nowMs)
{
    state.advance (now, nowMs);
    repaint();
}

void StageView::mouseUp (const juce::MouseEvent&) { click(); }

bool StageView::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets JUCE offer the key to the parent components.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;

    click();
    return true;
}

void StageView::click()
{
    // Calling an empty std::function throws, and the owner may not have set one.
    if (onClick)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> StageView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { click(); }));
}

void StageView::buildSmoke()
{
    // The fixed seed gives the same smoke each time. One generator runs on through both tiles, so
    // they differ, and changing how many numbers the first one draws changes the second as well.
    juce::Random random (77);
    const float maxRadius[] = { 120.0f, 80.0f };

    for (int k = 0; k < 2; ++k)
    {
        smokeSource[k] = juce::Image (juce::Image::ARGB, 640, 200, true);
        drawSmokeTile (smokeSource[k], maxRadius[k], random);
    }
}

void StageView::resized()
{
    buildCrowd (crowd, (float) getWidth());
    // Uses the scale of the last build, 1 before the first. paint() builds again if the screen's
    // scale turns out to differ.
    buildImages (frameScale);
}

void StageView::buildImages (float scale)
{
    frameScale = scale;
    statusText.clear(); // the pills are drawn again at the new size
    barTextKey = -1;

    const auto w = (float) std::max (getWidth(), 1);
    const auto h = (float) std::max (getHeight(), 1);
    // Converts a length in view units to whole frame pixels, at least one: at scale 1.25, 333
    // becomes 416.25 and then 416.
    const auto pixels = [scale] (float logical) { return std::max (juce::roundToInt (logical * scale), 1); };
    const auto floorY = stageFloorLine * h;
    const auto white = juce::Colours::white;

    // Every image is drawn in view coordinates but holds one pixel per pixel of the frame.
    const auto make = [&] (juce::Image::PixelFormat format, auto&& draw)
    {
        juce::Image image (format, pixels (w), pixels (h), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
        return image;
    };

    frame = juce::Image (juce::Image::ARGB, pixels (w), pixels (h), true, juce::SoftwareImageType());
    // Shows the pixels of `frame`, so it has to be made again whenever `frame` is replaced.
    frameView = opaqueView (frame);

    const auto backdrop = make (juce::Image::ARGB,
                                [&] (juce::Graphics& g)
                                {
                                    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0a0912), 0.0f,
                                                                                       juce::Colour (0xff16101f), h));
                                    g.fillAll();
                                    g.setGradientFill (juce::ColourGradient::vertical (
                                        juce::Colour (0xff121019), floorY, juce::Colour (0xff09080d), h));
                                    g.fillRect (0.0f, floorY, w, h - floorY);
                                });

    // Both gradients run straight down over the whole width, so each row of the room is one colour.
    const juce::Image::BitmapData room (backdrop, juce::Image::BitmapData::readOnly);
    backdropRows.resize ((size_t) room.height);
    // The first pixel of a row stands for the whole row. It is read as one 32-bit value, so the
    // backdrop must stay an ARGB image, and anything drawn into it that varies from left to right
    // would be lost.
    for (int y = 0; y < room.height; ++y)
        backdropRows[(size_t) y] = *reinterpret_cast<const juce::uint32*> (room.getLinePointer (y));

    // The two lights overlap by normal alpha blending: where the wall's glow is 0.5 and the
    // floor's 0.6, the mask holds 1 - 0.5 * 0.4 = 0.8.
    glowMask = make (juce::Image::SingleChannel,
                     [&] (juce::Graphics& g)
                     {
                         g.setGradientFill (juce::ColourGradient (white, 0.5f * w, 0.3f * h, white.withAlpha (0.0f),
                                                                  0.95f * w, 0.3f * h, true));
                         g.fillAll();
                         g.setGradientFill (juce::ColourGradient::vertical (
                             white.withAlpha (0.6f), floorY, white.withAlpha (0.0f), floorY + 0.35f * h));
                         g.fillRect (0.0f, floorY, w, h - floorY);
                     });

    // The gradient reaches 0.6 at the top corners. The bottom corners lie further from its centre,
    // and the gradient holds its last value there.
    vignette =
        make (juce::Image::SingleChannel,
              [&] (juce::Graphics& g)
              {
                  g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.5f * w, 0.45f * h,
                                                           juce::Colours::black.withAlpha (0.6f), 0.0f, 0.0f, true));
                  g.fillAll();
              });

    const float layerHeight[] = { 0.62f, 0.55f };
    for (int k = 0; k < 2; ++k)
    {
        const auto lw = (float) (std::max ((int) std::floor (1.1f * w), 0) + 1);
        const auto lh = (float) std::max ((int) std::floor (layerHeight[k] * h), 1);
        // Scaled from the untouched tile each time, so repeated resizes don't blur the smoke
        // further. The single channel keeps only the alpha, which loses nothing because the blobs
        // are pure white.
        smokeLayer[k] = smokeSource[k]
                            .rescaled (pixels (lw), pixels (lh), juce::Graphics::mediumResamplingQuality)
                            .convertedToFormat (juce::Image::SingleChannel);
    }

    buildBeamGlows();
    buildBooth();

    // The lighting rig: two truss bars with a zig-zag lattice between them, and six fixtures
    // hanging from the lower bar.
    const auto y1 = 0.035f * h, y2 = 0.085f * h;
    // The fixtures reach 15 below the lower bar and their outline half a unit more, hence the
    // strip's extra 16.
    rig = juce::Image (juce::Image::ARGB, pixels (w), pixels (y2 + 16.0f), true, juce::SoftwareImageType());
    {
        juce::Graphics g (rig);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colour (0xff2c2f38));
        g.fillRect (0.0f, y1 - 2.0f, w, 4.0f);
        g.fillRect (0.0f, y2 - 2.0f, w, 4.0f);

        juce::Path lattice;
        for (float x = 0.0f; x < (float) getWidth(); x += 22.0f)
        {
            lattice.startNewSubPath (x, y1);
            lattice.lineTo (x + 11.0f, y2);
            lattice.lineTo (x + 22.0f, y1);
        }
        g.strokePath (lattice, juce::PathStrokeType (1.4f));

        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (0.0f, y1 - 2.0f, w, 1.0f);

        for (const auto f : { 0.1f, 0.26f, 0.42f, 0.58f, 0.74f, 0.9f })
        {
            const juce::Rectangle<float> fixture (f * w - 11.0f, y2, 22.0f, 15.0f);
            g.setColour (juce::Colour (0xff1b1c22));
            g.fillRoundedRectangle (fixture, 4.0f);
            g.setColour (juce::Colour (0xff3a3d46));
            g.drawRoundedRectangle (fixture, 4.0f, 1.0f);
        }
    }
}

void StageView::paint (juce::Graphics& g)
{
    // The exact comparison is enough, because frameScale holds the unchanged value of an earlier
    // paint. The scale can change when the window moves to another screen.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! frame.isValid() || scale != frameScale)
        buildImages (scale);

    {
        juce::Graphics fg (frame);
        fg.addTransform (juce::AffineTransform::scale (frameScale));
        paintScene (fg);
    }

    // Undoes the frame's scale: at 1.5, frame pixel 300 lands at view position 200. If copyOnto()
    // returns false, the frame is drawn as an ordinary scaled image instead.
    const auto toView = juce::AffineTransform::scale (1.0f / frameScale);
    if (! copyOnto (g, frame, toView))
        g.drawImageTransformed (frameView, toView);

    if (theme::showsFocus (*this))
        theme::drawFocusRing (g, getLocalBounds().toFloat().reduced (1.0f), 6.0f);
}

void StageView::paintScene (juce::Graphics& g)
{
    const auto look = state.look();
    const auto h = (float) getHeight();
    const auto e = state.energy;

    drawBackground (g, look);
    // One smoke layer goes behind the DJ and the beams, the other over them but behind the crowd.
    // At energy 0.5 their alphas are 0.45 and 0.345.
    drawSmoke (g, look, 0, 0.3f + 0.3f * e);
    drawDj (g, look);
    drawBeams (g, look);

    if (state.partOn[hats] > 0.0f && state.isPlaying && ! state.isCalm)
        drawLasers (g);

    drawSmoke (g, look, 1, 0.22f + 0.25f * e);

    // Rows further back take on more of the light colour; the front row is nearly black.
    const auto glow = 0.5f + 0.5f * e;
    const juce::Colour bodies[] = { juce::Colour (0xff221b2e).interpolatedWith (look.primary, 0.05f + 0.08f * e),
                                    juce::Colour (0xff110d18), juce::Colour (0xff060509) };
    // The rims run the other way and grow stronger towards the front: at energy 0, glow is 0.5 and
    // their alphas are 0.15, 0.21 and 0.275.
    const juce::Colour rims[] = {
        look.primary.withAlpha (0.3f * glow), look.primary.withAlpha (0.42f * glow),
        look.primary.interpolatedWith (juce::Colours::white, 0.25f).withAlpha (0.55f * glow)
    };

    // One pass per row draws a further row completely before a nearer one, whatever order the
    // people are stored in.
    for (int row = 0; row < 3; ++row)
        for (const auto& person : crowd)
            if (person.row == row)
                drawPerson (g, person, crowdRows[row].shoulderLine * h, bodies[row], rims[row]);

    // Claps strobe the room (never in CALM); then the corners darken.
    const auto strobe =
        ! state.isCalm && state.partOn[clap] > 0.0f && state.flash[clap] > 0.01f ? 0.17f * state.flash[clap] : 0.0f;
    // Works on the pixels while `g` is still open on them; the software renderer writes at once,
    // so the layers above are already there. A clap flash of 0.5 gives a strobe of 0.085.
    flashAndShade (juce::Image::BitmapData (frame, juce::Image::BitmapData::readWrite),
                   juce::Image::BitmapData (vignette, juce::Image::BitmapData::readOnly), strobe);

    // Comes last, so that neither the strobe nor the darkened corners touch the display.
    drawDisplay();
}

} // namespace velmora
