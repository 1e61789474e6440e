#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's visual vocabulary: the embedded typefaces and the font functions every piece of
// text goes through, the palette, and stateless drawing primitives shared by the look-and-feel,
// the widgets, the editor and the stage.

namespace velmora::theme
{

namespace colour
{
    inline const juce::Colour bg { 0xff121519 };
    inline const juce::Colour plate { 0xff1a1e23 };
    inline const juce::Colour plateHi { 0xff232830 };
    inline const juce::Colour plateLo { 0xff1a1e23 };
    inline const juce::Colour groove { 0xff2c323a };
    inline const juce::Colour lcd { 0xff0b0e12 };
    inline const juce::Colour lcdLine { 0xff1f262e };
    inline const juce::Colour text { 0xffe9edf0 };
    inline const juce::Colour textDim { 0xffa9b1b9 };
    inline const juce::Colour textFaint { 0xff6e7782 };
    inline const juce::Colour accent { 0xffe0673f };
    inline const juce::Colour accentHot { 0xffffa36b };
    inline const juce::Colour wave { 0xff5fe0bd };
    inline const juce::Colour waveDim { 0xff2d6b5b };
    inline const juce::Colour amber { 0xffffbf5e };
    inline const juce::Colour focus { 0xffb4dcff };
    inline const juce::Colour focusHalo { 0xff05070a };
    inline const juce::Colour clip { 0xffff5d6c };
} // namespace colour

inline const juce::Colour headerColour { 0xff181c21 };

// The five embedded faces, loaded once from the resource data on first use.
struct Typefaces
{
    Typefaces();

    juce::Typeface::Ptr interRegular, interMedium, interSemiBold, groteskMedium, groteskBold;
};

const Typefaces& faces();

// A font of the given typeface whose height is `size` pixels.
juce::Font make (const juce::Typeface::Ptr& typeface, float size);

juce::Font body (float size, bool bold = false);
juce::Font uiBold (float size);
juce::Font display (float size, bool bold = false);
juce::Font caption (float size);
juce::Font lcdFont (float size);

// The width of the glyphs of `text` set on one line in `font`, whitespace included.
float stringWidth (const juce::Font& font, const juce::String& text);

void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
void drawLcd (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
// A ring just inside `area`, whose corners have the radius `cornerSize`: a light line along the
// edge and, where the control fills its area, a dark line inside it, so that the ring reads on dark
// plates and on lit, tinted fills alike.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool onFill = true);
void drawScanlines (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, float size);
void drawSectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on);

// Angles in radians, clockwise from 12 o'clock; value is the normalised position in [0, 1].
void drawKnob3D (juce::Graphics& g, juce::Rectangle<float> area, float value, float startAngle, float endAngle,
                 juce::Colour tint, bool hover, bool dimmed, bool bipolar);

void drawHeader (juce::Graphics& g, int width, juce::Drawable* logo, const juce::String& title,
                 const juce::String& subtitle);

} // namespace velmora::theme
