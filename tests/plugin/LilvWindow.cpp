#include "LilvWindow.h"

#include <X11/Xlib.h>

namespace velmora::testing
{

void nameWhatADesktopNames()
{
    // Held open for the rest of the run: a display server forgets every name when its last client
    // leaves.
    static auto* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // A window manager and the host's toolkit have named these on a desktop; JUCE only looks them up
    // (when the plug-in is created), and a bare virtual display knows none of them.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (display, name, False);
    XFlush (display);
}

HostWindow openHostWindow()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 800, 0, 0, 0);
    XMapWindow (display, window);
    XFlush (display);
    return { display, window };
}

void closeHostWindow (const HostWindow& window)
{
    if (window.display == nullptr)
        return;
    auto* display = static_cast<Display*> (window.display);
    XDestroyWindow (display, window.window);
    XCloseDisplay (display);
}

} // namespace velmora::testing
