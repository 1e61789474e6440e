#pragma once

// The plug-in's own window, opened by a LilvHost as Ardour, jalv and Carla open an X11 UI: inside a
// window of the host's, with the plug-in instance at hand, idled on the host's thread, and writing to
// the host's controls through the write function, with touch at an edit's start and end.

#include "LilvHost.h"

#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <string>
#include <vector>

namespace velmora::testing
{

// A window of the host's on the X display, for the plug-in's window to sit in (LilvWindow.cpp, where
// Xlib's names stay out of the tests' way). Null without a display.
struct HostWindow
{
    void* display = nullptr;
    unsigned long window = 0;
};
HostWindow openHostWindow();

// Names on the display what a desktop has named before any plug-in starts (LilvWindow.cpp).
void nameWhatADesktopNames();
void closeHostWindow (const HostWindow& window);

// The pointer moves to (x, y) in the host's window, or its first button goes down or up there, as the
// user's mouse would (LilvWindow.cpp).
enum class PointerStep
{
    move,
    press,
    release
};
void pointerInHostWindow (const HostWindow& window, int x, int y, PointerStep step);

// A window inside the host's window is on screen (LilvWindow.cpp).
bool showsAWindowInside (const HostWindow& window);

class LilvWindow
{
public:
    // What the window wrote to a host control, or an edit it began or ended on one.
    struct Write
    {
        uint32_t port;
        float value;
    };

    explicit LilvWindow (LilvHost& hostIn) : host (hostIn)
    {
        parent = openHostWindow();
        if (parent.display == nullptr)
            return;

        auto* uis = lilv_plugin_get_uis (host.lilvPlugin());
        LILV_FOREACH (uis, i, uis)
        {
            const auto* found = lilv_uis_get (uis, i);
            uiUri = lilv_node_as_uri (lilv_ui_get_uri (found));
            auto* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);
            auto* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (found)), nullptr);
            library = dlopen (binary, RTLD_NOW);
            bundlePath = bundle;
            lilv_free (binary);
            lilv_free (bundle);
            break;
        }
        lilv_uis_free (uis);
        if (library == nullptr)
            return;

        const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        for (uint32_t i = 0; getDescriptor != nullptr && (descriptor = getDescriptor (i)) != nullptr; ++i)
            if (uiUri == descriptor->URI)
                break;
        if (descriptor == nullptr)
            return;

        const LV2_Feature mapFeature { LV2_URID__map, host.uridMap() };
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent.window) };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (host.lilvInstance()) };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &mapFeature,  &parentFeature, &instanceFeature,
                                        &idleFeature, &touchFeature,  nullptr };

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, pluginUri, bundlePath.c_str(), writeToHost, this, &widget, features);
        if (ui != nullptr && descriptor->extension_data != nullptr)
            idleInterface =
                static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~LilvWindow()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        closeHostWindow (parent);
        // The library stays loaded: the plug-in instance runs from the same file.
    }

    LilvWindow (const LilvWindow&) = delete;
    LilvWindow& operator= (const LilvWindow&) = delete;

    bool opened() const { return ui != nullptr && idleInterface != nullptr; }

    // One turn of the host's idle loop, on the host's thread.
    void idle()
    {
        if (opened())
            idleInterface->idle (ui);
    }

    // A click at (x, y) in the plug-in's window: the pointer moves there, its button goes down and
    // up, each step handled by the window before the next, as a user's are. Each step is on the
    // window's connection to the display by the time the display answers (XSync), so a turn of the
    // idle loop reads it; then turns until the plug-in has written to the host or plainly will not.
    void click (int x, int y)
    {
        for (int turn = 0; turn < 100000 && ! showsAWindowInside (parent); ++turn)
            idle();
        const auto before = written.size();
        for (const auto step : { PointerStep::move, PointerStep::press, PointerStep::release })
        {
            pointerInHostWindow (parent, x, y, step);
            for (int turn = 0; turn < 1000; ++turn)
                idle();
        }
        for (int turn = 0; turn < 100000 && written.size() == before; ++turn)
            idle();
    }

    const std::vector<Write>& writes() const { return written; }
    int touchesBegun() const { return begun; }
    int touchesEnded() const { return ended; }

private:
    static void writeToHost (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                             const void* buffer)
    {
        auto& self = *static_cast<LilvWindow*> (controller);
        if (protocol != 0 || size != sizeof (float))
            return;
        const auto value = *static_cast<const float*> (buffer);
        self.written.push_back ({ port, value });
        self.host.setControl (port, value);
    }

    static void touched (LV2UI_Feature_Handle handle, uint32_t, bool grabbed)
    {
        auto& self = *static_cast<LilvWindow*> (handle);
        (grabbed ? self.begun : self.ended)++;
    }

    LilvHost& host;
    HostWindow parent;
    void* library = nullptr;
    std::string uiUri, bundlePath;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Touch touch { this, touched };
    std::vector<Write> written;
    int begun = 0, ended = 0;
};

} // namespace velmora::testing
