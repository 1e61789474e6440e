// Loads the freshly built VST3 bundle the way a DAW does, through JUCE's own VST3 hosting, and checks
// what a host sees: the description, the parameters, the window, the factory's class identifiers,
// audio, saved state, bus layouts, typed values and values that are not numbers.

#include "HostTransport.h"
#include "HostedPlugin.h"
#include "Names.h"
#include "ParameterTable.h"
#include "Vst3Module.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing
{
namespace
{
    const juce::File pluginBinary = builtVst3Binary();

    juce::File bundle() { return builtVst3Bundle(); }

    using Transport = HostTransport;

    struct Rendered
    {
        float peak = 0.0f;
        bool clean = true; // finite and within [-1, 1]
    };

    // Renders `blocks` blocks; while the transport plays it advances as a host's would.
    Rendered render (juce::AudioPluginInstance& plugin, Transport& transport, int blocks, int numChannels = 2)
    {
        constexpr int blockSize = 512;
        Rendered result;
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (c, i);
                    result.clean = result.clean && std::isfinite (x) && std::abs (x) <= 1.0f;
                    result.peak = std::max (result.peak, std::abs (x));
                }

            if (transport.isPlaying)
                transport.ppq += blockSize * transport.tempo / 60.0 / plugin.getSampleRate();
        }
        return result;
    }
} // namespace

class Host : public ::testing::Test
{
protected:
    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtVst3Id());
        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << bundle().getFullPathName() << ", found " << found.size();
            return {};
        }
        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription (describe(), 48000.0, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    // The text of each of the parameters as the plug-in holds them, read from a fresh instance
    // that restored the plug-in's saved state: what the host's own parameter cache says plays no part.
    std::vector<juce::String> heldTexts (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);

        std::vector<juce::String> texts;
        const auto copy = load();
        if (copy == nullptr)
            return texts;

        copy->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        for (int i = 0; i < parameterCount; ++i)
            texts.push_back (copy->getParameters()[i]->getCurrentValueAsText());
        return texts;
    }

    juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat format;
};

TEST_F (Host, FindsTheBundleWithItsDescription)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    EXPECT_EQ (bundle().getFileName(), "QLM Velmora.vst3");

    const auto description = describe();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "QLM Velmora");
    EXPECT_EQ (description.manufacturerName, "Quillmere");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.category, "Instrument|Drum");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Host, ListsOurParametersTheBypassAndTheProgramChange)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The VST3 wrapper adds a program change of its own, which chooses among the factory loops.
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), numParameters + 2);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (parameters[i]->getName (100), expected.name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected.text);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    EXPECT_EQ (plugin->getBypassParameter(), parameters[numParameters]);
}

TEST_F (Host, OpensItsWindow)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    // What the host shows is its own frame around the plug-in's view, sized to the view.
    const std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1120);
    EXPECT_EQ (window->getHeight(), 744);
}

// The plug-in's view as a VST3 host resizes it, through the module's own interfaces: it says it can
// be resized, and each size a host asks for comes back within 75 % to 200 % of 1120 x 744, in
// proportion.
TEST (Vst3View, TakesTheSizesAHostAsksForWithinItsLimitsInProportion)
{
    velmora::testing::Vst3Module module;
    ASSERT_NE (module.controller, nullptr);
    const auto view = Steinberg::owned (module.controller->createView (Steinberg::Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->canResize(), Steinberg::kResultTrue);

    Steinberg::ViewRect opened;
    ASSERT_EQ (view->getSize (&opened), Steinberg::kResultTrue);
    EXPECT_EQ (opened.getWidth(), 1120);
    EXPECT_EQ (opened.getHeight(), 744);

    const struct
    {
        int askedWidth, askedHeight, width, height;
    } cases[] = { { 1680, 1116, 1680, 1116 }, { 400, 300, 840, 558 }, { 4000, 3000, 2240, 1488 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askedWidth) + " x " + juce::String (c.askedHeight));
        Steinberg::ViewRect asked (0, 0, c.askedWidth, c.askedHeight);
        EXPECT_EQ (view->checkSizeConstraint (&asked), Steinberg::kResultTrue);
        EXPECT_NEAR (asked.getWidth(), c.width, 2);
        EXPECT_NEAR (asked.getHeight(), c.height, 2);
    }
}

