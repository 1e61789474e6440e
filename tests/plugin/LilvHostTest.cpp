// Plays the built LV2 bundle from a host of our own on lilv (LilvHost.h), sends the song position the
// ways real hosts send it and reads the values a host shows: those its controls hold. JUCE's own LV2
// host sends and reads what JUCE's wrapper expects, so it cannot show whether a host that does not
// is served.

#include "LilvHost.h"
#include "LilvWindow.h"
#include "Names.h"
#include "export/WavExport.h"
#include "params/FactoryLoops.h"
#include "params/ParameterTable.h"
#include "params/ParameterValues.h"
#include "params/StateReader.h"

#include <gtest/gtest.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing
{
namespace
{
    constexpr double sampleRate = lilvSampleRate;
    constexpr int beatsPerBar = 4;

    // Where the host's transport is at the start of a block.
    struct SongMoment
    {
        int64_t frame;
        double tempo;
        float speed; // 1 rolling, 0 stopped

        double beat() const { return static_cast<double> (frame) * tempo / 60.0 / sampleRate; }
    };

    // One field of a time:Position, with the atom type the host gives it.
    struct Field
    {
        enum class Type
        {
            atomLong,
            atomInt,
            atomFloat,
            atomDouble
        };

        const char* key;
        Type type;
        double value;
    };
    using Fields = std::vector<Field>;

    Fields withMeter (const SongMoment& now, Fields fields)
    {
        fields.push_back ({ LV2_TIME__beatUnit, Field::Type::atomInt, 4.0 });
        fields.push_back ({ LV2_TIME__beatsPerBar, Field::Type::atomFloat, beatsPerBar });
        fields.push_back ({ LV2_TIME__beatsPerMinute, Field::Type::atomFloat, now.tempo });
        return fields;
    }

    // Ardour 7 and jalv 1.6: the bar counted from 0 and the beat within it, in single precision and
    // rounded to 1920 ticks a beat; no song beat.
    Fields ardourFields (const SongMoment& now)
    {
        const auto bar = std::floor (now.beat() / beatsPerBar);
        const auto barBeat = std::round ((now.beat() - bar * beatsPerBar) * 1920.0) / 1920.0;
        return withMeter (now, { { LV2_TIME__frame, Field::Type::atomLong, static_cast<double> (now.frame) },
                                 { LV2_TIME__speed, Field::Type::atomFloat, now.speed },
                                 { LV2_TIME__barBeat, Field::Type::atomFloat, barBeat },
                                 { LV2_TIME__bar, Field::Type::atomLong, bar } });
    }

    // Every field the LV2 time extension defines, as it defines them: time:beat the song's beat.
    Fields everyField (const SongMoment& now)
    {
        const auto bar = std::floor (now.beat() / beatsPerBar);
        return withMeter (now, { { LV2_TIME__frame, Field::Type::atomLong, static_cast<double> (now.frame) },
                                 { LV2_TIME__speed, Field::Type::atomFloat, now.speed },
                                 { LV2_TIME__bar, Field::Type::atomLong, bar },
                                 { LV2_TIME__barBeat, Field::Type::atomFloat, now.beat() - bar * beatsPerBar },
                                 { LV2_TIME__beat, Field::Type::atomDouble, now.beat() } });
    }

    // The song beat in time:beat, and no bar.
    Fields songBeatFields (const SongMoment& now)
    {
        return withMeter (now, { { LV2_TIME__frame, Field::Type::atomLong, static_cast<double> (now.frame) },
                                 { LV2_TIME__speed, Field::Type::atomFloat, now.speed },
                                 { LV2_TIME__beat, Field::Type::atomDouble, now.beat() } });
    }

    // Qtractor 0.9.31 (qtractorLv2Plugin::updateTime, from qtractorAudioEngine's time info): the
    // bar counted from 0, time:beat the beat within the bar counted from 1 and time:barBeat the beats
    // before the bar's start, both whole numbers of the beat its 960 ticks a beat round to, and the
    // frame through single precision on its way. Only the frame says where within the beat the
    // moment is.
    Fields qtractorFields (const SongMoment& now)
    {
        const auto ticks = std::llround (now.beat() * 960.0);
        const auto beats = ticks / 960;
        const auto bar = beats / beatsPerBar;
        const auto beatInBar = beats % beatsPerBar;
        return withMeter (now,
                          { { LV2_TIME__frame, Field::Type::atomLong,
                              static_cast<double> (static_cast<int64_t> (static_cast<float> (now.frame))) },
                            { LV2_TIME__speed, Field::Type::atomFloat, now.speed },
                            { LV2_TIME__bar, Field::Type::atomLong, static_cast<double> (bar) },
                            { LV2_TIME__beat, Field::Type::atomDouble, static_cast<double> (beatInBar + 1) },
                            { LV2_TIME__barBeat, Field::Type::atomFloat, static_cast<double> (bar * beatsPerBar) } });
    }

    // When a host sends the position: in every block, or only now and then, leaving the plug-in to
    // count on from the last one.
    enum class Sends
    {
        everyBlock,
        whenTheTransportJumps, // jalv and Ardour: at the start, a locate, a stop, a new tempo
        whenBarBeatTempoOrSpeedChange, // Qtractor: about once a beat, whatever the frame and barBeat do
    };

    struct HostStyle
    {
        const char* name;
        Fields (*fields) (const SongMoment&);
        Sends sends;
        int blockSize;
    };

    const HostStyle songBeatEveryBlock { "time:beat alone, every block", songBeatFields, Sends::everyBlock, 512 };

    const HostStyle hostStyles[] = {
        { "Ardour and jalv: bar and beat in the bar, when the transport jumps", ardourFields,
          Sends::whenTheTransportJumps, 1024 },
        { "bar and beat in the bar, every block", ardourFields, Sends::everyBlock, 512 },
        { "every field, time:beat the song beat, when the transport jumps", everyField, Sends::whenTheTransportJumps,
          512 },
        songBeatEveryBlock,
        { "time:beat alone, when the transport jumps, uneven blocks", songBeatFields, Sends::whenTheTransportJumps,
          1500 },
        // Blocks that are no multiple of 16, so that far into the song some frames come rounded.
        { "Qtractor: the beat in the bar as time:beat, when the bar, beat, tempo or speed change", qtractorFields,
          Sends::whenBarBeatTempoOrSpeedChange, 1000 },
    };

    // Decides, block by block, whether the host sends a position, as the host style does.
    class PositionSender
    {
    public:
        explicit PositionSender (const HostStyle& s) : style (s) {}

        std::optional<Fields> next (const SongMoment& now)
        {
            const auto fields = style.fields (now);
            const bool send = [&]
            {
                switch (style.sends)
                {
                    case Sends::everyBlock: return true;
                    case Sends::whenTheTransportJumps:
                        return ! expected || now.frame != expected->frame || now.speed != expected->speed
                               || now.tempo != expected->tempo;
                    case Sends::whenBarBeatTempoOrSpeedChange:
                        return ! lastSent || withoutFrameAndBarBeat (fields) != withoutFrameAndBarBeat (*lastSent);
                }
                return true;
            }();

            expected = SongMoment { now.frame + (now.speed != 0.0f ? style.blockSize : 0), now.tempo, now.speed };
            if (! send)
                return std::nullopt;
            lastSent = fields;
            return fields;
        }

    private:
        static std::vector<double> withoutFrameAndBarBeat (const Fields& fields)
        {
            std::vector<double> values;
            for (const auto& field : fields)
                if (std::string (field.key) != LV2_TIME__frame && std::string (field.key) != LV2_TIME__barBeat)
                    values.push_back (field.value);
            return values;
        }

        const HostStyle& style;
        std::optional<SongMoment> expected;
        std::optional<Fields> lastSent;
    };

    void forgePosition (LilvHost& host, LV2_Atom_Forge& forge, const Fields& fields)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame position;
        lv2_atom_forge_object (&forge, &position, 0, host.map (LV2_TIME__Position));
        for (const auto& field : fields)
        {
            lv2_atom_forge_key (&forge, host.map (field.key));
            switch (field.type)
            {
                case Field::Type::atomLong: lv2_atom_forge_long (&forge, static_cast<int64_t> (field.value)); break;
                case Field::Type::atomInt: lv2_atom_forge_int (&forge, static_cast<int32_t> (field.value)); break;
                case Field::Type::atomFloat: lv2_atom_forge_float (&forge, static_cast<float> (field.value)); break;
                case Field::Type::atomDouble: lv2_atom_forge_double (&forge, field.value); break;
            }
        }
        lv2_atom_forge_pop (&forge, &position);
    }

    // A stretch of the song, at least `samples` long in whole blocks: the transport rolling or
    // standing still, from a place it is located to or on from where the song got to.
    struct Stretch
    {
        std::optional<int64_t> locateTo;
        int64_t samples;
        bool rolling;
    };

    using Stereo = std::vector<std::vector<float>>;

    // Plays the stretches one after the other at `tempo` in 4/4, telling the plug-in the position in
    // `style`, and returns the main output of each.
    std::vector<Stereo> playSong (LilvHost& host, const HostStyle& style, double tempo,
                                  const std::vector<Stretch>& song)
    {
        PositionSender sender (style);
        std::vector<Stereo> played;
        int64_t frame = 0;
        for (const auto& stretch : song)
        {
            frame = stretch.locateTo.value_or (frame);
            Stereo output (2);
            for (int64_t done = 0; done < stretch.samples; done += style.blockSize)
            {
                const SongMoment now { frame, tempo, stretch.rolling ? 1.0f : 0.0f };
                if (stretch.rolling)
                    frame += style.blockSize;
                const auto position = sender.next (now);
                host.run (style.blockSize,
                          [&] (LV2_Atom_Forge& forge)
                          {
                              if (position)
                                  forgePosition (host, forge, *position);
                          });
                for (int c = 0; c < 2; ++c)
                    output[static_cast<size_t> (c)].insert (output[static_cast<size_t> (c)].end(), host.output (c),
                                                            host.output (c) + style.blockSize);
            }
            played.push_back (std::move (output));
        }
        return played;
    }

    // The song frame of the first loop start at or after `from` that falls on a whole sample, so
    // that the loop is whole samples from there as from the song's start.
    int64_t loopStartOnASample (int64_t from, int loopBeats, double tempo)
    {
        // The samples of a whole number of loops, divided last: a quotient that is whole comes out exact.
        const auto samplesOf = [&] (double loops) { return loops * loopBeats * 60.0 * sampleRate / tempo; };
        for (auto loops = std::ceil (static_cast<double> (from) / samplesOf (1.0));; ++loops)
            if (const auto frame = samplesOf (loops); frame == std::floor (frame))
                return static_cast<int64_t> (frame);
    }
} // namespace

