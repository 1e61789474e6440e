#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

// JUCE's own file browser, for systems without a save dialog of their own: opened inside the window
// (where a host cannot hide it behind its own windows) and drawn in the window's look. It asks
// nothing about replacing a file: the export strip asks that itself, the same way whichever dialog
// chose the name.
class SaveDialog final
{
public:
    // `done` gets the chosen file, or an empty File when the user cancelled. It is called at most
    // once, never after the dialog is destroyed.
    SaveDialog (juce::Component& window, const juce::File& start, const juce::String& pattern,
                std::function<void (const juce::File&)> done);
    ~SaveDialog();

    juce::FileChooserDialogBox& getBox() noexcept { return box; }

private:
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};

} // namespace velmora
