#pragma once

#include "widgets/ChoiceButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmora::ui
{

// A row or column of buttons, one per choice of a choice parameter, with the chosen one lit; screen
// readers know them as radio buttons named after the parameter and the choice.
class Selector final : public juce::Component
{
public:
    Selector (juce::RangedAudioParameter& parameter, juce::StringArray choices);

    // Called with the new choice index after every change of the parameter.
    std::function<void (int)> onChange;

    // Side by side when true, one above the other (the default) when false.
    void setHorizontal (bool sideBySide);

    // Takes the parameter's value (the choice index) and lights the matching button.
    void valueChanged (float value);

    int getCurrent() const noexcept { return current; }
    int getNumButtons() const noexcept { return buttons.size(); }
    ChoiceButton& getButton (int index) { return *buttons.getUnchecked (index); }

    void resized() override;

private:
    juce::OwnedArray<ChoiceButton> buttons;
    int current = 0;
    bool horizontal = false;

    // Last, so that it goes first: no parameter callback can reach buttons being destroyed.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

} // namespace velmora::ui
