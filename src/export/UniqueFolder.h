#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// Makes a new folder under `root` named `prefix` and a random suffix, and returns it; an empty File
// when none can be made (no `root`, no permission). The folder is created in one step that fails if
// anything by that name exists, so two processes asking at the same moment never get the same one.
// Only this user may enter it on POSIX systems.
juce::File makeUniqueFolder (const juce::File& root, const juce::String& prefix);

} // namespace velmora
