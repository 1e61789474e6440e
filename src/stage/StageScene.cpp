// The room and its lights: LED wall, glow, truss, smoke, beams, lasers and the transport display.

#include "stage/StageView.h"

#include "stage/StagePixels.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
    // Radians per half turn; the sweeps below use it to tie their periods to whole beats.
    constexpr float pi = juce::MathConstants<float>::pi;

    // A direction a radians off straight down, positive to the right.
    juce::Point<float> down (float a) { return { std::sin (a), std::cos (a) }; }

    // Clamped because the brightness sums in drawBackground can pass 1: with every reading at 1, a
    // central cell low on the wall comes to about 0.06 + 0.22 + 0.45 + 0.35 + 0.3 = 1.38, and JUCE
    // expects an alpha from 0 to 1.
    juce::Colour withAlpha (juce::Colour c, float alpha) { return c.withAlpha (std::clamp (alpha, 0.0f, 1.0f)); }

    // Where beam i (0..5, left to right) leaves its fixture, and the radius of the glow there.
    juce::Point<float> beamOrigin (int i, float w, float h)
    {
        // Steps of 0.16 from 0.1 put the fixtures at 0.1, 0.26, 0.42, 0.58, 0.74 and 0.9 of the
        // width, symmetric about the middle. buildBeamGlows and drawBeams both take positions from
        // here, which keeps the cached glows on the beam tips.
        return { (0.1f + 0.16f * (float) i) * w, 0.085f * h + 12.0f };
    }
    constexpr float beamGlowRadius = 16.0f;
} // namespace

// Renders a white radial glow per fixture; drawBeams colours it later through tintThroughMask. The
// masks depend on the view's size and on frameScale, so both must be set before this runs, and a
// change of either calls for running it again.
void StageView::buildBeamGlows()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto white = juce::Colours::white;

    for (int i = 0; i < (int) beamGlows.size(); ++i)
    {
        const auto origin = beamOrigin (i, w, h);
        const auto area = juce::Rectangle<float> (2.0f * beamGlowRadius, 2.0f * beamGlowRadius).withCentre (origin);
        // Rounded outwards, since a mask can only sit on whole pixels. At scale 1 a fixture at x =
        // 100.5 glows from 84.5 to 116.5, so the mask covers 84 to 117; the half pixel is kept
        // inside the mask by the transform below.
        const auto pixels = (area * frameScale).getSmallestIntegerContainer();

        auto& glow = beamGlows[(size_t) i];
        glow.at = pixels.getPosition();
        glow.mask = juce::Image (juce::Image::SingleChannel, pixels.getWidth(), pixels.getHeight(), true,
                                 juce::SoftwareImageType());
        juce::Graphics g (glow.mask);
        g.addTransform (juce::AffineTransform::scale (frameScale).translated (-glow.at.toFloat()));
        g.setGradientFill (juce::ColourGradient (white, origin, white.withAlpha (0.0f),
                                                 origin.translated (beamGlowRadius, 0.0f), true));
        g.fillEllipse (area);
    }
}

