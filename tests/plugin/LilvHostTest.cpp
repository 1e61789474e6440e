// Plays the built LV2 bundle from a host of our own on lilv, the library Ardour, Carla and jalv load
// LV2 plug-ins with, and sends the song position the ways real hosts send it. JUCE's own LV2 host
// sends what JUCE's wrapper expects, so it cannot show whether a host that does not is followed.

#include "export/WavExport.h"
#include "params/ParameterTable.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing
{
namespace
{
    // The lookup key among the bundle's plug-ins. If the bundle declares another URI, the lookup
    // gives null, no instance is made and loaded() stays false.
    constexpr auto pluginUri = "https://quillmere.example/plugins/velmora";
    constexpr double sampleRate = 48000.0;
    // An upper limit for the block size of a PositionStyle: audio ports get buffers of this many
    // samples and the plug-in is told to expect no more. The tests use 512 and 1500.
    constexpr int maxBlock = 4096;
    constexpr uint32_t atomCapacity = 65536;

    // Names to numbers and back, for the plug-in and for the forge.
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            // The number is worked out before the insertion, so the first name gets 1, the second
            // 2, and 0 stays free, as LV2 reserves it for "no URID". A name seen before keeps its
            // number, which lets plug-in and forge agree on what a key means.
            const auto [it, added] = ids.try_emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
            if (added)
                uris.push_back (it->first);
            return it->second;
        }

        // The feature carries a pointer to this object as its handle, so the map has to stay where
        // it is for as long as the plug-in or the forge may call it.
        LV2_URID_Map* feature() { return &mapFeature; }

    private:
        static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        }

        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;
        LV2_URID_Map mapFeature { this, mapUri };
    };

    // How a host tells the plug-in where its song is.
    struct PositionStyle
    {
        const char* name;
        bool sendsBeat; // time:beat, or only the bar and the beat within it as Ardour does
        bool everyBlock; // or only in the first block, as a host that sends changes only
        // Samples per run, at most maxBlock. A size such as 1500 lets the loop's start fall inside
        // a block instead of on its edge.
        int blockSize;
    };

    // One instance of the plug-in with its ports connected the way a host connects them.
    class LilvHost
    {
    public:
        // Leaves `instance` null when the plug-in is not found or refuses to start. Nothing is
        // thrown, so a test asks loaded() before it calls playSong().
        LilvHost() : world (lilv_world_new())
        {
            // The slash is needed: lilv takes a bundle's URI as a folder, against which the file
            // names in its manifest are resolved.
            const auto bundle = std::string (VELMORA_LV2_BUNDLE) + "/";
            auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            auto* uri = lilv_new_uri (world, pluginUri);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);
            if (plugin == nullptr)
                return;

            // The values are passed as pointers to members, so they stay valid after the
            // constructor returns. The stated types must match those members: int32_t for Int,
            // float for Float. The last entry, with key 0 and no value, ends the list, which has
            // no count.
            options = {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                  urids.map (LV2_ATOM__Int), &maxBlockLength },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t),
                  urids.map (LV2_ATOM__Int), &sequenceSize },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float),
                  urids.map (LV2_ATOM__Float), &rateOption },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            const LV2_Feature mapFeature { LV2_URID__map, urids.feature() };
            const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
            const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            // The null pointer ends the list. The bounded block feature has no data: its presence
            // alone promises that no run exceeds the maximum length given in the options.
            const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

            instance = lilv_plugin_instantiate (plugin, sampleRate, features);
            if (instance != nullptr)
                connectPorts();
        }

        ~LilvHost()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
            // The world goes last because it owns the plug-in description that the instance was
            // made from.
            lilv_world_free (world);
        }

        // An instance alone is not enough: playSong() copies from both pointers without looking,
        // so a plug-in with fewer than two audio outputs counts as not loaded.
        bool loaded() const { return instance != nullptr && mainOutput[0] != nullptr && mainOutput[1] != nullptr; }

        // Plays the song from its start at `tempo` in 4/4, telling the plug-in its position in `style`,
        // and returns the main output's left and right channels. From `stopAt` on the transport stands
        // still there.
        std::vector<std::vector<float>> playSong (const PositionStyle& style, double tempo, int numSamples,
                                                  int64_t stopAt = std::numeric_limits<int64_t>::max())
        {
            lilv_instance_activate (instance);

            std::vector<std::vector<float>> played (2);
            // Whole blocks are played, so the result is rounded up to a multiple of the block
            // size: 1000 samples in blocks of 512 return 1024 per channel.
            for (int64_t frame = 0; frame < numSamples; frame += style.blockSize)
            {
                // The transport stops at a block's edge. With stopAt 144000 and blocks of 512, the
                // block at 143872 still plays through and the one at 144384 is the first stopped.
                const bool stopped = frame >= stopAt;
                // True for a single block: 144384 - 512 = 143872 lies before 144000, but for the
                // next block 144896 - 512 = 144384 does not. A host that sends changes only
                // reports its stop here.
                const bool firstStopped = stopped && frame - style.blockSize < stopAt;
                const bool sendPosition = style.everyBlock || frame == 0 || firstStopped;
                // While stopped, the position sent stays at stopAt although `frame` runs on, since
                // a halted song does not move. Without a position the plug-in still gets a valid,
                // empty sequence.
                writeInput (sendPosition ? std::optional<int64_t> (stopped ? stopAt : frame) : std::nullopt,
                            style.sendsBeat, tempo, stopped ? 0.0f : 1.0f);
                resetOutputSequence();

                lilv_instance_run (instance, static_cast<uint32_t> (style.blockSize));

                // The plug-in writes each run into the same port buffers, so the samples have to
                // be copied out before the next run.
                for (size_t c = 0; c < 2; ++c)
                    played[c].insert (played[c].end(), mainOutput[c], mainOutput[c] + style.blockSize);
            }

            lilv_instance_deactivate (instance);
            return played;
        }

    private:
        void connectPorts()
        {
            auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
            auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
            auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
            auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            // Sized once, before any port is connected: the plug-in keeps the addresses of these
            // elements, and a later resize could move them.
            controls.resize (numPorts, 0.0f);
            audio.resize (numPorts);
            int audioOutputs = 0;

            for (uint32_t i = 0; i < numPorts; ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                const bool isInput = lilv_port_is_a (plugin, port, inputClass);

                if (lilv_port_is_a (plugin, port, audioClass))
                {
                    // The new samples are zero, so an audio input, if there is one, hears silence.
                    audio[i].resize (maxBlock);
                    lilv_instance_connect_port (instance, i, audio[i].data());
                    // The first two audio outputs in port order are taken as left and right.
                    // Further outputs get a buffer too, as the plug-in may write to them, but are
                    // not recorded.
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
                    // Freeing null is allowed in lilv. A control without a default keeps the 0 it
                    // got from the resize.
                    lilv_node_free (defaultValue);
                    lilv_instance_connect_port (instance, i, &controls[i]);
                }
                else if (lilv_port_is_a (plugin, port, atomClass))
                {
                    // There is one buffer for each direction, which suits a plug-in with at most
                    // one atom port each way. 65536 bytes make 8192 words of 64 bits.
                    auto& buffer = isInput ? inputSequence : outputSequence;
                    buffer.assign (atomCapacity / sizeof (uint64_t), 0);
                    lilv_instance_connect_port (instance, i, buffer.data());
                }
            }

            for (auto* node : { audioClass, controlClass, atomClass, inputClass })
                lilv_node_free (node);

            // The forge looks up its atom types in the same map the plug-in was given. This must
            // come before the first writeInput().
            lv2_atom_forge_init (&forge, urids.feature());
        }

        // The block's events: a song position at its first sample, or none.
        void writeInput (std::optional<int64_t> frame, bool sendsBeat, double tempo, float speed)
        {
            // Setting the buffer again puts the forge back at its start, so this block's events
            // replace those of the block before.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputSequence.data()), atomCapacity);
            LV2_Atom_Forge_Frame sequence;
            // Unit 0 means that event times count in frames. The head is written even when no
            // event follows, as the port must hold a proper sequence in any case.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);

            if (frame)
            {
                // Quarter notes since the song's start: frame 144000 at 124 BPM is 3 s, thus
                // 144000 * 124 / 60 / 48000 = 6.2 beats.
                const auto beat = static_cast<double> (*frame) * tempo / 60.0 / sampleRate;
                const auto key = [this] (const char* uri) { lv2_atom_forge_key (&forge, urids.map (uri)); };

                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame position;
                // From here to the pop, the object is a run of pairs: each key must be followed
                // directly by its value.
                lv2_atom_forge_object (&forge, &position, 0, urids.map (LV2_TIME__Position));
                key (LV2_TIME__frame);
                lv2_atom_forge_long (&forge, *frame);
                key (LV2_TIME__speed);
                lv2_atom_forge_float (&forge, speed);
                if (sendsBeat)
                {
                    key (LV2_TIME__beat);
                    lv2_atom_forge_double (&forge, beat);
                }
                else
                {
                    // As Ardour sends it: the bar from 0, and the beat within it in single precision,
                    // rounded to its 1920 ticks per beat.
                    const auto bar = std::floor (beat / 4.0);
                    // Beat 6.2 gives floor (6.2 / 4) = bar 1, and 6.2 - 4 = 2.2 for the beat
                    // within it.
                    key (LV2_TIME__bar);
                    lv2_atom_forge_long (&forge, static_cast<int64_t> (bar));
                    key (LV2_TIME__barBeat);
                    // The rounding moves the position slightly: frame 512 at 124 BPM is 42.33
                    // ticks, sent as 42, about four samples early. The plug-in has to tolerate
                    // this in every block and still match the exported loop.
                    lv2_atom_forge_float (&forge,
                                          static_cast<float> (std::round ((beat - bar * 4.0) * 1920.0) / 1920.0));
                }
                // Together with beatsPerBar this says 4/4, which the division by 4.0 above takes
                // for granted. They have to change together.
                key (LV2_TIME__beatUnit);
                lv2_atom_forge_int (&forge, 4);
                key (LV2_TIME__beatsPerBar);
                lv2_atom_forge_float (&forge, 4.0f);
                key (LV2_TIME__beatsPerMinute);
                lv2_atom_forge_float (&forge, static_cast<float> (tempo));
                // Frames close in reverse order, the object before the sequence around it. The
                // forge keeps a pointer to these local frames, so both must be popped before the
                // function returns.
                lv2_atom_forge_pop (&forge, &position);
            }

            lv2_atom_forge_pop (&forge, &sequence);
        }

        // Before each run a host offers the plug-in the whole output buffer as an empty chunk.
        void resetOutputSequence()
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (outputSequence.data());
            // The size of an atom leaves out its own 8-byte header, so 65528 is offered. The
            // plug-in puts the header of its own output here, which is why the offer is renewed
            // before each run.
            atom->size = atomCapacity - sizeof (LV2_Atom);
            atom->type = urids.map (LV2_ATOM__Chunk);
        }

        LilvWorld* world;
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;
        // Has to outlive the instance, which may map names at any time. It does, because the
        // destructor's body frees the instance before the members go.
        UridMap urids;
        LV2_Atom_Forge forge {};

        int32_t maxBlockLength = maxBlock;
        int32_t sequenceSize = atomCapacity;
        float rateOption = static_cast<float> (sampleRate);
        std::vector<LV2_Options_Option> options;

        std::vector<float> controls;
        std::vector<std::vector<float>> audio;
        std::vector<uint64_t> inputSequence, outputSequence; // 64-bit aligned, as atoms must be
        // These point into `audio` and stay null until connectPorts() has found the outputs.
        float* mainOutput[2] {};
    };
} // namespace

