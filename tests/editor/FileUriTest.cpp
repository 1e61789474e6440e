#include "EditorHarness.h"

#include "editor/ExportButton.h"
#include "editor/ExportFolders.h"
#include "editor/ExportStrip.h"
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
using velmora::testing::mouseAt;

// What a drop target does with a "file://" URI: percent-decoding it back to the path's bytes.
std::string decodedPath (const juce::String& uri)
{
    const std::string text = uri.toStdString();
    // With a start of 0, rfind matches only at the very beginning; a string without the prefix
    // decodes to an empty path.
    if (text.rfind ("file://", 0) != 0)
        return {};

    std::string path;
    for (size_t i = 7; i < text.size(); ++i)
    {
        // A percent sign without two hex digits after it is kept as it is. The casts matter
        // because isxdigit must not be given a negative char, which a UTF-8 byte can be.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit ((unsigned char) text[i + 1])
            && std::isxdigit ((unsigned char) text[i + 2]))
        {
            path += static_cast<char> (std::stoi (text.substr (i + 1, 2), nullptr, 16));
            // Together with the loop's own step this passes the three characters of "%C3", which
            // became one byte.
            i += 2;
        }
        else
        {
            path += text[i];
        }
    }
    return path;
}

// The literal is split after \xa8 because a hex escape takes in every hex digit that follows, and
// the "ce" of the next letters would count as such.
const juce::File awkwardFile =
    juce::File (juce::CharPointer_UTF8 ("/tmp/Mes d\xc3\xa9mos 100% faites/Pi\xc3\xa8"
                                        "ces \xc3\xa0 jouer/QLM Velmora Loop C#m 124 BPM.wav"));

TEST (FileUri, EncodesEverythingButUnreservedCharactersAndSlashes)
{
    // Escapes are made per byte, in capitals: an e with an acute accent is the two bytes C3 A9 and
    // becomes "%C3%A9".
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
        // Never shown; it exists only to receive the property.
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

// A drag of STEMS out of the window offers every stem file at once, as one list of encoded URIs, one
// line each, in the order of the stem folder: the files as the stems of the loop make them.
TEST (FileUri, AStemsDragOffersEveryStemFile)
{
    using namespace velmora;
    DropTarget target;
    ASSERT_NE (target.display, nullptr);

    Settings settings;
    settings.bars = 1;
    settings.key = 1; // C#m: a "#" in every name
    const auto loop = takeSnapshot (settings, {}, ExportTarget::wholeLoop(), 124.0, 48000.0);

    juce::Component window;
    window.setBounds (0, 0, 1120, 44);
    ExportStrip strip (window,
                       [&settings] (ExportTarget which) { return takeSnapshot (settings, {}, which, 124.0, 48000.0); });
    window.addAndMakeVisible (strip);
    strip.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    const auto shown = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    ASSERT_TRUE (dispatchUntil ([&] { return target.isViewable (shown); })) << "the window was never shown";

    // Held while the stems render, so the drag starts as they are done.
    auto& stems = dynamic_cast<StemsButton&> (*velmora::testing::findButton (strip, "STEMS"));
    const juce::Point<float> start { 10.0f, 10.0f };
    stems.mouseDown (mouseAt (stems, start, start));
    stems.mouseDrag (mouseAt (stems, start.translated (0.0f, -8.0f), start));
    ASSERT_TRUE (dispatchUntil (
        [&]
        {
            strip.update (juce::Time::getMillisecondCounterHiRes());
            return ! strip.isExporting();
        }))
        << "the stems were never rendered";

    const auto list = target.offeredUriList();
    const auto offered = juce::StringArray::fromLines (list);
    EXPECT_EQ (offered.joinIntoString ("\r\n"), list) << "lines apart by CR LF, as a text/uri-list has them";
    const auto expected = renderStems (loop);
    ASSERT_EQ (offered.size(), (int) expected.size()) << list;

    const auto folder = juce::File (juce::CharPointer_UTF8 (decodedPath (offered[0]).c_str())).getParentDirectory();
    EXPECT_EQ (folder.getFileName(), stemFolderName (loop));
    EXPECT_TRUE (folder.isAChildOf (dragFolder()));

    for (int i = 0; i < offered.size(); ++i)
    {
        const auto file = folder.getChildFile (expected[(size_t) i].name);
        EXPECT_EQ (offered[i], fileUri (file)) << "encoded, with its \"#\"";
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes, expected[(size_t) i].bytes) << expected[(size_t) i].name;
    }

    static_cast<juce::Component&> (stems).mouseUp (mouseAt (stems, start.translated (0.0f, -30.0f), start));
    folder.getParentDirectory().deleteRecursively();
}

} // namespace
