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
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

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

// A value the plug-in tells its host to show, with a patch:Set on its notify output.
struct Notified
{
    float value;
    bool isBool; // sent as atom:Bool rather than atom:Float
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
    // forges into the open input sequence, and reads what the plug-in sent back.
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
        readNotified();
    }

    void run (int numSamples)
    {
        run (numSamples, [] (LV2_Atom_Forge&) {});
    }

    // The left and right channels of the main output of the last block.
    const float* output (int channel) const { return mainOutput[channel]; }

    // What the last block told the host to show, by property URI.
    const std::map<std::string, Notified>& notified() const { return lastNotified; }

    LV2_URID map (const char* uri) { return urids.map (uri); }

    // The labels of the bundle's presets, as a host lists them.
    std::vector<std::string> presetLabels() const
    {
        std::vector<std::string> labels;
        forEachPreset ([&] (const LilvNode*, const std::string& label) { labels.push_back (label); });
        return labels;
    }

    // Loads the preset labelled `label` as a host loads one: its state restored into the instance.
    void loadPreset (const std::string& label)
    {
        forEachPreset (
            [&] (const LilvNode* preset, const std::string& presetLabel)
            {
                if (presetLabel != label)
                    return;
                auto* state = lilv_state_new_from_world (world, urids.mapFeature(), preset);
                lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
                lilv_state_free (state);
            });
    }

    // The plug-in's state as a host writes it into a song file, and that song reopened.
    std::string saveState()
    {
        auto* state =
            lilv_state_new_from_instance (plugin, instance, urids.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                          noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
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
        lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
        lilv_state_free (state);
    }

private:
    static constexpr int maxBlock = 4096;
    static constexpr uint32_t atomCapacity = 65536;

    // Our control ports are the plug-in's own (enabled, freewheeling): a song keeps none of them.
    static const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
    {
        *size = 0;
        *type = 0;
        return nullptr;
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
                // Controls at their defaults: the plug-in enabled, not freewheeling.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                    controls[i] = lilv_node_as_float (defaultValue);
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (instance, i, &controls[i]);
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

    void readNotified()
    {
        lastNotified.clear();
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outputSequence.data());
        if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
            return;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value),
                                 &value, 0);
            if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
                continue;

            const auto* name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (name == nullptr)
                continue;
            if (value->type == urids.map (LV2_ATOM__Bool))
                lastNotified[name] = { reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f, true };
            else if (value->type == urids.map (LV2_ATOM__Float))
                lastNotified[name] = { reinterpret_cast<const LV2_Atom_Float*> (value)->body, false };
        }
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
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> inputSequence, outputSequence; // 64-bit aligned, as atoms must be
    float* mainOutput[2] {};
    std::map<std::string, Notified> lastNotified;
};

} // namespace velmora::testing
