#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

// Whether a window on the desktop can reach the screen at all. JUCE's isShowing() knows of windows
// made invisible and of minimised ones, but on X11 not of a window that is unmapped without being
// marked minimised (moved to another workspace, closed to a host's tray) or whose ancestor a host
// unmaps: JUCE 7.0.5 ignores UnmapNotify. There the X server is asked whether the window and every
// window around it are mapped, one round trip. Elsewhere this answers what JUCE knows.
bool isWindowOnScreen (juce::ComponentPeer&);

} // namespace velmora