// What a host reads from the bundle's metadata: the menus of the choice parameters, the switches, the maintainer.
TEST (LilvHost, MetadataMapsMenusAndSwitchesToTheValuesHostsSend)
{
    auto* world = lilv_world_new();
    const auto bundle = std::string (VELMORA_LV2_BUNDLE) + "/";
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);

    const auto node = [world] (const char* uri) { return lilv_new_uri (world, uri); };
    auto* plugin = node (pluginUri);
    auto* writable = node ("http://lv2plug.in/ns/ext/patch#writable");
    auto* label = node ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* range = node ("http://www.w3.org/2000/01/rdf-schema#range");
    auto* value = node ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    auto* minimum = node (LV2_CORE__minimum);
    auto* maximum = node (LV2_CORE__maximum);
    auto* scalePoint = node (LV2_CORE__scalePoint);
    auto* maintainer = node ("http://usefulinc.com/ns/doap#maintainer");
    auto* mbox = node ("http://xmlns.com/foaf/0.1/mbox");
    // The queries below read what the world has already loaded and do not fetch the plug-in's
    // description themselves, so this has to come first.
    lilv_world_load_resource (world, plugin); // the plug-in's own file, beside the manifest

    const auto number = [&] (const LilvNode* subject, const LilvNode* predicate)
    {
        auto* found = lilv_world_get (world, subject, predicate, nullptr);
        // A missing value becomes NaN, which equals nothing, so the comparisons fail where a 0
        // could pass for a real minimum.
        const auto result = found != nullptr ? lilv_node_as_float (found) : NAN;
        lilv_node_free (found);
        return result;
    };

    auto* properties = lilv_world_find_nodes (world, plugin, writable, nullptr);
    int checked = 0;
    LILV_FOREACH (nodes, i, properties)
    {
        const auto* property = lilv_nodes_get (properties, i);
        auto* name = lilv_world_get (world, property, label, nullptr);
        // Properties are matched to the table by the label a user sees. One without a label, or
        // with a label the table lacks, ends the test at the assertion.
        const auto row = std::find_if (parameterTable().begin(), parameterTable().end(),
                                       [&] (const ParameterRow& r)
                                       { return name != nullptr && r.name == lilv_node_as_string (name); });
        ASSERT_NE (row, parameterTable().end()) << lilv_node_as_uri (property);
        lilv_node_free (name);
        ++checked;

        auto* type = lilv_world_get (world, property, range, nullptr);
        const std::string typeUri = type != nullptr ? lilv_node_as_uri (type) : "";
        lilv_node_free (type);
        // Choices are declared as Float like the continuous parameters; their menu entries are
        // checked further down.
        EXPECT_EQ (typeUri, row->kind == ParameterRow::Kind::onOff ? LV2_ATOM__Bool : LV2_ATOM__Float) << row->id;

        if (row->kind != ParameterRow::Kind::choice)
            continue;

        // Each entry of the menu carries the value that selects it within the declared range.
        EXPECT_EQ (number (property, minimum), 0.0f) << row->id;
        // Entries count from 0, so a menu of three has the maximum 2.
        EXPECT_EQ (number (property, maximum), static_cast<float> (row->choices.size() - 1)) << row->id;

        std::vector<std::pair<float, std::string>> menu;
        auto* points = lilv_world_find_nodes (world, property, scalePoint, nullptr);
        LILV_FOREACH (nodes, p, points)
        {
            const auto* point = lilv_nodes_get (points, p);
            auto* text = lilv_world_get (world, point, label, nullptr);
            menu.emplace_back (number (point, value), text != nullptr ? lilv_node_as_string (text) : "");
            lilv_node_free (text);
        }
        lilv_nodes_free (points);
        // Scale points come in no promised order. Sorted by value, entry c must carry exactly c: a
        // gap or a repeated value, such as 0, 1, 1, fails below.
        std::sort (menu.begin(), menu.end());

        // An assertion, because the loop below uses the menu's size to index the table's choices.
        ASSERT_EQ (menu.size(), static_cast<size_t> (row->choices.size())) << row->id;
        for (size_t c = 0; c < menu.size(); ++c)
        {
            EXPECT_EQ (menu[c].first, static_cast<float> (c)) << row->id;
            EXPECT_EQ (menu[c].second, row->choices[static_cast<int> (c)].toStdString()) << row->id;
        }
    }
    // The loop only sees properties the bundle has; the count shows when a parameter of the table
    // is absent from it.
    EXPECT_EQ (checked, numParameters);
    lilv_nodes_free (properties);

    // No maintainer address that resolves to a file of the bundle.
    auto* maintainers = lilv_world_find_nodes (world, plugin, maintainer, nullptr);
    LILV_FOREACH (nodes, m, maintainers)
    {
        auto* address = lilv_world_get (world, lilv_nodes_get (maintainers, m), mbox, nullptr);
        if (address != nullptr)
        {
            // rfind from position 0 can match only at the very start, so this is a test for the
            // prefix. A bundle without a maintainer or a mailbox passes.
            EXPECT_EQ (std::string (lilv_node_as_uri (address)).rfind ("mailto:", 0), 0u) << lilv_node_as_uri (address);
        }
        lilv_node_free (address);
    }
    lilv_nodes_free (maintainers);

    // Nodes are freed while their world still exists.
    for (auto* n : { bundleUri, plugin, writable, label, range, value, minimum, maximum, scalePoint, maintainer, mbox })
        lilv_node_free (n);
    lilv_world_free (world);
}

