// Plays the built LV2 bundle from a host of our own on lilv (LilvHost.h), sends the song position the
// ways real hosts send it and reads the values the plug-in tells its host to show. JUCE's own LV2
// host sends and reads what JUCE's wrapper expects, so it cannot show whether a host that does not
// is served.

#include "LilvHost.h"
#include "Names.h"
#include "export/WavExport.h"
#include "params/FactoryLoops.h"
#include "params/ParameterTable.h"
#include "params/ParameterValues.h"

#include <gtest/gtest.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

    // Qtractor 0.9: time:beat is the beat within the bar, a whole number counted from 1; the bar
    // counts from 0, barBeat is the beat within the bar from Qtractor's 960 ticks a beat, and the
    // frame goes through single precision on its way.
    Fields qtractorFields (const SongMoment& now)
    {
        const auto ticks = std::llround (now.beat() * 960.0);
        const auto beats = ticks / 960;
        const auto bar = beats / beatsPerBar;
        const auto beatInBar = beats % beatsPerBar;
        return withMeter (now, { { LV2_TIME__frame, Field::Type::atomLong,
                                   static_cast<double> (static_cast<int64_t> (static_cast<float> (now.frame))) },
                                 { LV2_TIME__speed, Field::Type::atomFloat, now.speed },
                                 { LV2_TIME__bar, Field::Type::atomLong, static_cast<double> (bar) },
                                 { LV2_TIME__beat, Field::Type::atomInt, static_cast<double> (beatInBar + 1) },
                                 { LV2_TIME__barBeat, Field::Type::atomFloat,
                                   static_cast<double> (beatInBar) + static_cast<double> (ticks % 960) / 960.0 } });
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
    lilv_world_load_resource (world, plugin); // the plug-in's own file, beside the manifest

    const auto number = [&] (const LilvNode* subject, const LilvNode* predicate)
    {
        auto* found = lilv_world_get (world, subject, predicate, nullptr);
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
        const auto row = std::find_if (parameterTable().begin(), parameterTable().end(),
                                       [&] (const ParameterRow& r)
                                       { return name != nullptr && r.name == lilv_node_as_string (name); });
        ASSERT_NE (row, parameterTable().end()) << lilv_node_as_uri (property);
        lilv_node_free (name);
        ++checked;

        auto* type = lilv_world_get (world, property, range, nullptr);
        const std::string typeUri = type != nullptr ? lilv_node_as_uri (type) : "";
        lilv_node_free (type);
        EXPECT_EQ (typeUri, row->kind == ParameterRow::Kind::onOff ? LV2_ATOM__Bool : LV2_ATOM__Float) << row->id;

        if (row->kind != ParameterRow::Kind::choice)
            continue;

        // Each entry of the menu carries the value that selects it within the declared range.
        EXPECT_EQ (number (property, minimum), 0.0f) << row->id;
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
        std::sort (menu.begin(), menu.end());

        ASSERT_EQ (menu.size(), static_cast<size_t> (row->choices.size())) << row->id;
        for (size_t c = 0; c < menu.size(); ++c)
        {
            EXPECT_EQ (menu[c].first, static_cast<float> (c)) << row->id;
            EXPECT_EQ (menu[c].second, row->choices[static_cast<int> (c)].toStdString()) << row->id;
        }
    }
    EXPECT_EQ (checked, numParameters);
    lilv_nodes_free (properties);

    // No maintainer address that resolves to a file of the bundle.
    auto* maintainers = lilv_world_find_nodes (world, plugin, maintainer, nullptr);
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

    for (auto* n : { bundleUri, plugin, writable, label, range, value, minimum, maximum, scalePoint, maintainer, mbox })
        lilv_node_free (n);
    lilv_world_free (world);
}