// What a host reads from the bundle's metadata: a control port for every parameter, named by its
// identifier, with its range and default, the menus of the choice parameters, the switches, and the
// maintainer.
TEST (LilvHost, MetadataMapsMenusAndSwitchesToTheValuesHostsSend)
{
    auto* world = lilv_world_new();
    const auto bundle = std::string (VELMORA_LV2_BUNDLE) + "/";
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);

    const auto node = [world] (const char* uri) { return lilv_new_uri (world, uri); };
    auto* pluginNode = node (pluginUri);
    auto* controlPort = node (LV2_CORE__ControlPort);
    auto* inputPort = node (LV2_CORE__InputPort);
    auto* toggled = node (LV2_CORE__toggled);
    auto* enumeration = node (LV2_CORE__enumeration);
    auto* integer = node (LV2_CORE__integer);
    auto* maintainer = node ("http://usefulinc.com/ns/doap#maintainer");
    auto* mbox = node ("http://xmlns.com/foaf/0.1/mbox");
    auto* writable = node ("http://lv2plug.in/ns/ext/patch#writable");
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
    ASSERT_NE (plugin, nullptr);

    int checked = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const auto row = std::find_if (parameterTable().begin(), parameterTable().end(),
                                       [&] (const ParameterRow& r) { return symbol == r.id; });
        if (row == parameterTable().end())
            continue;
        ++checked;

        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlPort) && lilv_port_is_a (plugin, port, inputPort)) << symbol;
        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_EQ (std::string (name != nullptr ? lilv_node_as_string (name) : ""), row->name.toStdString());
        lilv_node_free (name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE (defaultValue != nullptr && minimum != nullptr && maximum != nullptr) << symbol;
        EXPECT_EQ (lilv_node_as_float (defaultValue), row->defaultValue) << symbol;
        EXPECT_EQ (lilv_node_as_float (minimum), row->range.start) << symbol;
        EXPECT_EQ (lilv_node_as_float (maximum), row->range.end) << symbol;
        for (auto* n : { defaultValue, minimum, maximum })
            lilv_node_free (n);

        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), row->kind == ParameterRow::Kind::onOff) << symbol;
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), row->kind == ParameterRow::Kind::choice)
            << symbol;
        if (row->kind != ParameterRow::Kind::choice)
            continue;
        EXPECT_TRUE (lilv_port_has_property (plugin, port, integer)) << symbol;

        // Each entry of the menu carries the value that selects it within the declared range.
        std::vector<std::pair<float, std::string>> menu;
        auto* points = lilv_port_get_scale_points (plugin, port);
        LILV_FOREACH (scale_points, p, points)
        {
            const auto* point = lilv_scale_points_get (points, p);
            menu.emplace_back (lilv_node_as_float (lilv_scale_point_get_value (point)),
                               lilv_node_as_string (lilv_scale_point_get_label (point)));
        }
        lilv_scale_points_free (points);
        std::sort (menu.begin(), menu.end());

        ASSERT_EQ (menu.size(), static_cast<size_t> (row->choices.size())) << symbol;
        for (size_t c = 0; c < menu.size(); ++c)
        {
            EXPECT_EQ (menu[c].first, static_cast<float> (c)) << symbol;
            EXPECT_EQ (menu[c].second, row->choices[static_cast<int> (c)].toStdString()) << symbol;
        }
    }
    EXPECT_EQ (checked, numParameters);

    // No patch properties beside the ports: a host would show each parameter twice.
    auto* properties = lilv_world_find_nodes (world, pluginNode, writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (properties), 0u);
    lilv_nodes_free (properties);

    // No maintainer address that resolves to a file of the bundle.
    auto* maintainers = lilv_world_find_nodes (world, pluginNode, maintainer, nullptr);
    LILV_FOREACH (nodes, m, maintainers)
    {
        auto* address = lilv_world_get (world, lilv_nodes_get (maintainers, m), mbox, nullptr);
        if (address != nullptr)
        {
            EXPECT_EQ (std::string (lilv_node_as_uri (address)).rfind ("mailto:", 0), 0u) << lilv_node_as_uri (address);
        }
        lilv_node_free (address);
    }
    lilv_nodes_free (maintainers);

    for (auto* n :
         { bundleUri, pluginNode, controlPort, inputPort, toggled, enumeration, integer, maintainer, mbox, writable })
        lilv_node_free (n);
    lilv_world_free (world);
}

