/*
 * Builds the theme's fonts from embedded typeface data and paints its shared shapes: plates, LCD
 * panels, focus rings, titles, LEDs, knobs and the header. The font helpers go through make() with
 * a face from faces(), a single set loaded at first use and shared from then on. The drawing
 * functions keep nothing between calls and work purely from their arguments and the theme colours.
 * Except for drawScanlines, they leave the Graphics with the colour, gradient or font they last
 * set, so a caller must set its own before drawing more.
 */
#include "theme/Theme.h"

#include "theme/LineHeight.h"

#include <VMAssets.h>

namespace velmora::theme
{

namespace
{
    // The same bytes are used twice, once to create the face and once to read its line metrics. If
    // no metrics can be read, the face is returned as created, without the family and style names
    // being applied.
    juce::Typeface::Ptr load (const char* data, int size, const char* family, const char* style)
    {
        const auto face = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        const auto metrics = readLineMetrics (data, static_cast<size_t> (size));
        return metrics ? onFileLineHeight (face, *metrics, family, style) : face;
    }

    // (x + 0.5, y + 0.5, w - 1, h - 1): puts a 1-pixel line on pixel centres.
    juce::Rectangle<float> onPixelCentres (juce::Rectangle<float> area)
    {
        // An area of 100 by 20 at the origin becomes (0.5, 0.5, 99, 19), so a 1-pixel stroke fills
        // exactly the outermost pixels. The lower bound stops an area thinner than a pixel from
        // getting a negative size.
        return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                 juce::jmax (area.getHeight() - 1.0f, 0.0f) };
    }

    // Angles are in radians, clockwise from twelve o'clock, as in JUCE's addCentredArc: 0 gives
    // the point straight above the centre and pi/2 the one to its right. Sharing that convention
    // keeps a knob's pointer in line with its arc.
    juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
    {
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }
} // namespace

Typefaces::Typefaces()
    : interRegular (load (VMAssets::InterRegular_ttf, VMAssets::InterRegular_ttfSize, "Inter", "Regular")),
      interMedium (load (VMAssets::InterMedium_ttf, VMAssets::InterMedium_ttfSize, "Inter", "Medium")),
      interSemiBold (load (VMAssets::InterSemiBold_ttf, VMAssets::InterSemiBold_ttfSize, "Inter", "SemiBold")),
      groteskMedium (
          load (VMAssets::SpaceGroteskMedium_ttf, VMAssets::SpaceGroteskMedium_ttfSize, "Space Grotesk", "Medium")),
      groteskBold (load (VMAssets::SpaceGroteskBold_ttf, VMAssets::SpaceGroteskBold_ttfSize, "Space Grotesk", "Bold"))
{
}

// The local static is built on the first call, so no typeface is created during static
// initialisation, and C++ guarantees that simultaneous first calls build it once.
const Typefaces& faces()
{
    static const Typefaces instance;
    return instance;
}

juce::Font make (const juce::Typeface::Ptr& typeface, float size) { return juce::Font (typeface).withHeight (size); }

// Bold here means the Medium weight; the heavier SemiBold is reached through uiBold() or
// caption().
juce::Font body (float size, bool bold) { return make (bold ? faces().interMedium : faces().interRegular, size); }

juce::Font uiBold (float size) { return make (faces().interSemiBold, size); }

juce::Font display (float size, bool bold) { return make (bold ? faces().groteskBold : faces().groteskMedium, size); }

// The extra spacing is a fraction of the font height, so it scales with size: at 10 it adds 1
// pixel after each character.
juce::Font caption (float size) { return make (faces().interSemiBold, size).withExtraKerningFactor (0.1f); }

juce::Font lcdFont (float size) { return make (faces().groteskMedium, size).withExtraKerningFactor (0.04f); }

// Measures laid-out glyphs, so the font's extra kerning counts towards the width, and so does
// white space because of the `true` argument. Empty text gives 0.
float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), true).getWidth();
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    // 10 is the smallest radius a plate gets; a smaller cornerSize has no effect.
    const auto radius = juce::jmax (cornerSize, 10.0f);
    g.setColour (colour::plate);
    g.fillRoundedRectangle (area, radius);
    g.setColour (colour::groove);
    g.drawRoundedRectangle (onPixelCentres (area), radius, 1.0f);
}