// Works from the back forwards: room, dark panel, LED cells, glow, rig. Later steps blend with
// what is already there, so the order decides what covers what. The panel goes through g in view
// units, while the cells are multiplied by frameScale here.
void StageView::drawBackground (juce::Graphics& g, const Look& look)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto& s = state;
    const auto full = ! s.isCalm;

    fillRows (juce::Image::BitmapData (frame, juce::Image::BitmapData::writeOnly), backdropRows);

    const auto ox = 0.22f * w, oy = 0.12f * h, ww = 0.56f * w, wh = 0.34f * h;
    g.setColour (juce::Colour (0xff050508));
    g.fillRect (ox - 4.0f, oy - 4.0f, ww + 8.0f, wh + 8.0f);

    // 520 small cells: filled straight into the frame, which costs far less per call than the renderer.
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    constexpr int columns = 40, rows = 13;
    const auto cw = ww / columns, ch = wh / rows;
    // Zero in calm mode, which takes the kick out of the bars, the boost and the glow at once.
    const auto kickPulse = full ? s.flash[kick] * s.partOn[kick] : 0.0f;
    const auto t = (float) s.seconds;
    const auto beat = (float) s.beatPos;

    for (int c = 0; c < columns; ++c)
    {
        const auto u = (float) c / (columns - 1);
        // The bar's height as a share of the wall. The absolute sine repeats every two beats. At
        // energy 1 without a kick the bar peaks at 0.6, which lights rows 5 to 12 (v above 0.4); a
        // full kick raises the peak to 1.
        const auto bar = s.isPlaying && full
                             ? (0.25f + 0.75f * std::abs (std::sin (1.7f * (float) c + pi / 2.0f * beat)))
                                   * (0.3f + 0.7f * s.energy) * (0.6f + 0.4f * kickPulse)
                             : 0.0f;
        // Strongest in the middle: the factor falls from almost 1 there to 1 - 1.4 * 0.5 = 0.3 at
        // the outer columns, so it stays positive.
        const auto kickBoost = 0.45f * kickPulse * (1.0f - 1.4f * std::abs (u - 0.5f));

        for (int r = 0; r < rows; ++r)
        {
            const auto v = (float) r / (rows - 1);
            const auto ripple = 0.5f + 0.5f * std::sin (1.5f * std::sin (4.0f * v + 0.7f * t) + 9.0f * u - 2.2f * t);

            float a;
            if (! s.isPlaying)
                a = 0.05f + 0.05f * ripple;
            else if (s.isCalm)
                a = 0.05f + 0.14f * ripple * s.energy;
            else
                a = 0.06f + 0.22f * ripple * s.energy + kickBoost;

            // The column's equaliser bar lights its cells from the bottom up. Through a fill the whole
            // wall rises from the bottom, whitening as it goes, into the next phrase.
            if (s.isPlaying && bar > 1.0f - v)
                a += 0.35f;

            // The weights add up to 1, so the mix runs from pure primary at the top left to pure
            // secondary at the bottom right.
            auto colour = look.primary.interpolatedWith (look.secondary, 0.7f * u + 0.3f * v);
            // The strict comparison leaves the wall alone at a rise of 0, even in the bottom row,
            // where 1 - v is 0. A rise of 0.5 reaches rows 7 to 12.
            if (s.fillRise > 1.0f - v)
            {
                a += (full ? 0.3f : 0.1f) * s.energy;
                colour = colour.interpolatedWith (juce::Colours::white, (full ? 0.6f : 0.2f) * s.fillRise);
            }

            const juce::Rectangle<float> cell (ox + (float) c * cw + 0.8f, oy + (float) r * ch + 0.8f, cw - 1.6f,
                                               ch - 1.6f);
            fillRectangle (pixels, cell * frameScale, withAlpha (colour, a));
        }
    }

    const auto fillGlow = (full ? 0.4f : 0.1f) * s.fillRise * s.energy;
    // With every reading at 1 the parts add up to 0.1 + 0.25 + 0.3 + 0.4 = 1.05, hence the cap at
    // the 1 that tintThroughMask accepts.
    tintThroughMask (
        pixels, juce::Image::BitmapData (glowMask, juce::Image::BitmapData::readOnly), 0, 0, look.primary,
        std::min (1.0f, 0.1f + 0.25f * s.energy * (0.5f + 0.5f * kickPulse) + 0.3f * kickPulse * s.energy + fillGlow));

    // The truss and its fixtures never move: drawn once per size (see buildImages).
    layOver (pixels, juce::Image::BitmapData (rig, juce::Image::BitmapData::readOnly));
}