TEST_F (Host, FactoryClassIdentifiersEndInTheFourCharacterCodes)
{
    ASSERT_TRUE (pluginBinary.existsAsFile()) << pluginBinary.getFullPathName();

    juce::DynamicLibrary library;
    ASSERT_TRUE (library.open (pluginBinary.getFullPathName()));

    // A module's entry and exit functions have other names and arguments on each system.
#if JUCE_WINDOWS
    using Entry = bool (*)();
    const auto enter = [] (Entry entry, juce::DynamicLibrary&) { return entry(); };
    const char *entryName = "InitDll", *exitName = "ExitDll";
#else
    using Entry = bool (*) (void*);
    const auto enter = [] (Entry entry, juce::DynamicLibrary& module) { return entry (module.getNativeHandle()); };
    const char *entryName = "ModuleEntry", *exitName = "ModuleExit";
#endif
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<Entry> (library.getFunction (entryName));
    auto moduleExit = reinterpret_cast<Exit> (library.getFunction (exitName));
    auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (enter (moduleEntry, library));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo vendor;
    ASSERT_EQ (factory->getFactoryInfo (&vendor), Steinberg::kResultOk);
    EXPECT_STREQ (vendor.vendor, "Quillmere");
    EXPECT_STREQ (vendor.email, "");

    // Each identifier as hosts write it in their songs, the same on every system (on Windows the
    // bytes of its first half are kept in COM's order); "516C6D72516C566D" is "QlmrQlVm".
    std::map<std::string, std::string> identifiers;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        char text[33] = {};
        Steinberg::FUID::fromTUID (info.cid).toString (text);
        identifiers[info.category] = text;
    }

    EXPECT_EQ (identifiers.size(), 2u);
    EXPECT_EQ (identifiers["Audio Module Class"], "ABCDEF019182FAEB516C6D72516C566D");
    EXPECT_EQ (identifiers["Component Controller Class"], "ABCDEF011234ABCD516C6D72516C566D");

    factory->release();
    EXPECT_TRUE (moduleExit());
}

TEST_F (Host, PlaysInSyncAndIsSilentWhileTheHostIsStopped)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    Transport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);

    // Stopped, and nobody has pressed the preview button.
    transport.ppq = 7.5;
    const auto stopped = render (*plugin, transport, 100);
    EXPECT_TRUE (stopped.clean);
    EXPECT_EQ (stopped.peak, 0.0f);

    transport.isPlaying = true;
    const auto playing = render (*plugin, transport, 100);
    EXPECT_TRUE (playing.clean);
    EXPECT_GT (playing.peak, 0.05f);

    plugin->releaseResources();
}

TEST_F (Host, StateSavedFromOneInstanceRestoresIntoAFreshOne)
{
    const auto original = load();
    ASSERT_NE (original, nullptr);

    // Every parameter moved away from its default to a value it can hold exactly, as a host would
    // after the user typed it in.
    const auto& parameters = original->getParameters();
    for (int i = 0; i < parameterCount; ++i)
    {
        auto* parameter = parameters[i];
        const auto target = std::fmod (parameter->getValue() + 0.37f + 0.01f * static_cast<float> (i), 1.0f);
        parameter->setValueNotifyingHost (parameter->getValueForText (parameter->getText (target, 100)));
    }

    juce::MemoryBlock state;
    original->getStateInformation (state);

    const auto copy = load();
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    int changedFromDefault = 0;
    for (int i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE (expectedParameters[i].id);
        const auto* restored = copy->getParameters()[i];
        EXPECT_NEAR (restored->getValue(), parameters[i]->getValue(), 1e-6f);
        EXPECT_EQ (restored->getCurrentValueAsText(), parameters[i]->getCurrentValueAsText());
        changedFromDefault += restored->getCurrentValueAsText() != expectedParameters[i].text ? 1 : 0;
    }
    EXPECT_EQ (changedFromDefault, parameterCount);
}

