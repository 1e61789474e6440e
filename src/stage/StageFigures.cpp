// The people: the DJ at the booth and the dancers. Each figure is one flat silhouette path, filled in
// a light rim colour a few times slightly offset and then in a dark body colour, so the stage lights
// seem to outline it. Sizes are multiples of a unit that follows the view height.

#include "stage/StageView.h"

#include "stage/StagePixels.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    float frac (double x) { return (float) (x - std::floor (x)); }

    // Where the DJ stands: the unit of its sizes, the middle of the view, the booth's top and the
    // floor line.
    struct BoothPlace
    {
        float s, cx, booth, floorY;
    };

    BoothPlace boothPlace (float w, float h) { return { h / 420.0f * 1.25f, 0.5f * w, 0.47f * h, stageFloorLine * h }; }
} // namespace

void StageView::buildBooth()
{
    const auto place = boothPlace ((float) getWidth(), (float) getHeight());
    const auto s = place.s, cx = place.cx, booth = place.booth, floorY = place.floorY;

    // From the decks' tops down to the floor line, the top bar's full width.
    const auto area = juce::Rectangle<float>::leftTopRightBottom (cx - 150.0f * s, booth - 13.0f * s, cx + 150.0f * s,
                                                                  std::max (floorY, booth + 4.0f));
    boothParts =
        pictureOf (area,
                   [&] (juce::Graphics& g)
                   {
                       // The booth stands on the floor line and hides the DJ's lower body.
                       const juce::Rectangle<float> front (cx - 140.0f * s, booth + 4.0f, 280.0f * s,
                                                           std::max (floorY - booth - 4.0f, 0.0f));
                       g.setGradientFill (juce::ColourGradient::vertical (
                           juce::Colour (0xff1b1922), front.getY(), juce::Colour (0xff0c0b10), front.getBottom()));
                       g.fillRect (front);
                       g.setColour (juce::Colour (0xff24222c));
                       g.fillRoundedRectangle (cx - 150.0f * s, booth - 4.0f, 300.0f * s, 8.0f, 2.0f);

                       g.setFont (theme::caption (9.0f * s));
                       g.setColour (juce::Colours::white.withAlpha (0.16f));
                       g.drawText ("QLM VELMORA",
                                   juce::Rectangle<float> (cx - 140.0f * s, booth + 12.0f, 280.0f * s,
                                                           std::max (floorY - booth - 12.0f, 0.0f)),
                                   juce::Justification::centred, false);

                       for (const auto side : { -1.0f, 1.0f })
                       {
                           const auto dx = cx + side * 88.0f * s;
                           const auto dy = booth - 6.0f * s;
                           g.setColour (juce::Colour (0xff15141a));
                           g.fillEllipse (dx - 30.0f * s, dy - 7.0f * s, 60.0f * s, 14.0f * s);
                       }

                       g.setColour (juce::Colour (0xff18171e));
                       g.fillRoundedRectangle (cx - 26.0f * s, booth - 12.0f * s, 52.0f * s, 10.0f * s, 2.0f);
                   });
}

void StageView::addArm (juce::Point<float> shoulder, juce::Point<float> elbow, juce::Point<float> hand, float thickness)
{
    // A polyline stroked with round joints and round caps is exactly the union of one capsule per
    // segment; capsules have a handful of curve points where the stroker emits hundreds, and the
    // renderer's cost per fill grows with the point count.
    const auto r = 0.5f * thickness;
    for (const auto& [from, to] : { std::pair (shoulder, elbow), std::pair (elbow, hand) })
    {
        piece.clear();
        piece.addRoundedRectangle (-r, -r, from.getDistanceFrom (to) + thickness, thickness, r);
        figure.addPath (
            piece,
            juce::AffineTransform::rotation (std::atan2 (to.y - from.y, to.x - from.x)).translated (from.x, from.y));
    }
}

void StageView::fillFigure (juce::Colour rim, const std::array<RimCopy, 3>& copies, juce::Colour body)
{
    // The table gets a margin so that every offset copy still has non-negative coordinates in it.
    constexpr int margin = 8;
    const auto toTable = juce::AffineTransform::scale (frameScale).translated ((float) margin, (float) margin);
    const auto area = figure.getBoundsTransformed (toTable).getSmallestIntegerContainer().expanded (1).getIntersection (
        { frame.getWidth() + 2 * margin, frame.getHeight() + 2 * margin });
    if (area.isEmpty())
        return;

    const juce::EdgeTable table (area, figure, toTable);
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    const juce::Point<int> origin (margin, margin);

    const auto place = [&] (const RimCopy& copy) -> TableCopy
    {
        const juce::Point<int> shift (juce::roundToInt (copy.dx * frameScale), juce::roundToInt (copy.dy * frameScale));
        return { origin - shift, rim.withMultipliedAlpha (copy.alpha) };
    };

    fillSilhouette (pixels, table, { place (copies[0]), place (copies[1]), place (copies[2]) }, { origin, body },
                    coverage);
}

