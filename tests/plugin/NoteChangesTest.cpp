// A key note and a Program Change change the loop from their sample on, while parts are held.

#include "Names.h"
#include "ProcessorHarness.h"
#include "params/FactoryLoops.h"
#include "theme/MessageWaits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    constexpr int blockSize = 512;
    constexpr int numBlocks = 800; // over four bars at 124 BPM

    struct NoteOn
    {
        int64_t sample;
        int channel, key;
        bool operator== (const NoteOn& o) const { return sample == o.sample && channel == o.channel && key == o.key; }
    };

    // Plays numBlocks with the host playing from beat 0, `in` sent on its samples, and returns the
    // note-ons that went out.
    std::vector<NoteOn> play (Processor& processor, const std::vector<std::pair<int64_t, juce::MidiMessage>>& in)
    {
        FakePlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, blockSize);
        std::vector<NoteOn> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            const int64_t first = (int64_t) b * blockSize;
            head.set (124.0, (double) first * 124.0 / 60.0 / 48000.0, true);
            midi.clear();
            for (const auto& [sample, message] : in)
                if (sample >= first && sample < first + blockSize)
                    midi.addEvent (message, (int) (sample - first));
            processor.processBlock (buffer, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    out.push_back (
                        { first + m.samplePosition, m.getMessage().getChannel(), m.getMessage().getNoteNumber() });
        }
        processor.setPlayHead (nullptr);
        return out;
    }

    // The loop's own notes with nothing sent to it, set up by `setUp`.
    std::vector<NoteOn> playedAlone (const std::function<void (Processor&)>& setUp)
    {
        const auto processor = makeProcessor();
        setUp (*processor);
        return play (*processor, {});
    }
} // namespace

// All four held from the first sample, then a change in the middle of a block: the notes before it
// are the loop's as it was, the notes from its sample on those of the loop it makes, and the
// parameters end as the change says, once the message thread has been.
TEST (NoteChanges, AKeyNoteOrAProgramChangeChangesTheLoopFromItsSample)
{
    const int64_t at = 380 * blockSize + 301; // early in bar 3, inside a block
    const auto deepNight = factoryLoopIndex ("Deep Night");
    ASSERT_GT (deepNight, 0);

    const struct
    {
        const char* what;
        juce::MidiMessage change;
        std::function<void (Processor&)> makeLoop; // what the loop is from the change on
        std::function<void (Processor&)> expectAfter;
    } cases[] = {
        { "note 50, D minor", juce::MidiMessage::noteOn (3, 50, 0.2f),
          [] (Processor& p) { setRaw (p, param::key.id, 2.0f); },
          [] (Processor& p)
          {
              EXPECT_EQ (rawValue (p, param::key.id), 9.0f) << "the key parameter stays as the user set it";
              EXPECT_EQ (p.published().noteKey, 2);
          } },
        { "a Program Change to Deep Night", juce::MidiMessage::programChange (1, deepNight),
          [deepNight] (Processor& p) { p.setCurrentProgram (deepNight); },
          [deepNight] (Processor& p)
          {
              EXPECT_EQ (p.getCurrentProgram(), deepNight);
              EXPECT_FALSE (p.isFactoryLoopChanged());
              ASSERT_TRUE (p.stepBack()) << "the loop it replaced is in the history";
              EXPECT_EQ (p.getCurrentProgram(), 0);
          } },
    };

    const auto before = playedAlone ([] (Processor&) {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto after = playedAlone (c.makeLoop);

        std::vector<NoteOn> expected;
        for (const auto& n : before)
            if (n.sample < at)
                expected.push_back (n);
        for (const auto& n : after)
            if (n.sample >= at)
                expected.push_back (n);

        const auto processor = makeProcessor();
        setRaw (*processor, param::midiPlay.id, 1.0f);
        const auto sent = play (*processor, { { 0, juce::MidiMessage::noteOn (1, 40, 1.0f) }, { at, c.change } });
        ASSERT_GT (expected.size(), 100u);
        EXPECT_TRUE (sent == expected);
        for (size_t i = 0; i < std::min (sent.size(), expected.size()); ++i)
            if (! (sent[i] == expected[i]))
            {
                ADD_FAILURE() << "note-on " << i << ": sent " << sent[i].key << " at " << sent[i].sample
                              << ", expected " << expected[i].key << " at " << expected[i].sample;
                break;
            }

        deliverPendingMessages();
        c.expectAfter (*processor);
    }
}

// A Program Change for a factory loop there is not changes nothing, and a key note is forgotten
// once the key parameter is moved, which the loop then follows.
TEST (NoteChanges, AnUnknownProgramChangesNothingAndTheKeyParameterTakesOver)
{
    const auto processor = makeProcessor();
    setRaw (*processor, param::midiPlay.id, 1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 127), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 59, 1.0f), 20);
    processor->processBlock (buffer, midi);
    deliverPendingMessages();
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_FALSE (processor->canStepBack());
    EXPECT_EQ (processor->published().noteKey, 11);

    setRaw (*processor, param::key.id, 4.0f);
    midi.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->published().noteKey, -1);
    EXPECT_EQ (processor->published().heldParts, 0u);
}

} // namespace velmora

namespace velmora
{
using namespace velmora::testing;

// With the host stopped the loop plays while parts are held, whether they were pressed before or
// after it stopped, and not once they are let go, wherever that happened.
TEST (NotePreview, PlaysWhilePartsAreHeldAcrossTheHostsStops)
{
    const auto processor = makeProcessor();
    setRaw (*processor, param::midiPlay.id, 1.0f);
    FakePlayHead head;
    processor->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, blockSize);

    const auto block = [&] (bool hostPlays, std::vector<juce::MidiMessage> in = {})
    {
        head.set (124.0, 3.0, hostPlays);
        juce::MidiBuffer midi;
        for (const auto& message : in)
            midi.addEvent (message, 100);
        processor->processBlock (buffer, midi);
        return processor->published();
    };
    const auto press = [] (int note) { return juce::MidiMessage::noteOn (1, note, 1.0f); };
    const auto release = [] (int note) { return juce::MidiMessage::noteOff (1, note); };

    EXPECT_FALSE (block (false).playing);
    EXPECT_TRUE (block (true, { press (36) }).synced);
    const auto stopped = block (false);
    EXPECT_TRUE (stopped.playing) << "held across the stop";
    EXPECT_FALSE (stopped.synced);
    EXPECT_EQ (stopped.beatPosition, 0.0) << "from the loop's first beat";
    EXPECT_FALSE (block (false, { release (36) }).playing);

    EXPECT_TRUE (block (true, { press (37) }).synced);
    EXPECT_TRUE (block (true, { release (37) }).synced);
    EXPECT_FALSE (block (false).playing) << "let go while the host played";

    // PLAY's own preview runs on through the notes.
    processor->setPreview (true);
    EXPECT_TRUE (block (false, { press (38) }).playing);
    EXPECT_TRUE (block (false, { release (38) }).playing);
    processor->setPlayHead (nullptr);
}

} // namespace velmora
