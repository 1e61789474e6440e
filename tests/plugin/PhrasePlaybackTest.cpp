#include "Names.h"
#include "ProcessorHarness.h"
#include "loop/LoopBuilder.h"
#include "loop/Phrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    // A drum hit by its key and the song beat it sounded on.
    struct Hit
    {
        int key;
        double beat;
    };

    // A stretch of song the host plays without a jump, at one tempo. At 120 and 96 BPM a beat is a whole
    // number of samples, so every stretch ends on a sample.
    struct Stretch
    {
        double fromBeat, toBeat, tempo;
    };
} // namespace

// The song's bar 1 is the phrase's bar 1: wherever a host locates, loops or changes tempo, the kick and
// clap that sound are the phrase's at the song's beat, so bar 8 of the song plays the fill.
TEST (PhrasePlayback, TheFillPlaysWhereTheSongsBarSays)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    FakePlayHead head;
    processor->setPlayHead (&head);
    setRaw (*processor, param::bars.id, 0.0f); // one bar, repeated up to the phrase
    setRaw (*processor, param::fill.id, 2.0f); // every 8 bars
    setRaw (*processor, param::on[PartIndex::hats].id, 0.0f);
    setRaw (*processor, param::on[PartIndex::stabs].id, 0.0f);

    const Stretch song[] = {
        { 28.0, 34.0, 120.0 }, // located to bar 8: the fill, then the next phrase's first bar
        { 20.0, 30.5, 120.0 }, // a host loop jumps back into bar 6
        { 30.5, 36.0, 96.0 }, // the tempo drops halfway through the fill
        { 62.0, 65.0, 96.0 }, // the end of the second phrase
    };

    std::vector<Hit> heard, expected;
    EventList phrase;
    buildLoop (processor->currentSettings(), phrase);
    ASSERT_EQ (phrase.loopBeats, 32.0);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (const auto& stretch : song)
    {
        const auto samplesPerBeat = 48000.0 * 60.0 / stretch.tempo;
        double beat = stretch.fromBeat;
        while (beat < stretch.toBeat - 1e-9)
        {
            const auto length = std::min (512, (int) std::lround ((stretch.toBeat - beat) * samplesPerBeat));
            audio.setSize (2, length, false, false, true);
            head.set (stretch.tempo, beat, true);
            processor->processBlock (audio, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    heard.push_back ({ m.getMessage().getNoteNumber(), beat + m.samplePosition / samplesPerBeat });
            beat += length / samplesPerBeat;
        }

        // The phrase repeats every 32 beats from the song's start.
        for (double base = 0.0; base < stretch.toBeat; base += phrase.loopBeats)
            for (int i = 0; i < phrase.count; ++i)
                if (const auto at = base + phrase.events[i].start; at >= stretch.fromBeat && at < stretch.toBeat)
                    expected.push_back ({ phrase.events[i].note, at });
    }

    ASSERT_EQ (heard.size(), expected.size());
    const auto sample = 1.01 / 30000.0;
    int fillClaps = 0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        SCOPED_TRACE (::testing::Message()
                      << "hit " << i << " expected key " << expected[i].key << " at " << expected[i].beat << ", heard "
                      << heard[i].key << " at " << heard[i].beat);
        EXPECT_EQ (heard[i].key, expected[i].key);
        EXPECT_NEAR (heard[i].beat, expected[i].beat, sample);
        fillClaps += heard[i].key == 39 && phraseOf (processor->currentSettings()).barAt (heard[i].beat) == 7;
    }

    // The fill's five claps after the locate, five more across the tempo change, and the four from
    // beat 62 of the second phrase's fill: where a plain bar would have two.
    EXPECT_EQ (fillClaps, 14);
}

} // namespace velmora

namespace velmora
{
using namespace velmora::testing;

// The preview starts at the phrase's first bar, so its eighth bar is the fill: a bar of claps on 2
// and 4 seven times, then the fill's roll of five.
TEST (PhrasePlayback, ThePreviewPlaysThePhraseFromItsFirstBar)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    setRaw (*processor, param::bars.id, 0.0f);
    setRaw (*processor, param::fill.id, 2.0f);
    setRaw (*processor, param::bpm.id, 120.0f); // 24000 samples a beat
    processor->setPreview (true);

    std::vector<double> claps;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int64_t played = 0; played < 32 * 24000; played += 512)
    {
        processor->processBlock (audio, midi);
        for (const auto m : midi)
            if (m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == 39)
                claps.push_back (static_cast<double> (played + m.samplePosition) / 24000.0);
    }

    ASSERT_EQ (claps.size(), 7u * 2 + 5);
    EXPECT_NEAR (claps[13], 27.0, 1e-3); // bar 7's last
    EXPECT_NEAR (claps[14], 29.0, 1e-3); // the fill's first
    EXPECT_NEAR (claps.back(), 31.7625, 1e-3);
}

} // namespace velmora