namespace
{
    void setControls (LilvHost& host, const ParameterValues& values)
    {
        for (int i = 0; i < numParameters; ++i)
            host.setControl (parameterTable()[static_cast<size_t> (i)].id, values[i]);
    }

    // `values` played by every host style at `tempo`; see the tests below.
    void expectEveryHostStylePlaysTheExport (const ParameterValues& values, double tempo)
    {
        const auto loop = renderLoop (values.settings(), values.mix(), tempo, sampleRate);
        const auto length = static_cast<int64_t> (loop.getNumSamples());
        const auto loopBeats = loopInfo (values.settings(), tempo).beats;

        LilvHost reference;
        ASSERT_TRUE (reference.loaded()) << "no plug-in " << pluginUri << " in " << VELMORA_LV2_BUNDLE;
        setControls (reference, values);
        const auto firstPass = playSong (reference, songBeatEveryBlock, tempo, { { 0, length, true } })[0];

        // Past 2^27 samples (46 minutes), where single precision holds only every 16th frame, and off
        // a loop start, so that a pass is played there before the one compared.
        const auto farLoopStart = loopStartOnASample (int64_t { 1 } << 27, loopBeats, tempo);
        const auto locateTo = farLoopStart - 4000;

        for (const auto& style : hostStyles)
        {
            LilvHost host;
            ASSERT_TRUE (host.loaded());
            setControls (host, values);

            const auto passes = 2 * length + (farLoopStart - locateTo);
            const auto played = playSong (host, style, tempo,
                                          { { 0, 2 * length, true },
                                            { locateTo, passes, true },
                                            { std::nullopt, 24000, false },
                                            { locateTo, passes, true } });

            const auto expectPass = [&] (size_t stretch, int64_t from, auto&& expected, const char* pass)
            {
                float worst = 0.0f;
                float loudest = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int64_t i = 0; i < length; ++i)
                    {
                        const auto sample = played[stretch][static_cast<size_t> (c)][static_cast<size_t> (from + i)];
                        worst = std::max (worst, std::abs (sample - expected (c, i)));
                        loudest = std::max (loudest, std::abs (sample));
                    }

                EXPECT_GT (loudest, 0.1f) << style.name << " at " << tempo << " BPM, " << pass;
                EXPECT_LE (worst, 1e-4f) << style.name << " at " << tempo << " BPM, " << pass;
            };
            const auto exported = [&] (int c, int64_t i) { return loop.getSample (c, static_cast<int> (i)); };

            expectPass (
                0, 0, [&] (int c, int64_t i) { return firstPass[static_cast<size_t> (c)][static_cast<size_t> (i)]; },
                "the first pass");
            expectPass (0, length, exported, "the second pass");
            expectPass (1, farLoopStart - locateTo + length, exported, "the second pass after a locate");
            expectPass (3, farLoopStart - locateTo + length, exported, "the second pass after a stop and a start");
        }
    }
} // namespace

