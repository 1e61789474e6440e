#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

// JUCE's own file browser, for systems without a save dialog of their own: opened inside the window
// (where a host cannot hide it behind its own windows) and drawn in the window's look. It asks
// nothing about replacing a file or a folder: the export strip asks that itself, the same way
// whichever dialog chose the name.
class SaveDialog final
{
public:
    // Names a file to save, under the heading `title` (what is saved): lists the folders and the
    // files matching `pattern`, and starts at `start`. `done` gets the chosen file, or an empty File
    // when the user cancelled. It is called at most once, never after the dialog is destroyed.
    SaveDialog (juce::Component& window, const juce::String& title, const juce::File& start,
                const juce::String& pattern, std::function<void (const juce::File&)> done);

    // Names a folder to make: lists folders only, any of which may be named, and starts beside
    // `start` with its name filled in, whether it exists or not.
    SaveDialog (juce::Component& window, const juce::String& title, const juce::File& start,
                std::function<void (const juce::File&)> done);

    ~SaveDialog();

    juce::FileChooserDialogBox& getBox() noexcept { return box; }

private:
    // Says "Save" whatever it names: JUCE's browser says "Choose" once it may name a folder.
    class Browser final : public juce::FileBrowserComponent
    {
    public:
        using juce::FileBrowserComponent::FileBrowserComponent;
        juce::String getActionVerb() const override { return "Save"; }
    };

    SaveDialog (juce::Component& window, const juce::String& title, int flags, const juce::File& start,
                const juce::String& pattern, std::function<void (const juce::File&)> done);

    juce::WildcardFileFilter filter;
    Browser browser;
    juce::FileChooserDialogBox box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};

} // namespace velmora
