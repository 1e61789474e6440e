#include "editor/SaveDialog.h"

namespace velmora
{

namespace
{
    constexpr int browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
} // namespace

SaveDialog::SaveDialog (juce::Component& window, const juce::File& start, const juce::String& pattern,
                        std::function<void (const juce::File&)> done)
    : filter (pattern, {}, {}),
      browser (browserFlags, start, &filter, nullptr),
      // The background is read from the window, as the browser is not inside it yet.
      box ({}, {}, browser, false, window.findColour (juce::AlertWindow::backgroundColourId), &window)
{
    box.centreWithDefaultSize (nullptr);
    // The answer arrives after the dialog has closed, by which time it may have been destroyed.
    box.enterModalState (true,
                         juce::ModalCallbackFunction::create (
                             [open = juce::Component::SafePointer<juce::Component> (&box), &chosen = browser,
                              done = std::move (done)] (int result)
                             {
                                 if (open != nullptr)
                                     done (result != 0 ? chosen.getSelectedFile (0) : juce::File());
                             }),
                         false);
}

SaveDialog::~SaveDialog() { box.exitModalState (0); }

} // namespace velmora
