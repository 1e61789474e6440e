#include "editor/SaveDialog.h"

namespace velmora
{

namespace
{
    constexpr int fileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    constexpr int folderFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories;
} // namespace

SaveDialog::SaveDialog (juce::Component& window, const juce::String& title, const juce::File& start,
                        const juce::String& pattern, std::function<void (const juce::File&)> done)
    : SaveDialog (window, title, fileFlags, start, pattern, std::move (done))
{
}

SaveDialog::SaveDialog (juce::Component& window, const juce::String& title, const juce::File& start,
                        std::function<void (const juce::File&)> done)
    : SaveDialog (window, title, folderFlags, start.getParentDirectory(), {}, std::move (done))
{
    browser.setFilenameBoxLabel ("FOLDER");
    browser.setFileName (start.getFileName());
}

SaveDialog::SaveDialog (juce::Component& window, const juce::String& title, int flags, const juce::File& start,
                        const juce::String& pattern, std::function<void (const juce::File&)> done)
    : filter (pattern, "*", {}),
      browser (flags, start, &filter, nullptr),
      // The background is read from the window, as the browser is not inside it yet.
      box (title, {}, browser, false, window.findColour (juce::AlertWindow::backgroundColourId), &window)
{
    // Labelled as every other label of the window is.
    if ((flags & juce::FileBrowserComponent::canSelectFiles) != 0)
        browser.setFilenameBoxLabel ("FILE");

    box.centreWithDefaultSize (nullptr);
    // The answer arrives after the dialog has closed, by which time it may have been destroyed. A
    // folder's name left empty would name the folder shown itself, which is no choice at all.
    box.enterModalState (true,
                         juce::ModalCallbackFunction::create (
                             [open = juce::Component::SafePointer<juce::Component> (&box), &chosen = browser,
                              done = std::move (done)] (int result)
                             {
                                 if (open == nullptr)
                                     return;
                                 const auto file = chosen.getSelectedFile (0);
                                 done (result != 0 && file != chosen.getRoot() ? file : juce::File());
                             }),
                         false);
}

SaveDialog::~SaveDialog() { box.exitModalState (0); }

} // namespace velmora