void drawLcd (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setGradientFill (juce::ColourGradient (colour::lcdLine.darker (0.35f), area.getX(), area.getY(), colour::lcd,
                                             area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (colour::groove);
    g.drawRoundedRectangle (onPixelCentres (area), cornerSize, 1.0f);
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool onFill)
{
    // The ring stays inside the control, since its neighbours may paint over anything outside it.
    constexpr float light = 3.0f, dark = 2.0f;
    const auto stroke = [&] (juce::Colour colour, float inset, float width)
    {
        // A stroke is centred on its path, so the path sits half a width further in. The light
        // line covers 0 to 3 pixels from the edge and the dark one 3 to 5, with paths at 1.5 and
        // 4. The radius shrinks by the same amount to keep the curves concentric: a corner of 8
        // gives 6.5 and 4.
        const auto centre = inset + 0.5f * width;
        g.setColour (colour);
        g.drawRoundedRectangle (area.reduced (centre), juce::jmax (cornerSize - centre, 0.0f), width);
    };

    stroke (colour::focus, 0.0f, light);

    // On a fill as light as the ring (a primary button, a lit one), the dark line is what shows.
    if (onFill)
        stroke (colour::focusHalo, light, dark);
}

void drawScanlines (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    // Restores the caller's clip region and fill on return; without it, later drawing would stay
    // confined to this shape.
    const juce::Graphics::ScopedSaveState saved (g);

    juce::Path shape;
    shape.addRoundedRectangle (area, cornerSize);
    g.reduceClipRegion (shape);

    // The sheen covers the top 40% and fades to fully transparent at its lower edge, so no seam
    // shows there.
    const auto sheenHeight = juce::jmax (0.4f * area.getHeight(), 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), area.getX(), area.getY(),
                                             juce::Colours::white.withAlpha (0.0f), area.getX(),
                                             area.getY() + sheenHeight, false));
    g.fillRect (area.withHeight (sheenHeight));
}

void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, float size)
{
    // The size is capped at 10.5, so asking for more does not enlarge the text.
    g.setFont (caption (juce::jmin (size, 10.5f)));
    g.setColour (colour::textFaint.brighter (0.25f));
    g.drawText (text.toUpperCase(), area, justification, false);
}

void drawSectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    const auto font = caption (10.0f);
    const auto upper = text.toUpperCase();
    // Measured on the upper-case text, since that is what gets drawn. With an area 200 wide
    // starting at 0 and text 44 wide, the box is 60 wide from 70 to 130, and the rules run from 0
    // to 64 and from 136 to 200.
    const auto boxWidth = stringWidth (font, upper) + 16.0f;
    const juce::Rectangle<float> box { area.getX() + (area.getWidth() - boxWidth) / 2.0f,
                                       area.getY() + (area.getHeight() - 16.0f) / 2.0f, boxWidth, 16.0f };

    g.setFont (font);
    g.setColour (colour::textDim);
    g.drawText (upper, box, juce::Justification::centred, false);

    // Rounded to a whole coordinate so that the 1-pixel rule does not blur across two rows at
    // normal scale.
    const auto ruleY = std::round (box.getY() + 8.0f);
    g.setColour (colour::groove);
    // When the title leaves no room beside it, the widths are held at 0 and the rules vanish.
    g.fillRect (area.getX(), ruleY, juce::jmax (box.getX() - 6.0f - area.getX(), 0.0f), 1.0f);
    g.fillRect (box.getRight() + 6.0f, ruleY, juce::jmax (area.getRight() - box.getRight() - 6.0f, 0.0f), 1.0f);
}

// The halo, 1.8 times the radius, goes down before the core so that the core stays crisp on top.
// An unlit LED ignores `colour`, and a lit one paints outside `radius`, so leave space around it.
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on)
{
    if (on)
    {
        g.setColour (colour.withAlpha (0.3f));
        fillCircle (g, centre.x, centre.y, 1.8f * radius);
        g.setColour (colour);
    }
    else
    {
        g.setColour (colour::textFaint.withAlpha (0.45f));
    }

    fillCircle (g, centre.x, centre.y, radius);
}

