// The VST3 bundle's MIDI output, as a host receives it: the loop's notes as its MIDI file has them,
// sent where the song plays them.

#include "BlockCases.h"
#include "HostedPlugin.h"
#include "Names.h"
#include "SongScript.h"
#include "SoundingKeys.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <functional>
#include <set>
#include <vector>

namespace velmora::testing
{

// Plays each script through the hosted plug-in and compares the notes received with those the MIDI
// export gives for the same script and default settings. The three block sizes must lead to the
// same kind of match, so a note's place cannot depend on where blocks begin.
TEST (MidiOutHost, SendsTheExportsNotesWhereTheSongPlaysThem)
{
    // Declared first so that it is destroyed last: the plug-in format and the hosted instances
    // need JUCE's message system while they live.
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;

    // 8 s at 128 BPM from beat 7.5, across the 4-bar loop's wrap at beat 16.
    SongScript looped;
    looped.loopStart = 10.0;
    looped.loopEnd = 22.0;
    // The numbers in a script are tempo, starting beat and block size. At 128 BPM, 8 s are about
    // 17.1 beats, so a run from beat 7.5 ends near beat 24.6.
    const struct
    {
        const char* name;
        SongScript script;
    } cases[] = {
        { "blocks of 64", { 128.0, 7.5, 64 } },
        { "blocks of 512", { 128.0, 7.5, 512 } },
        { "blocks of 1500", { 128.0, 7.5, 1500 } },
        { "a host loop from beat 22 back to 10", looped },
    };

    const ParameterValues defaults;
    for (const auto& c : cases)
    {
        // Loaded anew for each script, so no held note or song position carries over from the one
        // before.
        const auto plugin = loadPlugin (vst3, builtVst3Id());
        ASSERT_NE (plugin, nullptr);
        expectSameNotes (playScript (*plugin, c.script), notesOfTheExport (c.script, defaults.settings()), c.name);
    }
}

// However a host cuts its cycles into blocks, what the plug-in hands it in a block lies inside that
// block, in time order, and the notes are the export's, each ended once.
TEST (MidiOutHost, EveryBlocksMidiLiesInsideItInTimeOrderWhateverTheBlockLengths)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;
    for (const auto& c : blockCases())
        expectMidiFitsEveryBlock (c, [&] { return loadPlugin (vst3, builtVst3Id()); });
}

namespace
{
    using namespace Steinberg;

    // The event list a host hands a VST3 for its MIDI output, keeping the notes in the order the
    // plug-in adds them. VST3's interfaces are released through release(), never deleted, so they
    // have no virtual destructor.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
    struct NoteList : Vst::IEventList
    {
        std::vector<SentNote> notes;

        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getEventCount() override { return 0; }
        tresult PLUGIN_API getEvent (int32, Vst::Event&) override { return kResultFalse; }
        tresult PLUGIN_API addEvent (Vst::Event& e) override
        {
            if (e.type == Vst::Event::kNoteOnEvent)
                notes.push_back ({ e.sampleOffset, true, e.noteOn.channel + 1, e.noteOn.pitch,
                                   juce::roundToInt (e.noteOn.velocity * 127.0f) });
            else if (e.type == Vst::Event::kNoteOffEvent)
                notes.push_back ({ e.sampleOffset, false, e.noteOff.channel + 1, e.noteOff.pitch, 0 });
            return kResultOk;
        }
    };
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // Plays the script, then one block with the host stopped, straight through the module's own
    // interfaces, as a host's code does without JUCE's, and returns every note in the order handed over.
    std::vector<SentNote> playScriptThroughTheModule (Vst3Module& module, const SongScript& script, int loop,
                                                      const char* what)
    {
        const auto programChange = module.programChange();
        const auto processor = Vst3Module::query<Vst::IAudioProcessor> (module.component, Vst::IAudioProcessor_iid);
        if (! programChange || processor == nullptr)
        {
            ADD_FAILURE() << what << ": no program change or no audio processor";
            return {};
        }
        module.controller->setParamNormalized (programChange->id, loop / (Vst::ParamValue) programChange->stepCount);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, script.longestBlock(), SongScript::sampleRate };
        processor->setupProcessing (setup);
        module.component->activateBus (Vst::kEvent, Vst::kOutput, 0, true);
        module.component->setActive (true);
        processor->setProcessing (true);

        std::vector<float> left (static_cast<size_t> (script.longestBlock())), right (left.size());
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers mainOutput {};
        mainOutput.numChannels = 2;
        mainOutput.channelBuffers32 = channels;

        SentNotes sent;
        const auto play = [&] (int64_t playedSample, int length, const Vst::ProcessContext& context)
        {
            NoteList list;
            auto timing = context;
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = length;
            data.numOutputs = 1;
            data.outputs = &mainOutput;
            data.outputEvents = &list;
            data.processContext = &timing;
            processor->process (data);
            sent.take (list.notes, length, playedSample, what);
        };

        Vst::ProcessContext context {};
        context.sampleRate = SongScript::sampleRate;
        context.tempo = script.tempo;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kProjectTimeMusicValid;
        for (const auto& block : script.blocks())
        {
            context.projectTimeSamples = block.songSample;
            context.projectTimeMusic = static_cast<double> (block.songSample) / script.samplesPerBeat();
            play (block.playedSample, block.length, context);
        }
        context.state &= ~Vst::ProcessContext::kPlaying;
        play (script.totalSamples, script.longestBlock(), context);

