#include "widgets/ChoiceButton.h"

namespace velmora::ui
{

namespace
{
    // JUCE's own handler of a toggleable button offers a toggle action, through which a screen reader
    // could switch the chosen button off; a choice is only ever changed by choosing another.
    class ChoiceHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit ChoiceHandler (juce::Button& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::radioButton,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&b] { b.triggerClick(); }),
                                          { std::make_unique<State> (b) }),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return button.getToggleState() ? state.withChecked() : state;
        }

        juce::String getTitle() const override
        {
            const auto title = juce::AccessibilityHandler::getTitle();
            return title.isEmpty() ? button.getButtonText() : title;
        }

        juce::String getHelp() const override { return button.getTooltip(); }

    private:
        // On or off, as JUCE's toggle buttons report theirs. Button::setToggleState tells the handler
        // when this changes, and Windows passes such news on to screen readers only for a value.
        class State final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit State (juce::Button& b) : button (b) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "On" : "Off"; }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::Button& button;
        };

        juce::Button& button;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> ChoiceButton::createAccessibilityHandler()
{
    return std::make_unique<ChoiceHandler> (*this);
}

} // namespace velmora::ui
