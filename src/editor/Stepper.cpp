/*
 * Steps through a list of names or opens it as a menu, with one path for both kinds of list. The
 * arrows and the menu only call `choose`; they never touch the read-out or `current` themselves.
 * For a parameter, `choose` sets its value and the attachment's callback then calls show(); for an
 * owner's list, the owner has to call show() in answer. What is displayed therefore follows the
 * real selection, including changes made elsewhere.
 */
#include "editor/Stepper.h"

#include "theme/LookAndFeel.h"

namespace velmora
{

Stepper::Stepper (juce::RangedAudioParameter& parameter, names::List names)
{
    for (const auto* name : names)
        items.add (name);

    // The callback gets the parameter's value in its own range, not 0 to 1, so rounding it gives
    // the index. It reads `items`, which is why the list is filled first.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter,
                                                              [this] (float value)
                                                              {
                                                                  const auto index = juce::roundToInt (value);
                                                                  show (index, items[index]);
                                                              });
    choose = [this] (int index) { attachment->setValueAsCompleteGesture (static_cast<float> (index)); };
    setUp (parameter.getName (64));
    // Brings the read-out to the parameter's present value; otherwise it would stay blank until
    // the next change.
    attachment->sendInitialUpdate();
}

Stepper::Stepper (const juce::String& name, const juce::StringArray& names, std::function<void (int)> chooseItem)
    : choose (std::move (chooseItem)), items (names)
{
    setUp (name);
}

void Stepper::setUp (const juce::String& name)
{
    valueButton.getProperties().set ("lcdButton", true);
    valueButton.setTitle (name);
    valueButton.setTooltip (name + ": click for the list, or use the arrows");
    prevButton.setTitle ("Previous " + name.toLowerCase());
    prevButton.setTooltip (prevButton.getTitle());
    nextButton.setTitle ("Next " + name.toLowerCase());
    nextButton.setTooltip (nextButton.getTitle());

    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (+1); };
    valueButton.onClick = [this] { showList(); };

    addAndMakeVisible (prevButton);
    addAndMakeVisible (valueButton);
    addAndMakeVisible (nextButton);
}

void Stepper::step (int delta)
{
    const auto n = items.size();
    // C++ keeps the sign of a remainder, hence the second addition: with 5 items, stepping back
    // from 0 gives (-1 + 5) % 5 = 4, and forward from 4 gives (0 + 5) % 5 = 0. The list must not
    // be empty, as its size is the divisor.
    choose (((current + delta) % n + n) % n);
}

void Stepper::listClosed (int result)
{
    if (result > 0)
        choose (result - 1);
}

void Stepper::show (int index, const juce::String& text)
{
    // The text is compared too because `current` starts at 0 with a blank read-out: the first show
    // (0, ...) must get through. Real repeats stop here and are not announced again.
    if (index == current && text == valueButton.getButtonText())
        return;

    current = index;
    // An index outside the list blanks the read-out.
    valueButton.setButtonText (juce::isPositiveAndBelow (current, items.size()) ? text : juce::String());

    if (auto* handler = valueButton.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void Stepper::showList()
{
    juce::PopupMenu menu;
    // A list is a window of its own, which would otherwise be drawn in JUCE's default look.
    menu.setLookAndFeel (&getLookAndFeel());

    // Ids start at 1 because a menu reports 0 when dismissed; listClosed() takes the 1 off again,
    // so result 3 chooses index 2.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&valueButton),
                        [safeThis = juce::Component::SafePointer<Stepper> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->listClosed (result);
                        });
}

void Stepper::resized()
{
    const auto b = getLocalBounds();
    // When space is short the previous arrow is served first, then the next one, then the
    // read-out. At 200 wide the arrows take 26 each and the read-out 142, with gaps of 3; at 40
    // they take 26 and 14 and the read-out gets 0.
    const auto prevWidth = juce::jmin (b.getWidth(), 26);
    const auto nextWidth = juce::jmin (b.getWidth() - prevWidth, 26);

    prevButton.setBounds (b.getX(), b.getY(), prevWidth, b.getHeight());
    nextButton.setBounds (b.getRight() - nextWidth, b.getY(), nextWidth, b.getHeight());
    valueButton.setBounds (b.getX() + prevWidth + 3, b.getY(), juce::jmax (b.getWidth() - prevWidth - nextWidth - 6, 0),
                           b.getHeight());
}

void Stepper::ValueButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    theme::drawLcd (g, area, 4.0f);

    const auto ink = isEnabled() ? theme::colour::wave : theme::colour::textFaint;
    g.setColour (highlighted || down ? ink.brighter (0.3f) : ink);
    // Half the height up to a limit: 24 high gives 12, 40 high gives 14.
    g.setFont (theme::lcdFont (juce::jmin (0.5f * area.getHeight(), 14.0f)));
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (6, 0), juce::Justification::centred, 1, 0.8f);

    if (theme::showsFocus (*this))
        theme::drawFocusRing (g, area, 4.0f);
}

std::unique_ptr<juce::AccessibilityHandler> Stepper::ValueButton::createAccessibilityHandler()
{
    // Like a combo box: the title names the parameter, the value is the chosen name, and pressing it
    // opens the list.
    class Handler final : public juce::AccessibilityHandler
    {
    public:
        // Both actions go through triggerClick(), so they reach showList() by the same onClick as
        // the mouse.
        explicit Handler (juce::Button& b)
            : juce::AccessibilityHandler (
                b, juce::AccessibilityRole::comboBox,
                juce::AccessibilityActions()
                    .addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                    .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.triggerClick(); }),
                { std::make_unique<Value> (b) }),
              button (b)
        {
        }

        // The hint set in setUp() is a tooltip, so it is passed on here as the help text.
        juce::String getHelp() const override { return button.getTooltip(); }

    private:
        class Value final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (juce::Button& b) : button (b) {}

            // A choice is made through the list, so assistive tools can read the value but not
            // type one.
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return button.getButtonText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::Button& button;
        };

        juce::Button& button;
    };

    return std::make_unique<Handler> (*this);
}

} // namespace velmora