void StageView::drawSmoke (juce::Graphics&, const Look& look, int layer, float alpha)
{
    // An invalid image reports a width of 0, with which the tiling loop below would never advance.
    const auto& image = smokeLayer[layer];
    if (! image.isValid())
        return;

    // The layers drift in opposite directions; the tile is wider than the view and wraps. Positions
    // are in frame pixels.
    const auto iw = image.getWidth();
    const auto speed = (layer == 0 ? 9.0 : -14.0) * frameScale;
    // fmod keeps the sign of its first argument, so a positive remainder is moved one tile left
    // and x0 ends up above -iw and at most 0: the first tile always covers the left edge. With iw
    // = 1000, a travel of 1350 pixels gives 350, then -650; -2100 gives -100.
    auto x0 = (int) std::fmod (speed * state.smokeTravel, (double) iw);
    if (x0 > 0)
        x0 -= iw;

    // Rounded to a whole view pixel first and to a frame pixel after scaling: a height of 540 at
    // scale 1.5 gives 86.4, 86, then 129 for layer 0.
    const auto y =
        juce::roundToInt (juce::roundToInt ((float) getHeight() * (layer == 0 ? 0.16f : 0.48f)) * frameScale);
    const auto colour = look.primary.interpolatedWith (juce::Colours::white, 0.55f);
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData mask (image, juce::Image::BitmapData::readOnly);

    for (auto x = x0; x < frame.getWidth(); x += iw)
        tintThroughMask (pixels, mask, x, y, colour, alpha);
}

// Draws each beam as a wide cone, a narrow whiter core over it and the cached glow over the tip.
// buildBeamGlows must have run for the current size, or glows and cones come apart.
void StageView::drawBeams (juce::Graphics&, const Look& look)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto& s = state;
    const auto calm = s.isCalm;

    const auto kickTerm = calm ? 0.0f : 0.2f * s.flash[kick] * s.partOn[kick];
    const auto stabTerm = calm ? 0.0f : 0.35f * s.flash[stabs] * s.partOn[stabs];
    // A full swing takes 4 beats, or 32 in calm mode. While stopped the beat gives way to the
    // clock, at about 25 seconds a swing.
    const auto sweep = s.isPlaying ? (float) s.beatPos * (calm ? pi / 16.0f : pi / 2.0f) : 0.25f * (float) s.seconds;
    const auto fillTerm = (calm ? 0.05f : 0.3f) * s.fillRise * s.energy; // the beams build through a fill
    // Outside calm mode the terms can reach 0.08 + 0.32 + 0.35 + 0.2 + 0.3 = 1.25, so each use
    // below caps its own result at 1.
    const auto alpha =
        (calm ? 0.05f + 0.13f * s.energy : 0.08f + 0.32f * s.energy + stabTerm + kickTerm * s.energy) + fillTerm;

    const auto length = 1.2f * h;
    const auto white = juce::Colours::white;

    for (int i = 0; i < 6; ++i)
    {
        const auto origin = beamOrigin (i, w, h);
        const auto side = i < 3 ? -1.0f : 1.0f;
        const auto k = (float) (i < 3 ? 2 - i : i - 3); // 0 for the middle pair, 2 for the outer ones
        const auto c = i % 2 == 0 ? look.primary : look.secondary;
        const auto core = c.interpolatedWith (white, 0.45f);

        const auto swing =
            (0.12f + 0.3f * std::sin (0.8f * k + sweep)) * (0.35f + 0.65f * s.energy) * (calm ? 0.5f : 1.0f);
        // The sign mirrors the two halves: beams i and 5 - i lean by opposite angles, outwards
        // when the bracket is positive. At energy 1 outside calm mode, with the sine at 0, the
        // middle pair leans out by 0.12 and the outer pair hangs straight down (0.12 - 0.06 * 2 =
        // 0).
        const auto a = side * (swing - 0.06f * k);

        const auto fillCone = [&] (float halfAngle, juce::Colour colour, float startAlpha, float reach)
        {
            // lightPath is shared scratch memory; without the clear, the earlier shapes would be
            // filled again with this one.
            lightPath.clear();
            lightPath.addTriangle (origin, origin + down (a - halfAngle) * length,
                                   origin + down (a + halfAngle) * length);
            fillFading (lightPath, colour.withAlpha (startAlpha), origin, origin + down (a) * (reach * length));
        };

        fillCone (0.075f, c, std::min (0.75f * alpha, 1.0f), 0.95f);
        fillCone (0.0225f, core, std::min (0.8f * alpha, 1.0f), 0.7f);

        // The glow is cached per size: the renderer builds a gradient table for every fill.
        const auto& glow = beamGlows[(size_t) i];
        tintThroughMask (juce::Image::BitmapData (frame, juce::Image::BitmapData::readWrite),
                         juce::Image::BitmapData (glow.mask, juce::Image::BitmapData::readOnly), glow.at.x, glow.at.y,
                         core, std::min (alpha + 0.35f, 1.0f));
    }
}