// Each way of sending the position plays the loop in time: from the song's start, after a locate far
// into the song while it plays, and after a stop and a start from where playing began, a whole pass
// of the main output is the exported loop. The first pass, which no pass before it rings into, is
// the one a host that sends the song beat in every block hears: in the first bar the beat within
// the bar is nearest the song's.
TEST (LilvHost, PlaysTheExportedLoopWhicheverWayTheHostSendsThePosition)
{
    for (const double tempo : { 124.0, 100.0 })
        expectEveryHostStylePlaysTheExport (ParameterValues(), tempo);
}

// A loop grown into 8-bar phrases is played as its export, fill and all, by every host style: the
// song's bar 1 is the phrase's, after a locate too.
TEST (LilvHost, PlaysTheWholePhraseWhicheverWayTheHostSendsThePosition)
{
    ParameterValues phrases;
    phrases.set (param::fill.slot, 2.0f);
    expectEveryHostStylePlaysTheExport (phrases, 124.0);
}

// A host that stops sends speed 0, every block or once: the loop stops, its last notes ring out, and
// nothing new starts while the song stands still.
TEST (LilvHost, StopsWhenTheHostsSpeedIsZero)
{
    for (const auto& style : hostStyles)
    {
        LilvHost host;
        ASSERT_TRUE (host.loaded());

        constexpr int64_t stopAt = 3 * 48000;
        const auto played = playSong (host, style, 124.0, { { 0, stopAt, true }, { std::nullopt, 5 * 48000, false } });

        const auto loudest = [] (const Stereo& stereo, size_t from, size_t to)
        {
            float peak = 0.0f;
            for (const auto& channel : stereo)
                for (auto i = from; i < to; ++i)
                    peak = std::max (peak, std::abs (channel[i]));
            return peak;
        };
        EXPECT_GT (loudest (played[0], 0, stopAt), 0.1f) << style.name;
        EXPECT_LT (loudest (played[1], 4 * 48000, 5 * 48000), 1e-3f) << style.name;
    }
}

