#include "EditorHarness.h"

#include "editor/ExportButton.h"
#include "editor/FileUri.h"
#include "theme/MessageWaits.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <string>

namespace
{
using velmora::fileUri;
using velmora::testing::dispatchUntil;

// What a drop target does with a "file://" URI: percent-decoding it back to the path's bytes.
std::string decodedPath (const juce::String& uri)
{
    const std::string text = uri.toStdString();
    if (text.rfind ("file://", 0) != 0)
        return {};

    std::string path;
    for (size_t i = 7; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit ((unsigned char) text[i + 1])
            && std::isxdigit ((unsigned char) text[i + 2]))
        {
            path += static_cast<char> (std::stoi (text.substr (i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            path += text[i];
        }
    }
    return path;
}

const juce::File awkwardFile =
    juce::File (juce::CharPointer_UTF8 ("/tmp/Mes d\xc3\xa9mos 100% faites/Pi\xc3\xa8"
                                        "ces \xc3\xa0 jouer/QLM Velmora Loop C#m 124 BPM.wav"));

TEST (FileUri, EncodesEverythingButUnreservedCharactersAndSlashes)
{
    const struct
    {
        const char* path;
        const char* uri;
    } cases[] = {
        { "/tmp/a/loop.wav", "file:///tmp/a/loop.wav" },
        { "/tmp/QLM Velmora Loop C#m 124 BPM.mid", "file:///tmp/QLM%20Velmora%20Loop%20C%23m%20124%20BPM.mid" },
        { "/tmp/100%/x?y=1&z", "file:///tmp/100%25/x%3Fy%3D1%26z" },
        { "/tmp/a-b_c.d~e", "file:///tmp/a-b_c.d~e" },
        { "/tmp/caf\xc3\xa9", "file:///tmp/caf%C3%A9" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fileUri (juce::File (juce::CharPointer_UTF8 (c.path))), c.uri) << c.path;
}

TEST (FileUri, DecodesBackToTheExactPath)
{
    const auto uri = fileUri (awkwardFile);
    EXPECT_EQ (decodedPath (uri), awkwardFile.getFullPathName().toStdString());
    EXPECT_TRUE (uri.matchesWildcard ("?*://*", false)) << "JUCE passes a string of this shape on as it is";
}

// Asks the X server for what a drag out of the window offers, as a drop target would: the
// "text/uri-list" of JUCE's Xdnd selection, converted into a property of our own window.
struct DropTarget
{
    DropTarget() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    }

    ~DropTarget()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    juce::String offeredUriList()
    {
        const auto selection = XInternAtom (display, "XdndSelection", False);
        const auto uriList = XInternAtom (display, "text/uri-list", False);
        const auto property = XInternAtom (display, "VELMORA_DROPPED", False);
        XConvertSelection (display, selection, uriList, property, window, CurrentTime);
        XFlush (display);

        // JUCE owns the selection while it drags, and answers once the display's events are
        // dispatched.
        XEvent event;
        if (! dispatchUntil ([&] { return XCheckTypedWindowEvent (display, window, SelectionNotify, &event); }))
        {
            ADD_FAILURE() << "the selection's owner never answered";
            return {};
        }

        if (event.xselection.property == None)
            return {};

        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                            &remaining, &data);
        const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)), count);
        XFree (data);
        return text;
    }

    // Whether the display shows the window `shown`: a drag takes the pointer, which only a window on
    // show can do.
    bool isViewable (::Window shown) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, shown, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    Display* display = nullptr;
    Window window = 0;
};

TEST (FileUri, TheDragOffersTheEncodedUri)
{
    DropTarget target;
    ASSERT_NE (target.display, nullptr);

    juce::Component window;
    window.setBounds (0, 0, 200, 100);
    velmora::ExportButton button { "WAV" };
    button.setBounds (10, 10, 60, 30);
    window.addAndMakeVisible (button);
    window.addToDesktop (0);
    window.setVisible (true);
    const auto shown = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    ASSERT_TRUE (dispatchUntil ([&] { return target.isViewable (shown); })) << "the window was never shown";

    button.startDrag (awkwardFile);
    const auto offered = target.offeredUriList();

    EXPECT_EQ (offered, fileUri (awkwardFile));
    EXPECT_EQ (decodedPath (offered), awkwardFile.getFullPathName().toStdString());
}

} // namespace