// Paints from back to front: groove, value arc, shadow, cap, then pointer. `value` is a proportion
// of the sweep from startAngle to endAngle and is not clamped here, so the caller must keep it
// within 0 to 1.
void drawKnob3D (juce::Graphics& g, juce::Rectangle<float> area, float value, float startAngle, float endAngle,
                 juce::Colour tint, bool hover, bool dimmed, bool bipolar)
{
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto r = juce::jmax (size - 4.0f, 0.0f) / 2.0f;
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto large = r > 60.0f;

    const auto ring = large ? 6.0f : juce::jlimit (2.5f, 3.4f, 0.09f * r);
    // Half the ring plus a pixel is taken off so that the groove stays inside r. A 40-pixel knob
    // has r = 18 and ring = 2.5, which puts the arc at 15.75.
    const auto arcRadius = r - ring / 2.0f - 1.0f;
    const auto alphaScale = dimmed ? 0.35f : 1.0f;

    g.setColour (colour::groove);
    strokeArc (g, cx, cy, arcRadius, startAngle, endAngle, ring);

    const auto valueAngle = startAngle + value * (endAngle - startAngle);
    // A bipolar arc grows from the middle of the sweep. From -2.4 to 2.4, a value of 0.25 lies at
    // -1.2, so the arc runs from -1.2 to 0; the jmin and jmax below put the ends in order.
    const auto fromAngle = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;

    // At the resting value nothing is drawn, as the rounded ends would turn even a tiny arc into a
    // visible dot.
    if (std::abs (valueAngle - fromAngle) > 0.001f)
    {
        const auto arcColour = dimmed ? colour::textFaint : tint;
        const auto from = juce::jmin (fromAngle, valueAngle);
        const auto to = juce::jmax (fromAngle, valueAngle);

        g.setColour (arcColour.withAlpha (0.22f * alphaScale));
        strokeArc (g, cx, cy, arcRadius, from, to, 2.4f * ring);

        g.setGradientFill (juce::ColourGradient (arcColour.withAlpha (alphaScale), cx - r, cy + r,
                                                 arcColour.brighter (0.35f).withAlpha (alphaScale), cx + r, cy - r,
                                                 false));
        strokeArc (g, cx, cy, arcRadius, from, to, ring);
    }

    // The cap keeps a gap of at least 3 pixels from the ring. At 40 pixels it is 15.75 - 1.25 - 3
    // = 11.5; below a size of 27 it falls under 5 and only the ring is drawn.
    const auto cap = arcRadius - ring / 2.0f - juce::jmax (0.1f * r, 3.0f);

    // Small knobs are only a ring: a cap and pointer would not read at that size.
    if (cap < 5.0f)
        return;

    const auto shadowDrop = large ? 4.0f : 2.0f;
    const auto shadowGrow = large ? 3.0f : 1.0f;
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    fillCircle (g, cx, cy + shadowDrop, cap + shadowGrow);

    g.setGradientFill (juce::ColourGradient (colour::plateHi.brighter (hover ? 0.12f : 0.06f), cx, cy - cap,
                                             colour::plate, cx, cy + cap, false));
    fillCircle (g, cx, cy, cap);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (cx - cap, cy - cap, 2.0f * cap, 2.0f * cap, 1.0f);

    // The highlight sits 1.5 pixels inside the cap on every side, hence 3 off the diameter, which
    // leaves the dark rim visible around it.
    const auto innerSide = juce::jmax (2.0f * cap - 3.0f, 0.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawEllipse (cx - cap + 1.5f, cy - cap + 1.5f, innerSide, innerSide, 1.0f);

    if (large)
    {
        g.setColour ((dimmed ? colour::textFaint : tint).withAlpha (alphaScale));
        const auto dot = pointOnCircle (cx, cy, cap - 12.0f, valueAngle);
        fillCircle (g, dot.x, dot.y, 4.0f);
    }
    else
    {
        g.setColour ((dimmed ? colour::textFaint : colour::text).withAlpha (alphaScale));
        // The pointer stops short of both the centre and the rim: with a cap of 11.5 it runs from
        // about 4 to 9.8, and its thickness is raised from 1.04 to the minimum of 1.6.
        g.drawLine (
            { pointOnCircle (cx, cy, 0.35f * cap, valueAngle), pointOnCircle (cx, cy, 0.85f * cap, valueAngle) },
            juce::jlimit (1.6f, 2.4f, 0.09f * cap));
    }
}

// Every position is fixed except the width, so the header always takes the top 56 pixels, with its
// dividing line in the last row. The logo may be null; the text still starts at 102, clear of the
// logo's space, which ends at 94.
void drawHeader (juce::Graphics& g, int width, juce::Drawable* logo, const juce::String& title,
                 const juce::String& subtitle)
{
    const auto w = static_cast<float> (width);

    g.setColour (headerColour);
    g.fillRect (0.0f, 0.0f, w, 56.0f);
    g.setColour (colour::groove);
    g.fillRect (0.0f, 55.0f, w, 1.0f);

    if (logo != nullptr)
        logo->drawWithin (g, { 18.0f, 13.0f, 76.0f, 30.0f },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setColour (colour::text);
    g.setFont (display (24.0f, true));
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (102.0f, 10.0f, 360.0f, 26.0f),
                juce::Justification::centredLeft, false);

    g.setColour (colour::textFaint);
    g.setFont (caption (9.5f));
    g.drawText (subtitle.toUpperCase(), juce::Rectangle<float> (102.0f, 34.0f, 360.0f, 12.0f),
                juce::Justification::centredLeft, false);
}

} // namespace velmora::theme