namespace
{
    // What the host shows: the values its controls, the parameters' ports, hold.
    ParameterValues shownBy (const LilvHost& host)
    {
        std::array<float, numParameters> shown {};
        for (int i = 0; i < numParameters; ++i)
            shown[static_cast<size_t> (i)] = host.control (parameterTable()[static_cast<size_t> (i)].id);
        return ParameterValues (shown);
    }

    // What the plug-in itself holds, read from the state it would save.
    ParameterValues heldBy (LilvHost& host)
    {
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (host.savedText ((std::string (pluginUri) + ":StateString").c_str()));
        ParameterValues held;
        const auto xml = readStateBlob (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_TRUE (xml != nullptr && held.restore (*xml)) << "the plug-in saved no state of ours";
        return held;
    }

    void expectValues (const ParameterValues& found, const ParameterValues& expected, const std::string& what)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            const auto& row = parameterTable()[static_cast<size_t> (i)];
            EXPECT_NEAR (found[i], expected[i], 1e-4f * (row.range.end - row.range.start)) << row.id << ": " << what;
        }
    }

    // The host shows `expected`, and the plug-in holds it.
    void expectShownAndHeld (LilvHost& host, const ParameterValues& expected, const std::string& when)
    {
        expectValues (shownBy (host), expected, "shown " + when);
        expectValues (heldBy (host), expected, "held " + when);
    }

    // Values away from the defaults in every second parameter.
    ParameterValues movedValues()
    {
        ParameterValues moved;
        for (int i = 0; i < numParameters; i += 2)
        {
            const auto& row = parameterTable()[static_cast<size_t> (i)];
            const auto lowest = row.range.start;
            const auto highest = row.range.end;
            moved.set (i, row.kind == ParameterRow::Kind::number ? lowest + 0.37f * (highest - lowest)
                                                                 : (row.defaultValue == highest ? lowest : highest));
        }
        return moved;
    }

} // namespace