void StageView::drawDj (juce::Graphics& g, const Look& look)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto& st = state;
    const auto e = st.energy;
    const auto playing = st.isPlaying;

    const auto [s, cx, booth, floorY] = boothPlace (w, h);

    // On every beat the body dips; every two beats it sways once left and right. Stopped, it breathes.
    const auto ph = playing ? twoPi * frac (st.beatPos) : 0.0f;
    const auto bob = playing ? (0.3f + 0.7f * e) * 5.0f * s * (0.5f + 0.5f * std::cos (ph))
                             : 1.2f * s * (float) std::sin (1.1 * st.seconds);
    const auto sway = playing ? 3.0f * s * e * (float) std::sin (pi * st.beatPos) : 0.0f;

    const auto sh = 0.385f * h + 0.4f * bob;
    const auto headY = sh - 26.0f * s + 0.6f * bob;

    figure.clear();

    figure.startNewSubPath (cx - 46.0f * s, booth + 20.0f);
    figure.lineTo (cx - 46.0f * s, sh + 12.0f * s);
    figure.quadraticTo (cx - 46.0f * s, sh, cx - 25.3f * s, sh - 2.0f * s);
    figure.lineTo (cx + 25.3f * s, sh - 2.0f * s);
    figure.quadraticTo (cx + 46.0f * s, sh, cx + 46.0f * s, sh + 12.0f * s);
    figure.lineTo (cx + 46.0f * s, booth + 20.0f);
    figure.closeSubPath();

    figure.addRectangle (cx - 6.0f * s + 0.3f * sway, headY + 8.0f * s, 12.0f * s, sh - headY);
    figure.addEllipse (cx + sway - 14.0f * s, headY - 16.0f * s, 28.0f * s, 32.0f * s);

    piece.clear();
    piece.addCentredArc (cx + sway, headY - s, 17.0f * s, 18.0f * s, 0.0f, -pi / 2.0f, pi / 2.0f, true);
    juce::PathStrokeType (3.5f * s).createStrokedPath (outline, piece);
    figure.addPath (outline);

    figure.addEllipse (cx - 21.0f * s + sway, headY - 4.0f * s, 9.0f * s, 14.0f * s);
    figure.addEllipse (cx + 12.0f * s + sway, headY - 4.0f * s, 9.0f * s, 14.0f * s);

    // Left hand works the left deck, once per beat.
    const auto scratch = playing ? 6.0f * s * e * (float) std::sin (twoPi * st.beatPos) : 0.0f;
    const juce::Point<float> leftHand (cx - 78.0f * s + scratch, booth - 3.0f);
    addArm ({ cx - 36.8f * s, sh + 8.0f * s }, { cx - 57.5f * s, sh + 34.0f * s }, leftHand, 10.0f * s);
    figure.addEllipse (juce::Rectangle<float> (12.0f * s, 12.0f * s).withCentre (leftHand));

    juce::Point<float> rightHand;
    if (djArmRaised (playing, st.beatPos, e))
    {
        rightHand = { cx + 52.9f * s, sh - 70.0f * s + 8.0f * s * (0.5f + 0.5f * std::cos (ph)) };
        addArm ({ cx + 36.8f * s, sh + 6.0f * s }, { cx + 62.1f * s, sh - 22.0f * s }, rightHand, 10.0f * s);
    }
    else
    {
        // A slow fader move on the mixer over eight beats.
        const auto fader = playing ? 10.0f * s * (float) std::sin (pi / 4.0 * st.beatPos) : 0.0f;
        rightHand = { cx + 30.0f * s + fader, booth - 3.0f };
        addArm ({ cx + 36.8f * s, sh + 8.0f * s }, { cx + 55.2f * s, sh + 36.0f * s }, rightHand, 10.0f * s);
    }
    figure.addEllipse (juce::Rectangle<float> (12.0f * s, 12.0f * s).withCentre (rightHand));

    const auto rim = look.primary.interpolatedWith (juce::Colours::white, 0.3f).withAlpha (0.55f + 0.3f * e);
    fillFigure (rim, { RimCopy { -1.6f, 0.0f, 1.0f }, { 1.6f, 0.0f, 1.0f }, { 0.0f, -1.8f, 1.0f } },
                juce::Colour (0xff09080d));

    // The booth's front, top, lettering, platters and mixer never move: drawn once per size (see
    // buildBooth). What lights up is drawn over them.
    lay (boothParts);

    const auto kickPulse = st.flash[kick] * st.partOn[kick] * e;
    g.setColour (look.primary.withAlpha (std::min (1.0f, 0.55f + 0.4f * kickPulse)));
    g.fillRect (cx - 140.0f * s, booth + 7.0f, 280.0f * s, 2.0f);

    // Two decks in perspective; the label mark turns at 0.55 revolutions per second while playing.
    for (const auto side : { -1.0f, 1.0f })
    {
        const auto dx = cx + side * 88.0f * s;
        const auto dy = booth - 6.0f * s;

        g.setColour (look.secondary.withAlpha (std::min (1.0f, 0.45f + 0.4f * e)));
        g.drawEllipse (dx - 27.0f * s, dy - 5.5f * s, 54.0f * s, 11.0f * s, 1.3f);

        const auto angle = (playing ? 1.1 * juce::MathConstants<double>::pi * st.seconds : 0.0) + side * 88.0;
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillEllipse (
            juce::Rectangle<float> (3.0f, 3.0f)
                .withCentre ({ dx + 24.0f * s * (float) std::cos (angle), dy + 4.8f * s * (float) std::sin (angle) }));
    }

    for (int k = 0; k < numParts; ++k)
    {
        const auto level = playing ? std::clamp (0.3f + 0.7f * st.flash[k] * st.partOn[k], 0.0f, 1.0f) : 0.1f;
        g.setColour ((level > 0.75f ? theme::colour::accent : theme::colour::wave).withAlpha (0.4f + 0.6f * level));
        g.fillRect (cx - 18.0f * s + 10.0f * s * (float) k, booth - 4.0f * s - 6.0f * s * level, 5.0f * s,
                    6.0f * s * level + 1.0f);
    }
}