// Each way of sending the position plays the loop in time: its second pass is the exported loop.
TEST (LilvHost, PlaysTheExportedLoopWhicheverWayTheHostSendsThePosition)
{
    const PositionStyle styles[] = {
        { "as Ardour: bar and beat in the bar, every block", false, true, 512 },
        { "bar and beat in the bar, first block only", false, false, 512 },
        { "time:beat every block", true, true, 512 },
        { "time:beat, first block only, uneven blocks", true, false, 1500 },
    };

    const ParameterValues defaults;
    for (const double tempo : { 124.0, 100.0 })
    {
        // The reference comes from the exporter with default parameters, so the comparison relies
        // on a newly loaded plug-in starting from those same values.
        const auto loop = renderLoop (defaults.settings(), defaults.mix(), tempo, sampleRate);
        const auto length = loop.getNumSamples();

        for (const auto& style : styles)
        {
            // A new instance for each style, so that no notes or position carry over from the one
            // before.
            LilvHost host;
            ASSERT_TRUE (host.loaded()) << "no plug-in " << pluginUri << " in " << VELMORA_LV2_BUNDLE;

            // Two passes are needed; the extra block is a margin beyond the last sample compared,
            // 2 * length - 1.
            const auto played = host.playSong (style, tempo, 2 * length + style.blockSize);

            float worst = 0.0f;
            float loudest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const auto sample = played[static_cast<size_t> (c)][static_cast<size_t> (length + i)];
                    worst = std::max (worst, std::abs (sample - loop.getSample (c, i)));
                    loudest = std::max (loudest, std::abs (sample));
                }

            // Guards the comparison below, which two silent signals would also pass.
            EXPECT_GT (loudest, 0.1f) << style.name << " at " << tempo << " BPM";
            EXPECT_LE (worst, 1e-4f) << style.name << " at " << tempo << " BPM";
        }
    }
}

