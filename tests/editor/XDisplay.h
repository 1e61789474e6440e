#pragma once

// Linux and BSD only: the display's own view of the window's X windows.

struct _XDisplay;

namespace velmora::testing
{

// A connection of the test's own to the X display, to do to a window what a window manager or a
// host does behind JUCE's back, and to read what the server holds. Windows are native handles as
// JUCE's peers give them and take them.
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();

    XDisplay (const XDisplay&) = delete;
    XDisplay& operator= (const XDisplay&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    // Both return once the server has done it.
    void unmap (void* window);
    void map (void* window);

    // Mapped, and so is every window around it.
    bool isViewable (void* window);

    // A mapped top-level window of this connection, as a host makes one to hold a plug-in's window.
    void* makeHostWindow (int width, int height);
    void destroy (void* window);

private:
    _XDisplay* display = nullptr;
};

} // namespace velmora::testing
