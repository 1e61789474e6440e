#pragma once

// What the editor's tests ask of Windows' shell, where a test cannot go through HOME or a
// dialog of its own.

#include <juce_core/juce_core.h>

namespace velmora::testing
{

// Where Windows keeps the user's Documents folder (the "Personal" shell folder, as the folder's own
// Location tab sets it), as stored, and storing another: a test lends the window a Documents folder
// of its own with these.
juce::String documentsSetting();
bool setDocumentsSetting (const juce::String& path);

// Answers the system's own save dialog with the given title, as a user would: types the file's
// full path into its name box and presses Save. False when no such dialog is open.
bool answerSaveDialog (const juce::String& title, const juce::File& file);

} // namespace velmora::testing
