/*
 * Acts on windows over a separate Xlib connection. Xlib queues requests on the client side, so
 * each change is followed by an XSync, whose round trip makes the change take effect on the server
 * before the call returns. makeHostWindow gets this from map.
 */
#include "editor/XDisplay.h"

#include <X11/Xlib.h>

namespace velmora::testing
{

namespace
{
    ::Window xWindow (void* window) { return reinterpret_cast<::Window> (window); }
} // namespace

XDisplay::XDisplay() : display (XOpenDisplay (nullptr)) {}

XDisplay::~XDisplay()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void XDisplay::unmap (void* window)
{
    XUnmapWindow (display, xWindow (window));
    XSync (display, False);
}

void XDisplay::map (void* window)
{
    XMapWindow (display, xWindow (window));
    XSync (display, False);
}

bool XDisplay::isViewable (void* window)
{
    XWindowAttributes attributes;
    // The query waits for its reply, so no XSync is needed, and a zero status short-circuits
    // before the unset map_state is read.
    return XGetWindowAttributes (display, xWindow (window), &attributes) != 0 && attributes.map_state == IsViewable;
}

void* XDisplay::makeHostWindow (int width, int height)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, static_cast<unsigned> (width),
                                             static_cast<unsigned> (height), 0, 0, 0);
    map (reinterpret_cast<void*> (window));
    return reinterpret_cast<void*> (window);
}

void XDisplay::destroy (void* window)
{
    XDestroyWindow (display, xWindow (window));
    XSync (display, False);
}

} // namespace velmora::testing
