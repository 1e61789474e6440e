#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// The file's address as a "file://" URI: every byte of its UTF-8 path percent-encoded except
// letters, digits, "-", ".", "_", "~" and the slashes. Drop targets on Linux decode what they
// receive, so a path with spaces, "#" (as in "C#m"), "%" or letters beyond ASCII has to be sent
// encoded to arrive intact.
juce::String fileUri (const juce::File& file);

} // namespace velmora
