#pragma once

#include "widgets/ParamSlider.h"

namespace velmora::ui
{

// A parameter knob with an engraved caption above it, drawn in its own tint colour.
class Knob final : public juce::Component
{
public:
    Knob (juce::RangedAudioParameter& parameter, const juce::String& label, juce::Colour tint, bool bipolar);

    // Greys the knob out while its parameter has no effect (the value stays usable).
    void setDimmed (bool dimmed);

    // The engraved caption above the knob.
    void setCaption (const juce::String& caption);
    const juce::String& getCaption() const noexcept { return label; }

    ParamSlider& getSlider() noexcept { return slider; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ParamSlider slider;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace velmora::ui
