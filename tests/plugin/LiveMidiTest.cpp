/*
 * Drives a Processor directly, block by block at 48 kHz, and checks the MIDI and audio it gives
 * back. The first test plays until channels 1 and 10 both hold a note, applies one disturbance and
 * looks for the note-offs in the very next block. The MIDI-only tests render the same stretch with
 * different switches, compare samples and messages with a render that uses none, and then carry
 * the switches through a saved state. Each disturbance and each render gets a fresh processor, so
 * nothing held or set in one reaches the next.
 */
#include "Names.h"
#include "ProcessorHarness.h"
#include "SoundingKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

// Whatever stops, moves or changes the song under sounding notes ends each of them with a note-off
// of its own, on the first sample of the block where it happens.
TEST (LiveMidi, NothingStaysSoundingWhenTheSongStopsJumpsOrChanges)
{
    using Action =
        std::function<void (Processor&, FakePlayHead&, double beat, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;
    // Shared by the actions that end with an ordinary block; the bypass case calls
    // processBlockBypassed in its place.
    const auto block = [] (Processor& p, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    { p.processBlock (audio, midi); };

    struct Case
    {
        const char* what;
        bool preview; // the notes come from the preview rather than a playing host
        Action action; // ends with the block in which it happens
        bool onlyStabs; // only the stabs' notes must end
    };
    // The beat given to an action is where the next block starts if nothing happens. An action
    // that passes it on with the host still playing keeps the transport continuous, so the prepare
    // or the parameter change has to end the notes, not a jump in position.
    const Case cases[] = {
        { "the host stops", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              head.set (128.0, beat, false);
              block (p, audio, midi);
          } },
        { "the host jumps ahead", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              // A block at 128 BPM covers only about 0.023 beats, so 5.3 beats on top of the
              // expected position cannot be taken for normal progress.
              head.set (128.0, beat + 5.3, true);
              block (p, audio, midi);
          } },
        { "the host loops back", false,
          [&] (auto& p, auto& head, double, auto& audio, auto& midi)
          {
              head.set (128.0, 0.0, true);
              block (p, audio, midi);
          } },
        { "the preview stops", true,
          [&] (auto& p, auto&, double, auto& audio, auto& midi)
          {
              // The play head has been standing still all along in this case, so the preview was
              // the only thing moving the song.
              p.setPreview (false);
              block (p, audio, midi);
          } },
        { "bypass", false,
          [&] (auto& p, auto&, double, auto& audio, auto& midi) { p.processBlockBypassed (audio, midi); } },
        { "prepared again", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              // No block runs between the last notes and this call, so their note-offs can only
              // come out in the block after it. Whatever remembers the sounding notes has to
              // survive prepareToPlay.
              p.prepareToPlay (48000.0, 512);
              head.set (128.0, beat, true);
              block (p, audio, midi);
          } },
        { "released, then prepared again", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              p.releaseResources();
              p.prepareToPlay (48000.0, 512);
              head.set (128.0, beat, true);
              block (p, audio, midi);
          } },
        { "the stabs switched off", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              setRaw (p, param::on[PartIndex::stabs].id, 0.0f);
              head.set (128.0, beat, true);
              block (p, audio, midi);
          },
          true },
        { "the stabs' sound changed", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              // The raw value is a choice index. A fresh instance stands at 2 here, so 5 is a real
              // change of sound; setting the default again would give the notes no reason to end.
              setRaw (p, param::sound[PartIndex::stabs].id, 5.0f);
              head.set (128.0, beat, true);
              block (p, audio, midi);
          },
          true },
    };

    for (const auto& c : cases)
    {
        const auto processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
        FakePlayHead head;
        processor->setPlayHead (&head);
        processor->setPreview (c.preview);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        SoundingKeys sounding;

        // Play until a stab and a drum sound together.
        double beat = 0.0;
        // 2000 blocks are about 21 s, or 45 beats, which bounds the search if a stab and a drum
        // never overlap.
        for (int b = 0; b < 2000 && ! (sounding.anyOn (1) && sounding.anyOn (10)); ++b)
        {
            head.set (128.0, beat, ! c.preview);
            processor->processBlock (audio, midi);
            sounding.follow (midi);
            // One block in beats: 512 / 48000 s at 128 / 60 beats per second is about 0.0228.
            // Adding it after the block leaves beat at the start of the next one when the loop
            // ends.
            beat += 512 * 128.0 / 60.0 / 48000.0;
        }
        // Without both notes held, the checks below would have little or nothing to look for and
        // could pass without testing anything.
        ASSERT_TRUE (sounding.anyOn (1) && sounding.anyOn (10)) << c.what;

        // Copied before the action, because following the next block changes which keys count as
        // sounding.
        std::set<SoundingKeys::Key> mustEnd;
        // The first half of a key is its MIDI channel. When only the stabs are touched, the drum
        // notes on channel 10 are left out, since they may rightly go on sounding.
        for (const auto& key : sounding.keys)
            if (! c.onlyStabs || key.first == 1)
                mustEnd.insert (key);

        c.action (*processor, head, beat, audio, midi);
        const auto ended = sounding.follow (midi);

        for (const auto& key : mustEnd)
            EXPECT_EQ (ended.count (key), 1u) << c.what << ": channel " << key.first << " key " << key.second;
    }
}

} // namespace velmora