// A host shows what its controls, the parameters' ports, hold. From the start they hold the
// plug-in's values, and after each factory loop a host loads as a preset they hold the loop's,
// with the lights as they were, as the plug-in does.
TEST (LilvHost, ShowsEveryValueWhenCreatedAndAfterEachFactoryLoop)
{
    LilvHost host;
    ASSERT_TRUE (host.loaded());

    host.run (512);
    expectShownAndHeld (host, ParameterValues {}, "when created");

    const auto labels = host.presetLabels();
    ASSERT_EQ (labels.size(), factoryLoops().size());
    const auto& lights = parameterTable()[static_cast<size_t> (param::lights.slot)];
    for (const auto& label : labels)
    {
        const auto loop = factoryLoopIndex (label);
        ASSERT_GE (loop, 0) << label;

        // The lights switched by the user before each loop, the other way each time.
        auto before = shownBy (host);
        before.set (param::lights.slot, before[param::lights.slot] == 0.0f ? 1.0f : 0.0f);
        host.setControl (lights.id, before[param::lights.slot]);
        host.run (512);

        host.loadPreset (label);
        host.run (512);
        expectShownAndHeld (host, factoryLoops()[static_cast<size_t> (loop)].applyTo (before), "after " + label);
    }
}

// A song reopened in a fresh instance shows and plays every value it was saved with: those the user
// set through the host's controls, and those left at their defaults.
TEST (LilvHost, ShowsEveryValueOfAReopenedSong)
{
    LilvHost original;
    ASSERT_TRUE (original.loaded());
    const auto saved = movedValues();
    original.run (512);
    setControls (original, saved);
    original.run (512);
    expectShownAndHeld (original, saved, "once set");
    const auto song = original.saveState();

    LilvHost reopened;
    ASSERT_TRUE (reopened.loaded());
    reopened.run (512);
    reopened.restoreState (song);
    reopened.run (512);
    expectShownAndHeld (reopened, saved, "after the song is reopened");
}

