#include "Names.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    using Key = std::pair<int, int>; // channel, note number

    // Keeps the set of keys a block's MIDI leaves sounding; returns the keys it ended at its first sample.
    std::set<Key> follow (const juce::MidiBuffer& midi, std::set<Key>& sounding)
    {
        std::set<Key> endedAtStart;
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            const Key key { message.getChannel(), message.getNoteNumber() };
            if (message.isNoteOn())
                sounding.insert (key);
            else if (message.isNoteOff())
            {
                sounding.erase (key);
                if (m.samplePosition == 0)
                    endedAtStart.insert (key);
            }
        }
        return endedAtStart;
    }
} // namespace

// Whatever stops, moves or changes the song under sounding notes ends each of them with a note-off
// of its own, on the first sample of the block where it happens.
TEST (LiveMidi, NothingStaysSoundingWhenTheSongStopsJumpsOrChanges)
{
    using Action =
        std::function<void (Processor&, FakePlayHead&, double beat, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;
    const auto block = [] (Processor& p, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    { p.processBlock (audio, midi); };

    struct Case
    {
        const char* what;
        bool preview; // the notes come from the preview rather than a playing host
        Action action; // ends with the block in which it happens
        bool onlyStabs; // only the stabs' notes must end
    };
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
              p.setPreview (false);
              block (p, audio, midi);
          } },
        { "bypass", false,
          [&] (auto& p, auto&, double, auto& audio, auto& midi) { p.processBlockBypassed (audio, midi); } },
        { "prepared again", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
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
              setRaw (p, pid::on[PartIndex::stabs], 0.0f);
              head.set (128.0, beat, true);
              block (p, audio, midi);
          },
          true },
        { "the stabs' sound changed", false,
          [&] (auto& p, auto& head, double beat, auto& audio, auto& midi)
          {
              setRaw (p, pid::sound[PartIndex::stabs], 5.0f);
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
        std::set<Key> sounding;

        // Play until a stab and a drum sound together.
        double beat = 0.0;
        const auto stabSounds = [&]
        { return std::any_of (sounding.begin(), sounding.end(), [] (Key k) { return k.first == 1; }); };
        const auto drumSounds = [&]
        { return std::any_of (sounding.begin(), sounding.end(), [] (Key k) { return k.first == 10; }); };
        for (int b = 0; b < 2000 && ! (stabSounds() && drumSounds()); ++b)
        {
            head.set (128.0, beat, ! c.preview);
            processor->processBlock (audio, midi);
            follow (midi, sounding);
            beat += 512 * 128.0 / 60.0 / 48000.0;
        }
        ASSERT_TRUE (stabSounds() && drumSounds()) << c.what;

        std::set<Key> mustEnd;
        for (const auto& key : sounding)
            if (! c.onlyStabs || key.first == 1)
                mustEnd.insert (key);

        c.action (*processor, head, beat, audio, midi);
        const auto ended = follow (midi, sounding);

        for (const auto& key : mustEnd)
            EXPECT_EQ (ended.count (key), 1u) << c.what << ": channel " << key.first << " key " << key.second;
    }
}

} // namespace velmora