namespace velmora
{
using namespace velmora::testing;

// MIDI only silences the built-in sound of a part, or of the whole loop, and changes nothing of
// the notes that go out.
TEST (MidiOnly, SilencesTheSoundAndKeepsEveryNote)
{
    struct Played
    {
        std::vector<std::vector<float>> channels; // main, then each part's own output
        // Each message as its sample position from the start of the render and its raw bytes, so
        // comparing two lists compares timing and content at once.
        std::vector<std::pair<int, std::vector<juce::uint8>>> midi;
    };
    // Renders 400 blocks, about 4.3 s or 8.8 beats at 124 BPM, on a new processor. A negative
    // argument leaves every MIDI-only switch alone and so gives the reference.
    const auto play = [] (int midiOnly)
    {
        const auto processor = makeProcessor();
        auto layout = processor->getBusesLayout();
        // Bus 0 is the main output and the parts follow from bus 1, hence the inclusive bound. The
        // part outputs are off by default and have to be enabled before prepareToPlay.
        for (int bus = 0; bus <= numParts; ++bus)
            layout.getChannelSet (false, bus) = juce::AudioChannelSet::stereo();
        // An ASSERT cannot stand here: it returns without a value, and this lambda returns a
        // Played.
        EXPECT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (48000.0, 512);
        if (midiOnly >= 0)
            processor->setMidiOnly (midiOnly, true);

        FakePlayHead head;
        processor->setPlayHead (&head);
        Played played;
        played.channels.resize (static_cast<size_t> (processor->getTotalNumOutputChannels()));
        juce::AudioBuffer<float> audio (processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400; ++b)
        {
            head.set (124.0, b * 512 * 124.0 / 60.0 / 48000.0, true);
            processor->processBlock (audio, midi);
            for (size_t c = 0; c < played.channels.size(); ++c)
                played.channels[c].insert (played.channels[c].end(), audio.getReadPointer ((int) c),
                                           audio.getReadPointer ((int) c) + 512);
            for (const auto m : midi)
                played.midi.push_back ({ b * 512 + m.samplePosition, { m.data, m.data + m.numBytes } });
        }
        return played;
    };

    // Compares with exact zero, so a sound that is merely very quiet does not count as silent.
    const auto silent = [] (const std::vector<float>& x)
    { return std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; }); };

    const auto reference = play (-1);
    // Guards the comparisons below: two empty lists of messages would be equal too.
    ASSERT_GT (reference.midi.size(), 100u);

    for (int which = 0; which <= Processor::wholeLoop; ++which)
    {
        // The notes must match to the byte and the sample. The audio checks start at channel 2, so
        // the main output is recorded but not compared.
        const auto played = play (which);
        EXPECT_EQ (played.midi, reference.midi) << which;

        // Each part plays on an output of its own: channels 2 and 3 carry the kick, 4 and 5 the clap, and so on.
        for (int part = 0; part < numParts; ++part)
            for (size_t c = 2 + 2 * (size_t) part; c < 4 + 2 * (size_t) part; ++c)
                if (which == part || which == Processor::wholeLoop)
                    EXPECT_TRUE (silent (played.channels[c])) << which << ", channel " << c;
                else
                    EXPECT_EQ (played.channels[c], reference.channels[c]) << which << ", channel " << c;
    }
}

TEST (MidiOnly, IsSavedWithTheSongAndOlderSongsHaveNone)
{
    const auto original = makeProcessor();
    juce::MemoryBlock untouched;
    // Taken before any switch is touched, so it stands for a song that does not use the feature.
    original->getStateInformation (untouched);

    original->setMidiOnly (PartIndex::kick, true);
    original->setMidiOnly (Processor::wholeLoop, true);
    juce::MemoryBlock saved;
    original->getStateInformation (saved);

    const auto copy = makeProcessor();
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    for (int which = 0; which <= Processor::wholeLoop; ++which)
        EXPECT_EQ (copy->isMidiOnly (which), which == PartIndex::kick || which == Processor::wholeLoop) << which;

    // A song that uses none saves what it always saved, and loading one leaves every sound on.
    EXPECT_EQ (untouched.toString().contains ("midiOnly"), false);
    // The copy still has two switches on from the state loaded above, so this also shows that
    // loading a state without them turns them off.
    copy->setStateInformation (untouched.getData(), (int) untouched.getSize());
    for (int which = 0; which <= Processor::wholeLoop; ++which)
        EXPECT_FALSE (copy->isMidiOnly (which)) << which;
}

} // namespace velmora
