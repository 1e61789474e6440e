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

namespace
{
    // The window inside the host's window: the plug-in's.
    ::Window insideWindow (Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, found = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        {
            if (count > 0)
                found = children[0];
            XFree (children);
        }
        return found;
    }
} // namespace

void pointerInHostWindow (const HostWindow& window, int x, int y, PointerStep step)
{
    if (window.display == nullptr)
        return;
    auto* display = static_cast<Display*> (window.display);
    const auto target = insideWindow (display, window.window);
    if (target == 0)
        return;

    // Sent to the plug-in's window itself rather than through the display's one pointer, which other
    // programs on the same display (tests running side by side) may be moving, over windows of theirs.
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, target, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XEvent event {};
    long mask = 0;
    if (step == PointerStep::move)
    {
        auto& motion = event.xmotion;
        motion.type = MotionNotify;
        motion.is_hint = NotifyNormal;
        mask = PointerMotionMask;
    }
    else
    {
        const bool press = step == PointerStep::press;
        auto& button = event.xbutton;
        button.type = press ? ButtonPress : ButtonRelease;
        button.button = Button1;
        button.state = press ? 0u : static_cast<unsigned int> (Button1Mask);
        mask = press ? ButtonPressMask : ButtonReleaseMask;
    }
    // The fields every pointer event has, where a motion and a button event keep them alike.
    auto& common = event.xbutton;
    common.send_event = True;
    common.display = display;
    common.window = target;
    common.root = DefaultRootWindow (display);
    common.time = CurrentTime;
    common.x = x;
    common.y = y;
    common.x_root = rootX;
    common.y_root = rootY;
    common.same_screen = True;
    XSendEvent (display, target, True, mask, &event);
    XSync (display, False);
}

bool showsAWindowInside (const HostWindow& window)
{
    if (window.display == nullptr)
        return false;
    auto* display = static_cast<Display*> (window.display);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    bool viewable = false;
    if (XQueryTree (display, window.window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                viewable = true;
        }
        XFree (children);
    }
    return viewable;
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
