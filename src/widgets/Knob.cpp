#include "widgets/Knob.h"

#include "theme/Theme.h"

namespace velmora::ui
{

namespace
{
    constexpr int captionStrip = 16;
    constexpr float captionHeight = 15.0f;
} // namespace

Knob::Knob (juce::RangedAudioParameter& parameter, const juce::String& caption, juce::Colour tint, bool bipolar)
    : slider (parameter), label (caption)
{
    slider.getProperties().set ("tint", static_cast<juce::int64> (tint.getARGB()));
    slider.getProperties().set ("bipolar", bipolar);
    addAndMakeVisible (slider);
}

void Knob::setDimmed (bool dimmed)
{
    if (static_cast<bool> (slider.getProperties()["dim"]) == dimmed)
        return;

    // Only a property that the look-and-feel reads as it draws, the value box included: a colour change
    // would make the slider build a new value box and drop whatever is being typed into it.
    slider.getProperties().set ("dim", dimmed);
    slider.repaint();
}

void Knob::setCaption (const juce::String& caption)
{
    if (caption == label)
        return;

    label = caption;
    repaint();
}

void Knob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    theme::drawEngraved (g, label, bounds.withHeight (juce::jmin (bounds.getHeight(), captionHeight)),
                         juce::Justification::centred, 10.5f);
}

void Knob::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop (juce::jmin (bounds.getHeight(), captionStrip));
    slider.setBounds (bounds);
}

} // namespace velmora::ui