void StageView::drawPerson (juce::Graphics& g, const Person& p, float shoulderLine, juce::Colour body, juce::Colour rim)
{
    const auto h = (float) getHeight();
    const auto& st = state;
    const auto u = p.scale * h / 420.0f;
    const auto e = st.energy;
    const auto ph = 6.28f * p.phase;
    const auto lp = st.isPlaying ? frac (st.beatPos + 0.08 * p.phase) : 0.0f;
    const auto beatAngle = pi * (float) st.beatPos + ph;

    float bounce, sway, tilt;
    if (st.isPlaying && e > 0.02f)
    {
        // Down on the beat; the jumpers leave the floor just after it when the music is busy.
        bounce = (0.5f + 0.5f * std::cos (twoPi * lp)) * 6.0f * e * u;
        if (p.move == 2 && e > 0.72f)
            bounce -= (e - 0.72f) * 50.4f * u * std::max (std::sin (twoPi * (lp - 0.08f)), 0.0f);
        sway = 7.0f * u * e * p.groove * std::sin (beatAngle);
        tilt = 3.0f * u * e * std::sin (beatAngle + 0.7f);
    }
    else
    {
        const auto t = (float) st.seconds;
        bounce = u * std::sin (1.3f * t + ph);
        sway = 1.5f * u * std::sin (0.6f * t + ph);
        tilt = 2.0f * u * std::sin (2.0f * ph + 0.35f * t);
    }

    const auto bx = p.x + sway;
    const auto y = shoulderLine - 6.0f * u + bounce;
    const auto bw = 34.0f * u * p.build;
    const auto hx = bx + tilt;
    const auto hy = y - 23.0f * u;
    const auto hr = 13.0f * u;

    // The torso runs down out of the view. Below the shoulders it is a plain rectangle, filled as one
    // (see the end), so that the path, whose cost grows with its height, stays short. The split
    // falls on a pixel boundary, which leaves no seam.
    const auto split = std::min (std::ceil ((y + 12.0f * u) * frameScale) / frameScale, h + 40.0f);

    figure.clear();
    figure.startNewSubPath (bx - bw, split);
    figure.lineTo (bx - bw, y + 12.0f * u);
    figure.quadraticTo (bx - bw, y, bx - 0.5f * bw, y - 1.5f * u);
    figure.lineTo (bx + 0.5f * bw, y - 1.5f * u);
    figure.quadraticTo (bx + bw, y, bx + bw, y + 12.0f * u);
    figure.lineTo (bx + bw, split);
    figure.closeSubPath();

    figure.addRectangle (bx - 6.0f * u + 0.4f * tilt, hy + 6.0f * u, 12.0f * u, y - hy - 4.0f * u);
    figure.addEllipse (hx - hr, hy - 1.12f * hr, 2.0f * hr, 2.24f * hr);

    switch (p.hair)
    {
        case 1:
            figure.addRoundedRectangle (hx - 1.08f * hr, hy - 0.6f * hr, 2.16f * hr, 2.3f * hr, 0.8f * hr);
            break; // long
        case 2: figure.addEllipse (hx - 6.0f * u, hy - 1.6f * hr, 12.0f * u, 11.0f * u); break; // bun
        case 3: figure.addEllipse (hx - 1.12f * hr, hy - 1.25f * hr, 2.24f * hr, 1.4f * hr); break; // cap
        case 4: figure.addEllipse (hx - 4.0f * u + 0.4f * sway, hy + 2.0f * u, 8.0f * u, 20.0f * u); break; // ponytail
        case 5: figure.addEllipse (hx - 1.38f * hr, hy - 1.5f * hr, 2.76f * hr, 2.6f * hr); break; // big
        default: break;
    }

    bool phoneShown = false;
    juce::Point<float> phoneHand;

    const auto r = dancerRaise (st.isPlaying, e, p.raiseBias, st.partOn[stabs] >= 0.5f);
    if (r > 0.02f)
    {
        const auto pump = p.move == 0 ? (0.5f + 0.5f * std::cos (twoPi * lp)) * 7.0f * u : 0.0f;
        const auto swing = p.move == 3 ? 12.0f * std::sin (pi / 2.0f * (float) st.beatPos + ph) : 0.0f;

        const auto bothArms = p.raiseBias < 0.35f;
        const bool armUp[] = { bothArms || p.phase >= 0.5f, bothArms || p.phase < 0.5f }; // left, right

        for (int i = 0; i < 2; ++i)
        {
            if (! armUp[i])
                continue;

            const auto side = i == 0 ? -1.0f : 1.0f;
            const juce::Point<float> hand (bx + side * (0.62f * bw + 8.0f * u * r) + swing * u,
                                           y - (14.0f + 50.0f * r) * u + pump);
            addArm ({ bx + side * 0.72f * bw, y + 4.0f * u },
                    { bx + side * (0.98f * bw + 6.0f * u * (1.0f - r)), y - (4.0f + 26.0f * r) * u + 0.4f * pump },
                    hand, 10.0f * u);
            figure.addEllipse (hand.x - 6.0f * u, hand.y - 7.0f * u, 12.0f * u, 13.0f * u);

            // The first raised hand holds the phone.
            if (p.phone && r > 0.6f && ! phoneShown)
            {
                phoneShown = true;
                phoneHand = hand;
            }
        }
    }

    // Rim copies move by whole frame pixels (see fillFigure); the slivers below use the same steps.
    const auto o = 1.3f * std::max (0.7f * u, 1.0f);
    const auto step = [this] (float viewPixels)
    { return (float) juce::roundToInt (viewPixels * frameScale) / frameScale; };
    const auto side = step (0.8f * o);
    const auto lift = step (0.3f * o);
    const auto halfRim = rim.withMultipliedAlpha (0.5f);
    const auto lower = juce::Rectangle<float>::leftTopRightBottom (bx - bw, split, bx + bw, h);

    // Of the lower torso's rim copies only the side slivers show; each reaches one pixel under the
    // body so that the body's anti-aliased edge lies over rim, as it would over a whole copy.
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);

    if (! lower.isEmpty() && side > 0.0f)
    {
        const auto onePixel = 1.0f / frameScale;
        const auto left =
            juce::Rectangle<float>::leftTopRightBottom (lower.getX() - side, split - lift, lower.getX() + onePixel, h);
        const auto right = juce::Rectangle<float>::leftTopRightBottom (lower.getRight() - onePixel, split - lift,
                                                                       lower.getRight() + side, h);
        fillRectangle (pixels, left * frameScale, halfRim);
        fillRectangle (pixels, right * frameScale, halfRim);
    }

    fillFigure (rim, { RimCopy { 0.0f, -o, 1.0f }, { -0.8f * o, -0.3f * o, 0.5f }, { 0.8f * o, -0.3f * o, 0.5f } },
                body);
    fillRectangle (pixels, lower * frameScale, body);

    if (phoneShown)
    {
        const juce::Rectangle<float> screen (phoneHand.x - 3.5f * u, phoneHand.y - 14.0f * u, 7.0f * u, 11.0f * u);
        const auto centre = screen.getCentre();
        const juce::Colour light (0xffd8ecff);
        g.setGradientFill (juce::ColourGradient (light.withAlpha (0.5f), centre, light.withAlpha (0.0f),
                                                 centre.translated (14.0f * u, 0.0f), true));
        g.fillEllipse (screen.expanded (12.0f * u));
        g.setColour (juce::Colour (0xffeef6ff));
        g.fillRoundedRectangle (screen, 1.5f * u);
    }
}

} // namespace velmora