// Each way of sending the position plays the loop in time: from the song's start, after a locate far
// into the song while it plays, and after a stop and a start from where playing began, a whole pass
// of the main output is the exported loop. The first pass, which no pass before it rings into, is
// the one a host that sends the song beat in every block hears: in the first bar the beat within
// the bar is nearest the song's.
TEST (LilvHost, PlaysTheExportedLoopWhicheverWayTheHostSendsThePosition)
{
    const ParameterValues defaults;
    for (const double tempo : { 124.0, 100.0 })
    {
        const auto loop = renderLoop (defaults.settings(), defaults.mix(), tempo, sampleRate);
        const auto length = static_cast<int64_t> (loop.getNumSamples());
        const auto loopBeats = loopInfo (defaults.settings(), tempo).beats;

        LilvHost reference;
        ASSERT_TRUE (reference.loaded()) << "no plug-in " << pluginUri << " in " << VELMORA_LV2_BUNDLE;
        const auto firstPass = playSong (reference, songBeatEveryBlock, tempo, { { 0, length, true } })[0];

        // Past 2^27 samples (46 minutes), where single precision holds only every 16th frame, and off
        // a loop start, so that a pass is played there before the one compared.
        const auto farLoopStart = loopStartOnASample (int64_t { 1 } << 27, loopBeats, tempo);
        const auto locateTo = farLoopStart - 4000;

        for (const auto& style : hostStyles)
        {
            LilvHost host;
            ASSERT_TRUE (host.loaded());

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
    std::string propertyOf (const ParameterRow& row) { return std::string (pluginUri) + ":" + row.id; }

    // The host finds every value it must show on the plug-in's notify output: `values`, each with the
    // type its range declares.
    void expectNotified (const LilvHost& host, const ParameterValues& values, const std::string& when)
    {
        const auto& notified = host.notified();
        EXPECT_EQ (notified.size(), static_cast<size_t> (numParameters)) << when;
        for (int i = 0; i < numParameters; ++i)
        {
            const auto& row = parameterTable()[static_cast<size_t> (i)];
            const auto found = notified.find (propertyOf (row));
            ASSERT_NE (found, notified.end()) << row.id << ' ' << when;
            EXPECT_EQ (found->second.isBool, row.kind == ParameterRow::Kind::onOff) << row.id << ' ' << when;
            EXPECT_NEAR (found->second.value, values[i], 1e-4f * (row.range.end - row.range.start))
                << row.id << ' ' << when;
        }
    }

    void forgePatch (LilvHost& host, LV2_Atom_Forge& forge, const char* type, const ParameterRow* row,
                     std::optional<float> value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame patch;
        lv2_atom_forge_object (&forge, &patch, 0, host.map (type));
        if (row != nullptr)
        {
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, host.map (propertyOf (*row).c_str()));
        }
        if (value)
        {
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
            if (row->kind == ParameterRow::Kind::onOff)
                lv2_atom_forge_bool (&forge, *value >= 0.5f);
            else
                lv2_atom_forge_float (&forge, *value);
        }
        lv2_atom_forge_pop (&forge, &patch);
    }
} // namespace

// From its first block, and after each factory loop a host loads as a preset, the plug-in tells the
// host every value to show; in between it tells nothing that did not change.
TEST (LilvHost, NotifiesEveryValueWhenCreatedAndAfterEachFactoryLoop)
{
    LilvHost host;
    ASSERT_TRUE (host.loaded());

    host.run (512);
    expectNotified (host, ParameterValues {}, "when created");
    host.run (512);
    EXPECT_TRUE (host.notified().empty());

    const auto labels = host.presetLabels();
    ASSERT_EQ (labels.size(), factoryLoops().size());
    for (const auto& label : labels)
    {
        const auto loop = factoryLoopIndex (label);
        ASSERT_GE (loop, 0) << label;
        host.loadPreset (label);
        host.run (512);
        expectNotified (host, factoryLoops()[static_cast<size_t> (loop)].applyTo (ParameterValues {}),
                        "after " + label);
    }
}

// A song reopened in a fresh instance shows every value it was saved with: those the user set, and
// those left at their defaults, which the fresh instance already had.
TEST (LilvHost, NotifiesEveryValueOfAReopenedSong)
{
    LilvHost original;
    ASSERT_TRUE (original.loaded());

    ParameterValues saved;
    for (int i = 0; i < numParameters; i += 2)
    {
        const auto& row = parameterTable()[static_cast<size_t> (i)];
        const auto lowest = row.range.start;
        const auto highest = row.range.end;
        saved.set (i, row.kind == ParameterRow::Kind::number ? lowest + 0.37f * (highest - lowest)
                                                             : (row.defaultValue == highest ? lowest : highest));
    }
    original.run (512,
                  [&] (LV2_Atom_Forge& forge)
                  {
                      for (int i = 0; i < numParameters; i += 2)
                          forgePatch (original, forge, LV2_PATCH__Set, &parameterTable()[static_cast<size_t> (i)],
                                      saved[i]);
                  });
    const auto song = original.saveState();

    LilvHost reopened;
    ASSERT_TRUE (reopened.loaded());
    reopened.run (512);
    reopened.restoreState (song);
    reopened.run (512);
    expectNotified (reopened, saved, "after the song is reopened");
}

// A host that asks with a patch:Get is told the value of the property it names, or of all of them.
TEST (LilvHost, AnswersAPatchGetWithTheValuesAsked)
{
    LilvHost host;
    ASSERT_TRUE (host.loaded());
    host.run (512);

    const auto& tempo = parameterTable()[static_cast<size_t> (param::bpm.slot)];
    host.run (512, [&] (LV2_Atom_Forge& forge) { forgePatch (host, forge, LV2_PATCH__Get, &tempo, std::nullopt); });
    ASSERT_EQ (host.notified().size(), 1u);
    EXPECT_EQ (host.notified().begin()->first, propertyOf (tempo));
    EXPECT_EQ (host.notified().begin()->second.value, tempo.defaultValue);

    host.run (512, [&] (LV2_Atom_Forge& forge) { forgePatch (host, forge, LV2_PATCH__Get, nullptr, std::nullopt); });
    expectNotified (host, ParameterValues {}, "asked for all");
}

} // namespace velmora::testing

namespace velmora::testing
{
namespace
{
    // Plays `blocks` blocks of 512 with the host stopped, MIDI play switched as `midiPlay` says in the
    // first, the kick's note pressed at `pressAt` and released at `releaseAt` (in frames from the
    // first block's), and returns the left channel.
    std::vector<float> playKickFromItsNote (bool midiPlay, int64_t pressAt, int64_t releaseAt, int blocks)
    {
        LilvHost host;
        EXPECT_TRUE (host.loaded());
        const auto& row = parameterTable()[static_cast<size_t> (param::midiPlay.slot)];
        const auto midiEvent = host.map (LV2_MIDI__MidiEvent);

        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            const int64_t first = b * 512;
            host.run (512,
                      [&] (LV2_Atom_Forge& forge)
                      {
                          if (b == 0)
                              forgePatch (host, forge, LV2_PATCH__Set, &row, midiPlay ? 1.0f : 0.0f);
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