// Draws a fan of nine lasers from one point, each a wide dim green line with a thin bright one
// over it.
void StageView::drawLasers (juce::Graphics&)
{
    // Without a hat flash the brightness is 0.12 times the energy, so below an energy of about
    // 0.083 the whole fan is skipped.
    const auto a = (0.12f + 0.55f * state.flash[hats]) * state.energy;
    if (a < 0.01f)
        return;

    const auto h = (float) getHeight();
    const juce::Colour green (0xff5cff8a);
    const auto hot = green.interpolatedWith (juce::Colours::white, 0.5f);
    const juce::Point<float> origin (0.5f * (float) getWidth(), 0.09f * h);
    const auto sway = std::sin (pi / 2.0f * (float) state.beatPos);

    for (int i = 0; i < 9; ++i)
    {
        // Spreads the lasers evenly from -1.05 to 1.05 radians. The sway adds at most 0.35, so the
        // outermost reaches 1.4, still short of the horizontal at about 1.57.
        const auto theta = 2.1f * (float) i / 8.0f - 1.05f + 0.35f * sway;
        const auto end = origin + down (theta) * (1.5f * h);
        lightPath.clear();
        lightPath.addLineSegment ({ origin, end }, 4.0f);
        fillFading (lightPath, green.withAlpha (0.35f * a), origin, end);
        lightPath.clear();
        lightPath.addLineSegment ({ origin, end }, 1.2f);
        fillFading (lightPath, hot.withAlpha (std::min (a, 1.0f)), origin, end);
    }
}

void StageView::fillFading (const juce::Path& shape, juce::Colour colour, juce::Point<float> from,
                            juce::Point<float> to)
{
    const auto toFrame = juce::AffineTransform::scale (frameScale);
    // Clipping to the frame keeps the scan table small: beams and lasers run well past its edges.
    // A shape wholly outside leaves nothing to fill.
    const auto area =
        shape.getBoundsTransformed (toFrame).getSmallestIntegerContainer().getIntersection (frame.getBounds());
    if (area.isEmpty())
        return;

    // The table is built in frame pixels already, so it is placed at origin {}; the fade points
    // still have to be scaled.
    const juce::EdgeTable table (area, shape, toFrame);
    fillTableFading (juce::Image::BitmapData (frame, juce::Image::BitmapData::readWrite), table, {}, colour,
                     from * frameScale, to * frameScale);
}

StageView::PlacedPicture StageView::pictureOf (juce::Rectangle<float> area,
                                               const std::function<void (juce::Graphics&)>& draw) const
{
    // The extra pixel leaves room for soft edges. Clipping to the frame matters to lay(), which
    // maps this same rectangle of the frame and needs it to lie inside.
    const auto pixels =
        (area * frameScale).getSmallestIntegerContainer().expanded (1).getIntersection (frame.getBounds());
    // The empty result holds an invalid image, which lay() skips.
    if (pixels.isEmpty())
        return {};

    PlacedPicture placed { juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true,
                                        juce::SoftwareImageType()),
                           pixels.getPosition() };
    juce::Graphics g (placed.picture);
    g.addTransform (juce::AffineTransform::scale (frameScale).translated (-placed.at.toFloat()));
    draw (g);
    return placed;
}