// The host owns its controls: the plug-in takes a control's value when the host changes it, and
// only then. A value the plug-in got otherwise, from a state holding no control values (a song
// saved when the parameters were no ports, or a host that keeps only the plug-in's own state),
// stays though the controls still hold the old values, until the host moves that control.
TEST (LilvHost, TakesAControlOnlyWhenTheHostChangesIt)
{
    LilvHost donor;
    ASSERT_TRUE (donor.loaded());
    const auto saved = movedValues();
    donor.run (512);
    setControls (donor, saved);
    donor.run (512);
    const auto stateOnly = donor.saveState (false);

    LilvHost host;
    ASSERT_TRUE (host.loaded());
    host.run (512);
    host.restoreState (stateOnly);
    for (int block = 0; block < 4; ++block)
        host.run (512);
    expectValues (heldBy (host), saved, "held after a state without control values");
    expectValues (shownBy (host), ParameterValues {}, "shown after a state without control values");

    // The tempo moved on the host's control: taken, and nothing else changes.
    auto expected = saved;
    expected.set (param::bpm.slot, 97.0f);
    host.setControl (param::bpm.id, 97.0f);
    host.run (512);
    host.run (512);
    expectValues (heldBy (host), expected, "held after the tempo is moved");
}

// The plug-in's window tells the host of the values the plug-in holds, as a host's own controls
// would: all of them when it opens (after a song whose state held no control values, the host
// showed its defaults), and each one the plug-in changes itself while it is open, here a song's
// state loaded on the host's thread, as Ardour loads a preset.
TEST (LilvHost, TheWindowTellsTheHostEveryValueThePluginSetsItself)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display for the plug-in's window";
    nameWhatADesktopNames();

    const auto stateOf = [] (const ParameterValues& values)
    {
        LilvHost donor;
        donor.run (512);
        setControls (donor, values);
        donor.run (512);
        return donor.saveState (false);
    };
    const auto opened = movedValues();
    const auto loop = factoryLoops()[3].applyTo (opened);

    LilvHost host;
    ASSERT_TRUE (host.loaded());
    host.run (512);
    host.restoreState (stateOf (opened));
    host.run (512);
    expectValues (shownBy (host), ParameterValues {}, "shown before the window opens");

    LilvWindow window (host);
    ASSERT_TRUE (window.opened());
    window.idle();
    expectValues (shownBy (host), opened, "shown once the window is open");
    host.run (512);
    host.run (512);
    expectShownAndHeld (host, opened, "once the host has run with what the window wrote");

    const auto writesBefore = window.writes().size();
    host.restoreState (stateOf (loop));
    EXPECT_GT (window.writes().size(), writesBefore);
    expectValues (shownBy (host), loop, "shown after the plug-in changed its values");
    host.run (512);
    host.run (512);
    expectShownAndHeld (host, loop, "after the plug-in changed its values");
    EXPECT_EQ (window.touchesBegun(), window.touchesEnded());
}

// Edits in the plug-in's window reach the host's controls: RANDOM (which draws new sounds, rhythms
// and chords) and the step back to the loop it replaced, each clicked as a user clicks them.
TEST (LilvHost, TheWindowsRandomAndStepBackReachTheHostsControls)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display for the plug-in's window";
    nameWhatADesktopNames();

    LilvHost host;
    ASSERT_TRUE (host.loaded());
    host.run (512);
    LilvWindow window (host);
    ASSERT_TRUE (window.opened());
    window.idle();
    const auto before = heldBy (host);

    // Where the window's header has them.
    struct Button
    {
        const char* name;
        int x, y;
    };
    for (const auto& button : { Button { "RANDOM", 820, 28 }, Button { "back", 516, 28 } })
    {
        const auto writesBefore = window.writes().size();
        window.click (button.x, button.y);
        EXPECT_GT (window.writes().size(), writesBefore) << button.name << " wrote nothing to the host";
        host.run (512);
        host.run (512);
        const auto held = heldBy (host);
        expectValues (shownBy (host), held, std::string ("shown after ") + button.name);
        EXPECT_EQ (window.touchesBegun(), window.touchesEnded()) << button.name;
        EXPECT_GT (window.touchesBegun(), 0) << button.name;
    }
    expectValues (heldBy (host), before, "held after RANDOM and the step back");
}

} // namespace velmora::testing

