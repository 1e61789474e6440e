#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::ui
{

// A rotary slider bound to one parameter, with keyboard control and a value box that shows and
// parses the parameter's own text. The parameter must outlive the slider.
// It is one stop for Tab: its value box opens from it (Return, or typing a digit), and once the box
// closes (Return, Escape or a click away) the keyboard focus comes back to the knob, unless the
// click gave it to another control.
class ParamSlider final : public juce::Slider, private juce::Label::Listener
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
    void typeIntoValueBox (juce::juce_wchar typed);
    juce::Label* valueBox() const;
    void labelTextChanged (juce::Label*) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    juce::RangedAudioParameter& param;
    juce::SliderParameterAttachment attachment;
    juce::LookAndFeel* valueBoxLookAndFeel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

} // namespace velmora::ui
