// JUCE declares its X11 helpers, which hold its own connection to the display and the Xlib
// functions it loads at run time, only when asked to before its header is first read. Going
// through them keeps the plug-in from linking libX11 itself, which JUCE deliberately avoids.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowOnScreen.h"

namespace velmora
{

#if JUCE_LINUX || JUCE_BSD

bool isWindowOnScreen (juce::ComponentPeer& peer)
{
    const auto window = reinterpret_cast<::Window> (peer.getNativeHandle());
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (window == 0 || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;

    // IsViewable only while the window and all its ancestors are mapped: IsUnviewable when only an
    // ancestor (a host's window) is not. If the server cannot tell, the window is taken to be seen
    // rather than left blank.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
}

#else

// JUCE's isShowing() knows all there is.
bool isWindowOnScreen (juce::ComponentPeer&) { return true; }

#endif

} // namespace velmora