void StageView::lay (const PlacedPicture& placed)
{
    if (placed.picture.isValid())
        layOver (juce::Image::BitmapData (frame, placed.at.x, placed.at.y, placed.picture.getWidth(),
                                          placed.picture.getHeight(), juce::Image::BitmapData::readWrite),
                 juce::Image::BitmapData (placed.picture, juce::Image::BitmapData::readOnly));
}

// Both pills are cached by what they say, not by size or scale: an empty statusText or a
// barTextKey of -1 is what forces them to be drawn again.
void StageView::drawDisplay()
{
    const auto synced = state.isSynced;
    const auto playing = state.isPlaying;
    // Compared as a whole number, so a tempo drifting from 124.2 to 124.4 does not redraw the
    // pill.
    const auto tempo = (long) std::nearbyint (state.tempo);
    const auto font = theme::caption (10.0f);

    // The pills are drawn only when what they say changes, and laid into every frame.
    if (statusText.isEmpty() || synced != statusSynced || playing != statusPlaying || tempo != statusTempo
        || state.sound != statusSound)
    {
        statusText = stageStatusText (synced, playing, state.tempo, state.sound);
        statusSynced = synced;
        statusPlaying = playing;
        statusTempo = tempo;
        statusSound = state.sound;
        // Screen readers hear what the display says.
        setDescription (statusText);

        const auto tw = font.getStringWidthFloat (statusText);
        statusPill = pictureOf (
            juce::Rectangle<float> (12.0f, 12.0f, tw + 30.0f, 22.0f),
            [&] (juce::Graphics& g)
            {
                g.setFont (font);
                g.setColour (juce::Colours::black.withAlpha (0.55f));
                g.fillRoundedRectangle (12.0f, 12.0f, tw + 30.0f, 22.0f, 11.0f);
                const auto heard = state.sound == StageSound::heard;
                g.setColour (! heard ? theme::colour::amber : playing ? theme::colour::wave : theme::colour::textFaint);
                g.fillEllipse (22.0f, 19.5f, 7.0f, 7.0f);
                g.setColour (theme::colour::text.withAlpha (0.9f));
                // The text starts 22 in from the pill's left edge, past the dot, and its box ends
                // at 34 + tw + 8 = tw + 42, the pill's right edge.
                g.drawText (statusText, juce::Rectangle<float> (34.0f, 12.0f, std::max (tw + 8.0f, 0.0f), 22.0f),
                            juce::Justification::centredLeft, false);
            });
    }

    lay (statusPill);

    if (! playing)
        return;

    const auto bars = state.bars;
    const auto phraseBars = phraseOf (bars, state.fill).bars;
    const auto where = barAndBeat (state.beatPos, bars, state.fill);
    // Packs the three numbers the pill depends on into one; distinct as long as bar and beat stay
    // within 0 to 15. A phrase of 8 with bar 3 and beat 2 gives (128 + 3) * 16 + 2 = 2098.
    const auto key = (phraseBars * 16 + where.bar) * 16 + where.beat;
    if (key != barTextKey)
    {
        barText = stageBarText (state.beatPos, bars, state.fill);
        barTextKey = key;

        const juce::Rectangle<float> pill ((float) getWidth() - 172.0f, 12.0f, 160.0f, 22.0f);
        barPill = pictureOf (pill,
                             [&] (juce::Graphics& g)
                             {
                                 g.setFont (font);
                                 g.setColour (juce::Colours::black.withAlpha (0.55f));
                                 g.fillRoundedRectangle (pill, 11.0f);
                                 g.setColour (theme::colour::amber);
                                 g.drawText (barText, pill, juce::Justification::centred, false);
                             });
    }

    lay (barPill);
}

} // namespace velmora
