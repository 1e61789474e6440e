#pragma once

// A host of our own on lilv, the library Ardour, Carla and jalv load LV2 plug-ins with: one instance
// of the built bundle, its ports connected as those hosts connect them, and the events of each
// block forged as they forge theirs.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing
{

inline constexpr auto pluginUri = "https://quillmere.example/plugins/velmora";
inline constexpr double lilvSampleRate = 48000.0;

// Names to numbers and back, for the plug-in, for the forge and for saved states.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.try_emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        if (added)
            uris.push_back (it->first);
        return it->second;
    }

    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<const UridMap*> (handle)->unmap (urid);
    }

    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData { this, mapUri };
    LV2_URID_Unmap unmapData { this, unmapUrid };
};

class LilvHost
{
public:
    LilvHost() : world (lilv_world_new())
    {
        const auto bundle = std::string (VELMORA_LV2_BUNDLE) + "/";
        auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            return;

        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
              urids.map (LV2_ATOM__Int), &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t),
              urids.map (LV2_ATOM__Int), &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float),
              urids.map (LV2_ATOM__Float), &rateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, urids.mapFeature() };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, lilvSampleRate, features);
        if (instance != nullptr)
            connectPorts();
        lv2_atom_forge_init (&forge, urids.mapFeature());
    }

    ~LilvHost()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    LilvHost (const LilvHost&) = delete;
    LilvHost& operator= (const LilvHost&) = delete;

    bool loaded() const { return instance != nullptr && mainOutput[0] != nullptr && mainOutput[1] != nullptr; }

    // Plays one block of `numSamples` (the first activates the plug-in) with the events `writeEvents`
    // forges into the open input sequence.
    template <typename WriteEvents>
    void run (int numSamples, WriteEvents&& writeEvents)
    {
        if (! active)
        {
            lilv_instance_activate (instance);
            active = true;
        }

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputSequence.data()), atomCapacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        writeEvents (forge);
        lv2_atom_forge_pop (&forge, &sequence);

        // A host offers the plug-in the whole output buffer as an empty chunk.
        auto* output = reinterpret_cast<LV2_Atom*> (outputSequence.data());
        output->size = atomCapacity - sizeof (LV2_Atom);
        output->type = urids.map (LV2_ATOM__Chunk);

        lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    }

    void run (int numSamples)
    {
        run (numSamples, [] (LV2_Atom_Forge&) {});
    }

    // The left and right channels of the main output of the last block.
    const float* output (int channel) const { return mainOutput[channel]; }

    // What the host holds in the control port `symbol`: what it shows, automates and saves.
    float control (const std::string& symbol) const
    {
        const auto found = controlIndex.find (symbol);
        return found != controlIndex.end() ? controls[found->second] : NAN;
    }

    bool hasControl (const std::string& symbol) const { return controlIndex.count (symbol) != 0; }

    // The user moves the host's control for the port `symbol`; the plug-in sees it in the next block.
    void setControl (const std::string& symbol, float value)
    {
        const auto found = controlIndex.find (symbol);
        if (found != controlIndex.end())
            controls[found->second] = value;
    }

    // The text the plug-in saves under `key` in its own state, as a host would store it.
    std::string savedText (const char* keyUri)
    {
        const auto* interface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (interface == nullptr || interface->save == nullptr)
            return {};

        struct Store
        {
            LV2_URID wanted;
            LV2_URID string;
            std::string text;
        } store { urids.map (keyUri), urids.map (LV2_ATOM__String), {} };

        const auto keep = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                              uint32_t) -> LV2_State_Status
        {
            auto& s = *static_cast<Store*> (handle);
            if (key == s.wanted && type == s.string && size > 0)
                s.text.assign (static_cast<const char*> (value), size - 1);
            return LV2_STATE_SUCCESS;
        };
        interface->save (lilv_instance_get_handle (instance), keep, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                         nullptr);
        return store.text;
    }

    LV2_URID map (const char* uri) { return urids.map (uri); }

    // For a window of the plug-in's own (LilvWindow.h), which writes to the host's controls by port.
    LilvWorld* lilvWorld() const { return world; }
    const LilvPlugin* lilvPlugin() const { return plugin; }
    LilvInstance* lilvInstance() const { return instance; }
    LV2_URID_Map* uridMap() { return urids.mapFeature(); }

    void setControl (uint32_t portIndex, float value)
    {
        if (portIndex < controls.size() && isInputControl[portIndex])
            controls[portIndex] = value;
    }

    // The labels of the bundle's presets, as a host lists them.
    std::vector<std::string> presetLabels() const
    {
        std::vector<std::string> labels;
        forEachPreset ([&] (const LilvNode*, const std::string& label) { labels.push_back (label); });
        return labels;
    }

    // Loads the preset labelled `label` as a host loads one: its state restored into the instance and
    // its port values into the host's controls.
    void loadPreset (const std::string& label)
    {
        forEachPreset (
            [&] (const LilvNode* preset, const std::string& presetLabel)
            {
                if (presetLabel != label)
                    return;
                auto* state = lilv_state_new_from_world (world, urids.mapFeature(), preset);
                lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
                lilv_state_free (state);
            });
    }

    // The plug-in's state as a host writes it into a song file, with the host's control values as
    // Ardour and jalv keep them, or without (as a song saved before the parameters were ports holds
    // none for them), and that song reopened.
    std::string saveState (bool withControls = true)
    {
        auto* state = lilv_state_new_from_instance (plugin, instance, urids.mapFeature(), nullptr, nullptr, nullptr,
                                                    nullptr, withControls ? getPortValue : noPortValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        char* text =
            lilv_state_to_string (world, urids.mapFeature(), urids.unmapFeature(), state, "urn:velmora:song", nullptr);
        std::string saved (text != nullptr ? text : "");
        lilv_free (text);
        lilv_state_free (state);
        return saved;
    }

    void restoreState (const std::string& saved)
    {
        auto* state = lilv_state_new_from_string (world, urids.mapFeature(), saved.c_str());
        lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
        lilv_state_free (state);
    }

private:
    static constexpr int maxBlock = 4096;
    static constexpr uint32_t atomCapacity = 65536;

    static const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }

    static const void* getPortValue (const char* symbol, void* handle, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<LilvHost*> (handle);
        const auto found = host.controlIndex.find (symbol);
        if (found == host.controlIndex.end() || ! host.isInputControl[found->second])
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof (float);
        *type = host.urids.map (LV2_ATOM__Float);
        return &host.controls[found->second];
    }

    static void setPortValue (const char* symbol, void* handle, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<LilvHost*> (handle);
        if (type == host.urids.map (LV2_ATOM__Float) && size == sizeof (float))
            host.setControl (symbol, *static_cast<const float*> (value));
        else if (type == host.urids.map (LV2_ATOM__Double) && size == sizeof (double))
            host.setControl (symbol, static_cast<float> (*static_cast<const double*> (value)));
        else if (type == host.urids.map (LV2_ATOM__Int) && size == sizeof (int32_t))
            host.setControl (symbol, static_cast<float> (*static_cast<const int32_t*> (value)));
    }

    template <typename Callback>
    void forEachPreset (Callback&& callback) const
    {
        auto* presetClass = lilv_new_uri (world, "http://lv2plug.in/ns/ext/presets#Preset");
        auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            auto* name = lilv_world_get (world, preset, label, nullptr);
            callback (preset, std::string (name != nullptr ? lilv_node_as_string (name) : ""));
            lilv_node_free (name);
        }
        lilv_nodes_free (presets);
        lilv_node_free (label);
        lilv_node_free (presetClass);
    }

    void connectPorts()
    {
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.resize (numPorts, 0.0f);
        isInputControl.resize (numPorts, false);
        audio.resize (numPorts);
        int audioOutputs = 0;

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audio[i].resize (maxBlock);
                lilv_instance_connect_port (instance, i, audio[i].data());
                if (! isInput && audioOutputs < 2)
                    mainOutput[audioOutputs++] = audio[i].data();
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // Controls at their defaults, as hosts set them: the plug-in enabled, not freewheeling,
                // each parameter at the default its port declares.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                    controls[i] = lilv_node_as_float (defaultValue);
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (instance, i, &controls[i]);
                controlIndex[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
                isInputControl[i] = isInput;
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                auto& buffer = isInput ? inputSequence : outputSequence;
                buffer.assign (atomCapacity / sizeof (uint64_t), 0);
                lilv_instance_connect_port (instance, i, buffer.data());
            }
        }

        for (auto* node : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (node);
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    UridMap urids;
    LV2_Atom_Forge forge {};

    int32_t maxBlockLength = maxBlock;
    int32_t sequenceSize = atomCapacity;
    float rateOption = static_cast<float> (lilvSampleRate);
    std::vector<LV2_Options_Option> options;

    std::vector<float> controls;
    std::vector<bool> isInputControl;
    std::map<std::string, uint32_t> controlIndex; // by symbol
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> inputSequence, outputSequence; // 64-bit aligned, as atoms must be
    float* mainOutput[2] {};
};

} // namespace velmora::testing
