#pragma once

#include <juce_core/juce_core.h>

namespace velmora::testing
{

// Windows finds a user's Documents through the shell, never through HOME. These read and move
// that known folder (as the folder's own Location tab does) so that a test can lend the window a
// Documents folder of its own; elsewhere there is nothing to move.
juce::File documentsFolder();
bool moveDocumentsFolder (const juce::File& folder);

// Answers the system's own save dialog with the given title, as a user would: types the file's
// full path into its name box and presses Save. False when no such dialog is open (or, on systems
// whose dialogs are other programs, always).
bool answerSaveDialog (const juce::String& title, const juce::File& file);

} // namespace velmora::testing
