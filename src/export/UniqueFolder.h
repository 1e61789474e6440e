#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// Makes a new folder under `root` named `prefix` and a random suffix, and returns it; an empty File
// when none can be made (no `root`, no permission). The folder is created in one step that fails if
// anything by that name exists, so two processes asking at the same moment never get the same one.
// Only this user may enter it on POSIX systems.
juce::File makeUniqueFolder (const juce::File& root, const juce::String& prefix);

// The same for a folder that is filled and then renamed to `target`: hidden, beside `target`, and
// with the permissions any new folder of the user's gets, so that it is an ordinary folder once in place.
juce::File makeStagingFolder (const juce::File& target);

} // namespace velmora