// A host that stops sends speed 0, every block or once: the loop stops, its last notes ring out, and
// nothing new starts while the song stands still.
TEST (LilvHost, StopsWhenTheHostsSpeedIsZero)
{
    const PositionStyle styles[] = {
        { "as Ardour, every block", false, true, 512 },
        { "once, when it stops", false, false, 512 },
    };

    for (const auto& style : styles)
    {
        LilvHost host;
        ASSERT_TRUE (host.loaded());

        // Three seconds, or 281.25 blocks of 512, so the stop falls inside a block and takes
        // effect at the next one.
        constexpr int64_t stopAt = 3 * 48000;
        const auto played = host.playSong (style, 124.0, 8 * 48000, stopAt);

        // The highest peak of both channels from `from` up to, but not including, `to`, which must
        // lie within what was played.
        const auto loudest = [&] (int64_t from, int64_t to)
        {
            float peak = 0.0f;
            for (const auto& channel : played)
                for (auto i = from; i < to; ++i)
                    peak = std::max (peak, std::abs (channel[static_cast<size_t> (i)]));
            return peak;
        };
        EXPECT_GT (loudest (0, stopAt), 0.1f) << style.name;
        // Listens to the last second, about four seconds after the stop, to give the tails time to
        // fade. The limit is small but not zero, as a decay may still leave a trace.
        EXPECT_LT (loudest (7 * 48000, 8 * 48000), 1e-3f) << style.name;
    }
}

} // namespace velmora::testing
