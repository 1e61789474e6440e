#pragma once

#include "Names.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velmora
{

// A list shown as an LCD read-out between two arrows: the arrows step through the list with
// wrap-around, and clicking the read-out opens the whole list as a menu. Screen readers hear the
// arrows as "Previous chords" and "Next chords", and the read-out as a combo box named after the
// list whose value is the chosen name.
class Stepper final : public juce::Component
{
public:
    // A choice parameter's list; a choice is made as one complete host gesture.
    Stepper (juce::RangedAudioParameter& parameter, names::List names);

    // A list of the owner's: `choose` is called with the index chosen, and the owner shows what is
    // chosen with show().
    Stepper (const juce::String& name, const juce::StringArray& names, std::function<void (int)> choose);

    // Shows item `index` as chosen, read out as `text`.
    void show (int index, const juce::String& text);

    // Moves the selection by delta places, wrapping at both ends, as one complete host gesture.
    void step (int delta);

    // What the list menu does when it closes: a result above 0 picks item result - 1; 0 (the menu
    // was dismissed) changes nothing.
    void listClosed (int result);

    int getCurrent() const noexcept { return current; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getValueButton() noexcept { return valueButton; }

    void resized() override;

private:
    // The read-out: the selected name in the LCD font on a small LCD window.
    class ValueButton final : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    void setUp (const juce::String& name);
    void showList();

    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::function<void (int)> choose;
    juce::StringArray items;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    ValueButton valueButton;
    int current = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
};

} // namespace velmora