TEST_F (Host, ValuesThatAreNotNumbersLeaveEveryParameterAsItWasAndTheSoundClean)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    Transport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);

    // Every parameter away from its default (but MIDI play, which would wait for notes); every part
    // but the hats plays.
    const auto& parameters = plugin->getParameters();
    for (int i = 0; i < parameterCount; ++i)
    {
        if (juce::String (expectedParameters[i].id) == param::midiPlay.id)
            continue;
        auto* parameter = parameters[i];
        const auto isSwitch = juce::String (expectedParameters[i].name).endsWith (" on");
        const auto moved = std::fmod (parameter->getValue() + 0.37f + 0.01f * static_cast<float> (i), 1.0f);
        parameter->setValueNotifyingHost (isSwitch ? (i == 8 ? 0.0f : 1.0f) : moved);
    }
    transport.isPlaying = true;
    EXPECT_TRUE (render (*plugin, transport, 4).clean);

    const auto good = heldTexts (*plugin);
    ASSERT_EQ (good.size(), static_cast<size_t> (parameterCount));

    struct Case
    {
        const char* name;
        float value;
        bool playing; // while the host plays, values reach the plug-in only with the audio
    };

    // JUCE's edit controller limits what it is given to [0, 1] before the plug-in sees it, so an
    // infinity sent while the host is stopped arrives as 0 or 1 like any other value; only the
    // parameter changes that come with the audio carry it as it is.
    const Case cases[] = {
        { "NaN, host stopped", std::numeric_limits<float>::quiet_NaN(), false },
        { "NaN, host playing", std::numeric_limits<float>::quiet_NaN(), true },
        { "+inf, host playing", std::numeric_limits<float>::infinity(), true },
        { "-inf, host playing", -std::numeric_limits<float>::infinity(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // One block tells the plug-in whether the host plays. Then, as automation of every lane would,
        // the host's parameter objects hand the value to the plug-in's edit controller at once (which
        // passes it on only while the host is stopped), and to its processor with the next block.
        transport.isPlaying = c.playing;
        render (*plugin, transport, 1);
        for (int i = 0; i < parameterCount; ++i)
            if (juce::String (expectedParameters[i].id) != param::midiPlay.id)
                parameters[i]->setValue (c.value);

        transport.isPlaying = true;
        const auto rendered = render (*plugin, transport, 40);
        EXPECT_TRUE (rendered.clean);
        EXPECT_GT (rendered.peak, 0.001f);

        const auto held = heldTexts (*plugin);
        ASSERT_EQ (held.size(), static_cast<size_t> (parameterCount));
        for (int i = 0; i < parameterCount; ++i)
            EXPECT_EQ (held[(size_t) i], good[(size_t) i]) << expectedParameters[i].id;

        // The plug-in tells the host the values it kept, in place of the ones the host last sent,
        // from a message that its message thread delivers (on Linux, while none of its windows is
        // open, a thread of the plug-in's own): the test waits until the host has them.
        const auto hostHasTheKeptValues = [&]
        {
            for (int i = 0; i < parameterCount; ++i)
            {
                const auto value = parameters[i]->getValue();
                if (! std::isfinite (value) || parameters[i]->getText (value, 100) != good[(size_t) i])
                    return false;
            }
            return true;
        };
        EXPECT_TRUE (dispatchUntil (hostHasTheKeptValues)) << "the host was never told the values kept";
        for (int i = 0; i < parameterCount; ++i)
        {
            const auto value = parameters[i]->getValue();
            EXPECT_TRUE (std::isfinite (value)) << expectedParameters[i].id;
            EXPECT_EQ (parameters[i]->getText (value, 100), good[(size_t) i]) << expectedParameters[i].id;
        }
    }

    plugin->releaseResources();
}

TEST_F (Host, TextTypedIntoTheHostIsReadOrRefused)
{
    struct Case
    {
        int index; // in the host's list
        const char* typed;
        const char* shown; // afterwards
    };

    // From the default values.
    const Case cases[] = {
        { 20, "40 %", "40 %" },     { 20, "40%", "40 %" },    { 20, "nan", "25 %" },    { 20, "abc", "25 %" },
        { 20, "", "25 %" },         { 19, "1e999", "15 %" },  { 19, "inf", "15 %" },    { 19, "30 % more", "15 %" },
        { 21, "98 bpm", "98 BPM" }, { 21, "500", "160 BPM" }, { 3, "-6dB", "-6.0 dB" }, { 3, "-6 dB x", "0.0 dB" },
        { 23, "-99", "-24.0 dB" },  { 17, "c#", "C#" },       { 17, "H", "A" },         { 13, "warm pad", "Warm Pad" },
        { 0, "off", "Off" },        { 0, "maybe", "On" },     { 22, "CALM", "Calm" },   { 18, "2", "2" },
        { 18, "3", "4" },
    };

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (expectedParameters[c.index].id) + " <- \"" + c.typed + "\"");
        auto* parameter = parameters[c.index];
        parameter->setValueNotifyingHost (parameter->getValueForText (expectedParameters[c.index].text));

        parameter->setValueNotifyingHost (parameter->getValueForText (c.typed));
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.shown));
    }
}

TEST_F (Host, AcceptsMonoOutputAndRefusesSurround)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    auto surround = plugin->getBusesLayout();
    auto mono = surround;
    surround.getChannelSet (false, 0) = juce::AudioChannelSet::create5point1();
    mono.getChannelSet (false, 0) = juce::AudioChannelSet::mono();

    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);

    Transport transport;
    transport.isPlaying = true;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);
    const auto rendered = render (*plugin, transport, 100, 1);
    EXPECT_TRUE (rendered.clean);
    EXPECT_GT (rendered.peak, 0.05f);
    plugin->releaseResources();
}

} // namespace velmora::testing
