#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::ui
{

// A rotary slider bound to one parameter, with keyboard control and a value box that shows and
// parses the parameter's own text. The parameter must outlive the slider.
class ParamSlider final : public juce::Slider
{
public:
    explicit ParamSlider (juce::RangedAudioParameter& parameter);

    // Moves by `delta` of the slider's proportional length, clamped to the ends of the range. Like
    // every keyboard change, it reaches the parameter as one complete gesture.
    void stepProportion (double delta);

    bool keyPressed (const juce::KeyPress&) override;
    void valueChanged() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void jumpTo (double value);

    juce::RangedAudioParameter& param;
    juce::SliderParameterAttachment attachment;
    juce::LookAndFeel* valueBoxLookAndFeel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

} // namespace velmora::ui
