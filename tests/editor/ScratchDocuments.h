#pragma once

#include <juce_core/juce_core.h>

namespace velmora::testing
{

// Windows finds a user's Documents through the shell, never through HOME. These read and move
// that known folder (as the folder's own Location tab does) so that a test can lend the window a
// Documents folder of its own; they do nothing elsewhere.
juce::File documentsFolder();
bool moveDocumentsFolder (const juce::File& folder);

} // namespace velmora::testing