namespace velmora::testing
{
namespace
{
    // Plays `blocks` blocks of 512 with the host stopped, MIDI play switched as `midiPlay` says from the
    // start, the kick's note pressed at `pressAt` and released at `releaseAt` (in frames from the
    // first block's), and returns the left channel.
    std::vector<float> playKickFromItsNote (bool midiPlay, int64_t pressAt, int64_t releaseAt, int blocks)
    {
        LilvHost host;
        EXPECT_TRUE (host.loaded());
        const auto midiEvent = host.map (LV2_MIDI__MidiEvent);
        host.setControl (param::midiPlay.id, midiPlay ? 1.0f : 0.0f);

        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            const int64_t first = b * 512;
            host.run (512,
                      [&] (LV2_Atom_Forge& forge)
                      {
                          for (const auto& [at, status] : { std::pair { pressAt, 0x90 }, { releaseAt, 0x80 } })
                              if (at >= first && at < first + 512)
                              {
                                  const uint8_t bytes[] = { static_cast<uint8_t> (status), 36, 100 };
                                  lv2_atom_forge_frame_time (&forge, at - first);
                                  lv2_atom_forge_atom (&forge, sizeof (bytes), midiEvent);
                                  lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
                              }
                      });
            left.insert (left.end(), host.output (0), host.output (0) + 512);
        }
        return left;
    }
} // namespace

// With the host stopped, a note sent the way every LV2 host sends MIDI starts the loop on its own
// sample: what plays from a press in the middle of a block is, sample for sample, what plays from a
// press on a block's first sample, and it stops at the release. With MIDI play off the note is ignored.
TEST (LilvHost, AHeldNoteStartsTheLoopOnItsSample)
{
    constexpr int64_t pressAt = 3 * 512 + 201;
    constexpr int64_t heldFor = 48000; // two beats
    const auto fromABlocksStart = playKickFromItsNote (true, 512, 512 + heldFor, 200);
    const auto midBlock = playKickFromItsNote (true, pressAt, pressAt + heldFor, 200);

    for (int64_t i = 0; i < pressAt; ++i)
        ASSERT_EQ (midBlock[static_cast<size_t> (i)], 0.0f) << "before the press, at " << i;
    float loudest = 0.0f;
    for (int64_t i = 0; i < heldFor; ++i)
    {
        ASSERT_NEAR (midBlock[static_cast<size_t> (pressAt + i)], fromABlocksStart[static_cast<size_t> (512 + i)],
                     1e-6f)
            << i << " samples after the press";
        loudest = std::max (loudest, std::abs (midBlock[static_cast<size_t> (pressAt + i)]));
    }
    EXPECT_GT (loudest, 0.1f);

    // After the release the last kick rings out and no other starts: the level only falls.
    float previous = 1.0f;
    for (auto from = static_cast<size_t> (pressAt + heldFor); from + 2400 <= midBlock.size(); from += 2400)
    {
        const auto chunk = std::max_element (midBlock.begin() + (long) from, midBlock.begin() + (long) from + 2400,
                                             [] (float x, float y) { return std::abs (x) < std::abs (y); });
        ASSERT_LE (std::abs (*chunk), previous) << "a hit after the release, at " << from;
        previous = std::abs (*chunk);
    }

    const auto ignored = playKickFromItsNote (false, pressAt, pressAt + heldFor, 200);
    EXPECT_TRUE (std::all_of (ignored.begin(), ignored.end(), [] (float x) { return x == 0.0f; }));
}

} // namespace velmora::testing
