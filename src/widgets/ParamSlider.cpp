#include "widgets/ParamSlider.h"

#include <cmath>

namespace velmora::ui
{

namespace
{
    constexpr double keyStep = 0.01;
    constexpr double fineKeyStep = 0.001;
    constexpr double pageStep = 0.1;
} // namespace

ParamSlider::ParamSlider (juce::RangedAudioParameter& parameter)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      param (parameter),
      attachment (parameter, *this)
{
    setTextBoxIsEditable (true);
    setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()), juce::ModifierKeys::altModifier);

    setWantsKeyboardFocus (true);
    // Tab passes over the value box inside: it is reached from the knob.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setMouseDragSensitivity (220);
    setScrollWheelEnabled (true);
    setPopupMenuEnabled (false);

    const auto pi = juce::MathConstants<float>::pi;
    setRotaryParameters (1.25f * pi, 2.75f * pi, true);

    const auto name = param.getName (64);
    const juce::String separator (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    setTitle (name);
    setTooltip (name + separator + "drag, scroll or type a value" + separator + "double-click resets");
}

void ParamSlider::stepProportion (double delta)
{
    const auto current = getValue();
    const auto target =
        proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + delta));

    if (target == current)
        return;

    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);

    // A fine step shorter than the parameter's own step snaps straight back; take one whole step
    // instead, so that the key never silently does nothing.
    if (getValue() == current && getInterval() > 0.0)
        setValue (current + (delta > 0.0 ? getInterval() : -getInterval()), juce::sendNotificationSync);
}

void ParamSlider::valueChanged()
{
    // The attachment passes on whatever value reached the parameter, even one the parameter refused
    // because it was not a number. Held here, NaN would go back to the host with the next drag, and
    // the slider would never settle: NaN differs from itself, so the slider and the Value behind it
    // would go on updating each other through the message loop.
    if (! std::isfinite (getValue()))
        setValue (param.convertFrom0to1 (param.getValue()), juce::dontSendNotification);
}

void ParamSlider::lookAndFeelChanged()
{
    valueBoxLookAndFeel = &getLookAndFeel();
    juce::Slider::lookAndFeelChanged();

    // The slider has just built a new value box.
    if (auto* box = valueBox())
        box->addListener (this);
}

void ParamSlider::typeIntoValueBox (juce::juce_wchar typed)
{
    // The box opens with its text selected, so what is typed replaces it.
    showTextBox();
    if (auto* box = valueBox())
        if (auto* editor = box->getCurrentTextEditor())
            editor->insertTextAtCaret (juce::String::charToString (typed));
}

juce::Label* ParamSlider::valueBox() const
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

void ParamSlider::editorHidden (juce::Label*, juce::TextEditor&)
{
    // The box's text editor is about to go, and with it the keyboard focus: nothing would have it,
    // and neither Tab nor the window's shortcuts would reach the window. Only a focus that is still
    // in here, or that fell back to the window around, is taken back; a click on another control
    // keeps it there.
    const auto* focused = getCurrentlyFocusedComponent();
    if (focused == nullptr || isParentOf (focused) || focused->isParentOf (this))
        grabKeyboardFocus();
}

void ParamSlider::parentHierarchyChanged()
{
    // The value box is made by the look-and-feel in force at the time. Joining a parent does not
    // tell a component that its look-and-feel changed, so a slider made before its window's
    // look-and-feel was installed would keep a box from the default one.
    if (&getLookAndFeel() != valueBoxLookAndFeel)
        lookAndFeelChanged();

    juce::Slider::parentHierarchyChanged();
}

void ParamSlider::jumpTo (double value)
{
    if (value == getValue())
        return;

    const ScopedDragNotification gesture (*this);
    setValue (value, juce::sendNotificationSync);
}

bool ParamSlider::keyPressed (const juce::KeyPress& key)
{
    const auto step = key.getModifiers().isShiftDown() ? fineKeyStep : keyStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        stepProportion (step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepProportion (-step);
    else if (code == juce::KeyPress::pageUpKey)
        stepProportion (pageStep);
    else if (code == juce::KeyPress::pageDownKey)
        stepProportion (-pageStep);
    else if (code == juce::KeyPress::homeKey)
        jumpTo (getMinimum());
    else if (code == juce::KeyPress::endKey)
        jumpTo (getMaximum());
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        jumpTo (getDoubleClickReturnValue());
    else if (code == juce::KeyPress::returnKey)
        showTextBox();
    else if (const auto typed = key.getTextCharacter();
             juce::CharacterFunctions::isDigit (typed) || typed == '-' || typed == '.' || typed == '+')
        typeIntoValueBox (typed);
    else
        return juce::Slider::keyPressed (key);

    return true;
}

} // namespace velmora::ui