        processor->setProcessing (false);
        module.component->setActive (false);
        return sent.notes;
    }
} // namespace

// What a VST3 host's own code is handed, event by event, with nothing between to sort it: each block's
// notes inside the block and in time order, the export's notes, each ended once.
TEST (MidiOutHost, TheModuleHandsOverEachBlocksNotesInTimeOrder)
{
    for (const auto& c : blockCases())
    {
        Vst3Module module;
        ASSERT_NE (module.component, nullptr);
        const auto sent = playScriptThroughTheModule (module, c.script, c.loop, c.name);
        expectEveryNoteEndedOnce (sent, c.name);
        const auto settings = factoryLoops()[(size_t) c.loop].applyTo (ParameterValues()).settings();
        expectSameNotesToTheSample (sent, notesOfTheExport (c.script, settings), c.name);
    }
}

// What a host can do to a playing plug-in, each case ending every note that sounded with a note-off
// on the first sample of the block where it happens. (The preview stopping is the window's; the
// processor's own tests cover it.)
TEST (MidiOutHost, NothingStaysSoundingWhateverTheHostDoes)
{
    const juce::ScopedJuceInitialiser_GUI juceSession;
    juce::VST3PluginFormat vst3;

    using Plugin = juce::AudioPluginInstance;
    // Takes a value in the parameter's own units. The host side accepts only 0 to 1, so the range
    // in the plug-in's own table converts it, which relies on ourParameters and parameterTable
    // having the same order.
    const auto setParameter = [] (Plugin& plugin, int index, float plainValue)
    {
        auto* parameter = ourParameters (plugin)[(size_t) index];
        parameter->setValueNotifyingHost (parameterTable()[(size_t) index].range.convertTo0to1 (plainValue));
    };

    struct Case
    {
        const char* what;
        // Only sets up the change; the loop below runs the block in which it must take effect.
        std::function<void (Plugin&, HostTransport&)> beforeTheBlock;
        bool onlyStabs;
        bool bypassed;
    };
    // By the time one of these runs, the play head already stands at the start of the next block,
    // so a case that leaves ppq alone keeps the song continuous.
    const Case cases[] = {
        { "the host stops", [] (Plugin&, HostTransport& head) { head.isPlaying = false; }, false, false },
        { "the host locates ahead", [] (Plugin&, HostTransport& head) { head.ppq += 5.3; }, false, false },
        { "the host loops back", [] (Plugin&, HostTransport& head) { head.ppq = 0.0; }, false, false },
        { "bypass", [] (Plugin& plugin, HostTransport&) { plugin.getBypassParameter()->setValueNotifyingHost (1.0f); },
          false, true },
        { "prepared again", [] (Plugin& plugin, HostTransport&) { plugin.prepareToPlay (48000.0, 512); }, false,
          false },
        { "released, then prepared again",
          [] (Plugin& plugin, HostTransport&)
          {
              plugin.releaseResources();
              plugin.prepareToPlay (48000.0, 512);
          },
          false, false },
        { "the stabs switched off",
          [&] (Plugin& plugin, HostTransport&) { setParameter (plugin, param::on[3].slot, 0.0f); }, true, false },
        { "the stabs' sound changed",
          [&] (Plugin& plugin, HostTransport&) { setParameter (plugin, param::sound[3].slot, 5.0f); }, true, false },
    };

    for (const auto& c : cases)
    {
        const auto plugin = loadPlugin (vst3, builtVst3Id());
        ASSERT_NE (plugin, nullptr);
        HostTransport head;
        head.isPlaying = true;
        plugin->setPlayHead (&head);
        plugin->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> audio (plugin->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        SoundingKeys sounding;
        for (int b = 0; b < 2000 && ! (sounding.anyOn (1) && sounding.anyOn (10)); ++b)
        {
            // The buffer is input as well as output, so notes left from the last block would be
            // handed back to the plug-in.
            midi.clear();
            plugin->processBlock (audio, midi);
            sounding.follow (midi);
            head.ppq += 512 * head.tempo / 60.0 / 48000.0;
        }
        // Makes sure there are notes to end; otherwise the loop over mustEnd could pass while
        // checking nothing.
        ASSERT_TRUE (sounding.anyOn (1) && sounding.anyOn (10)) << c.what;

        // Taken before the change, while sounding still describes the blocks already played.
        // Channel 1 is the stabs; with onlyStabs set, drum notes are not required to end.
        std::set<SoundingKeys::Key> mustEnd;
        for (const auto& key : sounding.keys)
            if (! c.onlyStabs || key.first == 1)
                mustEnd.insert (key);

        c.beforeTheBlock (*plugin, head);
        midi.clear();
        // Setting the bypass parameter does not choose the call by itself; the host side has to
        // run the bypassed block, and the note-offs must come out of that one.
        if (c.bypassed)
            plugin->processBlockBypassed (audio, midi);
        else
            plugin->processBlock (audio, midi);
        const auto ended = sounding.follow (midi);

        for (const auto& key : mustEnd)
            EXPECT_EQ (ended.count (key), 1u) << c.what << ": channel " << key.first << " key " << key.second;

        plugin->releaseResources();
        // The play head was declared after the plug-in and is destroyed before it, so the plug-in
        // must let go of the pointer first.
        plugin->setPlayHead (nullptr);
    }
}

} // namespace velmora::testing
