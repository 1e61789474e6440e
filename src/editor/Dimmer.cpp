/*
 * Darkens a window by joining it as a child over its whole area, and follows its resizes until
 * removed.
 */
#include "editor/Dimmer.h"

namespace velmora
{

Dimmer::Dimmer()
{
    setTitle ("Dimmed while a dialog is open");
    setAccessible (false);
}

void Dimmer::cover (juce::Component& window)
{
    window.addAndMakeVisible (this);
    // parentSizeChanged() only answers later resizes, so the first size is set here.
    setBounds (window.getLocalBounds());
}

void Dimmer::uncover()
{
    // Without a parent, as on a repeated call, there is nothing to detach.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    setVisible (false);
}

void Dimmer::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black.withAlpha (0.55f)); }

void Dimmer::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

} // namespace velmora
