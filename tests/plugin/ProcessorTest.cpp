/*
 * Plays a processor block by block against a fake host position and checks what comes out: the
 * audio, the MIDI, the published state, the peak meter, and the parameters with their history of
 * steps. A test sets parameters, hands the processor a play head, moves that head before a block
 * and renders, so what it reads from the published state is what the last non-empty block left
 * there. Two helpers carry much of this: one plays consecutive blocks in time with the host into
 * one long buffer, the other counts the gestures a host would see. Exact comparisons rest on two
 * processors being given the same parameters, positions and block history.
 */
#include "Names.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    // Stands for a value the host leaves out. NaN is unequal even to itself, so the case table has
    // to be tested with std::isnan and not with ==.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Turns a length in samples into beats: 480 samples at 120 BPM and 48 kHz are 480 * 120 / 60 /
    // 48000 = 0.02 beats.
    double beatsIn (int samples, double tempo, double sampleRate = 48000.0)
    {
        // The double tempo comes into the product first, so no step is an integer division that
        // would drop the fraction.
        return samples * tempo / 60.0 / sampleRate;
    }

    // Plays `blocks` blocks in sync with a host running at `tempo` from `fromBeat`.
    juce::AudioBuffer<float> playInSync (Processor& processor, FakePlayHead& head, int blocks, int blockSize,
                                         double tempo, double fromBeat = 0.0, int numChannels = 2)
    {
        // The processor keeps a pointer to the head, not a copy, so the head must outlive every
        // block rendered after this call, including those a test renders itself later.
        processor.setPlayHead (&head);
        juce::AudioBuffer<float> all (numChannels, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            // The position is worked out from the start for each block and not added up, so
            // rounding does not build up over hundreds of blocks. beatsIn keeps its default rate
            // here, so the processor must be running at 48 kHz.
            head.set (tempo, fromBeat + beatsIn (b * blockSize, tempo), true);
            const auto out = renderBlock (processor, blockSize, numChannels);
            for (int c = 0; c < numChannels; ++c)
                all.copyFrom (c, b * blockSize, out, c, 0, blockSize);
        }
        return all;
    }
} // namespace

// Each row gets a fresh processor and one block. The rows spell out an order of precedence: a
// playing host with a beat position wins; failing that the preview runs on its own clock from 0;
// failing both, nothing plays, though a stopped host's position is still shown. A tempo counts
// when it lies strictly between 20 and 400.
TEST (AudioCallback, ModeFollowsTheHostPositionAndThePreviewSwitch)
{
    struct Case
    {
        const char* name;
        bool head; // a play head at all
        bool position; // it returns a position
        double tempo; // NaN: not reported
        double ppq; // NaN: not reported
        bool hostPlaying;
        bool preview;
        bool playing, synced; // expected
        // hostBpm is 0 when the host gives no usable tempo, while bpm is the tempo in effect and
        // falls back to the parameter, so the two differ just in those rows.
        double hostBpm, bpm, beat;
    };

    // The tempo parameter is 100; a host that reports a usable tempo reports 128 unless said otherwise.
    const Case cases[] = {
        { "no play head", false, false, nan, nan, false, false, false, false, 0, 100, 0 },
        { "no play head, preview", false, false, nan, nan, false, true, true, false, 0, 100, 0 },
        { "play head without a position", true, false, nan, nan, false, false, false, false, 0, 100, 0 },
        { "host playing", true, true, 128, 7.5, true, false, true, true, 128, 128, 7.5 },
        { "host playing, preview switch ignored", true, true, 128, 7.5, true, true, true, true, 128, 128, 7.5 },
        { "host playing without a tempo", true, true, nan, 7.5, true, false, true, true, 0, 100, 7.5 },
        { "host stopped", true, true, 128, 7.5, false, false, false, false, 128, 128, 7.5 },
        { "host stopped, preview at the host's tempo", true, true, 90, 7.5, false, true, true, false, 90, 90, 0 },
        { "host stopped without a tempo", true, true, nan, 7.5, false, false, false, false, 0, 100, 7.5 },
        { "host stopped without a tempo, preview", true, true, nan, 7.5, false, true, true, false, 0, 100, 0 },
        { "tempo of exactly 20 is unusable", true, true, 20, 4, true, false, true, true, 0, 100, 4 },
        { "tempo of exactly 400 is unusable", true, true, 400, 4, true, false, true, true, 0, 100, 4 },
        { "tempo just above 20", true, true, 20.5, 4, true, false, true, true, 20.5, 20.5, 4 },
        { "tempo just below 400", true, true, 399.5, 4, true, false, true, true, 399.5, 399.5, 4 },
        { "tempo that is not a number", true, true, nan, 4, true, false, true, true, 0, 100, 4 },
        { "playing without a position in beats", true, true, 128, nan, true, false, false, false, 128, 128, 0 },
        { "playing without a position in beats, preview", true, true, 128, nan, true, true, true, false, 128, 128, 0 },
        { "pre-roll before beat 0", true, true, 128, -2.0, true, false, true, true, 128, 128, -2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = makeProcessor();
        // No row has the host report 100, so a published 100 can come from the parameter alone.
        setRaw (*processor, param::bpm.id, 100.0f);

        FakePlayHead head;
        head.present = c.position;
        if (c.position)
        {
            // An empty Optional is how JUCE says that a host left a field out; a NaN in the table
            // becomes one here.
            head.set (std::isnan (c.tempo) ? juce::Optional<double>() : c.tempo,
                      std::isnan (c.ppq) ? juce::Optional<double>() : c.ppq, c.hostPlaying);
        }
        processor->setPlayHead (c.head ? &head : nullptr);
        processor->setPreview (c.preview);

        // One block is enough, because the published beat is that of the block's start: 7.5 in the
        // table comes back as exactly 7.5, without the block's own length added.
        const auto out = renderBlock (*processor, 512);

        EXPECT_EQ (processor->published().playing, c.playing);
        EXPECT_EQ (processor->published().synced, c.synced);
        EXPECT_EQ (processor->published().hostBpm, c.hostBpm);
        EXPECT_EQ (processor->published().bpm, c.bpm);
        EXPECT_EQ (processor->published().beatPosition, c.beat);
        EXPECT_TRUE (allFiniteWithinUnit (out));
    }
}

// The host stands still at beat 3 throughout, so the change from silence to sound can come from
// nothing but the preview switch.
TEST (AudioCallback, SoundOnlyWhileTheLoopAdvances)
{
    const auto processor = makeProcessor();
    FakePlayHead head;
    head.set (128.0, 3.0, false);
    processor->setPlayHead (&head);

    float stoppedPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
        stoppedPeak = std::max (stoppedPeak, peakOf (renderBlock (*processor, 512)));
    EXPECT_EQ (stoppedPeak, 0.0f);
    // The meter has to agree with the silent output, and reading it here also means that the later
    // reading covers the preview blocks alone.
    EXPECT_EQ (processor->takePeak(), 0.0f);

    processor->setPreview (true);
    float previewPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
        previewPeak = std::max (previewPeak, peakOf (renderBlock (*processor, 512)));
    EXPECT_GT (previewPeak, 0.01f);
    // The meter is read once after forty blocks, so it must have held the loudest of them and not
    // just the last one's peak. The comparison is exact because both sides are the same sample
    // value.
    EXPECT_EQ (processor->takePeak(), previewPeak);
}

// At 120 BPM a block of 480 samples is 0.02 beats, which gives every position expected below.
TEST (AudioCallback, PreviewClockAdvancesAndRestartsFromZero)
{
    const auto processor = makeProcessor();
    setRaw (*processor, param::bpm.id, 120.0f);
    processor->prepareToPlay (48000.0, 480);

    FakePlayHead head;
    head.set (nan, 0.0, false);
    // Takes the tempo out again, so the preview clock has to run at the parameter's 120 BPM.
    head.info.setBpm ({});
    processor->setPlayHead (&head);
    processor->setPreview (true);

    for (int b = 0; b < 5; ++b)
    {
        renderBlock (*processor, 480);
        // The position is that of the block's start, so block 0 shows 0 and block 4 shows 0.08.
        EXPECT_NEAR (processor->published().beatPosition, 0.02 * b, 1e-12) << "block " << b;
    }

    // The host takes over, then stops while the preview switch is still on.
    head.set (120.0, 7.5, true);
    renderBlock (*processor, 480);
    EXPECT_EQ (processor->published().beatPosition, 7.5);
    EXPECT_TRUE (processor->published().synced);

    // 7.52 is where the host would be one block on. The preview must neither carry on from there
    // nor pick up its earlier count of about 0.1, but begin again at 0.
    head.set (120.0, 7.52, false);
    renderBlock (*processor, 480);
    EXPECT_EQ (processor->published().beatPosition, 0.0);
    renderBlock (*processor, 480);
    EXPECT_NEAR (processor->published().beatPosition, 0.02, 1e-12);

    // Switching the preview off and on again, or preparing again, restarts it too.
    processor->setPreview (false);
    // The switch takes effect in the published state through a block, so one has to be rendered
    // while it is off before the next check can hold.
    renderBlock (*processor, 480);
    EXPECT_FALSE (processor->published().playing);
    processor->setPreview (true);
    renderBlock (*processor, 480);
    EXPECT_EQ (processor->published().beatPosition, 0.0);
    renderBlock (*processor, 480);
    // The preview stands at 0.02 by now, so without the restart the next block would show 0.04.
    processor->prepareToPlay (48000.0, 480);
    renderBlock (*processor, 480);
    EXPECT_EQ (processor->published().beatPosition, 0.0);
}

// Hosts may call with no samples at all. Such a call must still empty the MIDI buffer, or the
// incoming note would pass through to the host, but must leave the state of the last real block in
// place.
TEST (AudioCallback, EmptyBlockClearsMidiAndPublishesNothing)
{
    const auto processor = makeProcessor();
    FakePlayHead head;
    playInSync (*processor, head, 4, 512, 128.0);
    const auto hitsBefore = processor->published().hits[0];

    // Tempo and transport both differ from the blocks just played, so if the empty block were
    // published, hostBpm would read 90 and synced would be false.
    head.set (90.0, 30.0, false);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    processor->processBlock (empty, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor->published().hostBpm, 128.0);
    EXPECT_TRUE (processor->published().synced);
    EXPECT_EQ (processor->published().hits[0], hitsBefore);
}

// Two processors get the same position and differ only in their incoming MIDI, so a difference in
// notes or samples would have to come from it.
TEST (AudioCallback, IncomingMidiIsDiscardedAndChangesNothing)
{
    const auto quiet = makeProcessor();
    const auto withNotes = makeProcessor();
    FakePlayHead head;
    head.set (128.0, 0.0, true);
    quiet->setPlayHead (&head);
    withNotes->setPlayHead (&head);

    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    juce::MidiBuffer none, notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 10);
    // Controller 7 is channel volume, here at zero: if it were obeyed, the second output would
    // turn quiet.
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 20);

    quiet->processBlock (a, none);
    withNotes->processBlock (b, notes);

    // What comes out is the loop's own notes, the same either way.
    const auto messages = [] (const juce::MidiBuffer& buffer)
    {
        // Keeps sample position and raw bytes for each message, so that a shift in time, channel
        // or velocity shows up as well as a wrong note.
        std::vector<std::pair<int, std::vector<juce::uint8>>> found;
        for (const auto m : buffer)
            found.push_back ({ m.samplePosition, { m.data, m.data + m.numBytes } });
        return found;
    };
    // The buffer went in empty, so its notes are the loop's own. Without this check the next
    // comparison would also pass on two empty buffers.
    EXPECT_FALSE (none.isEmpty());
    EXPECT_EQ (messages (notes), messages (none));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

TEST (AudioCallback, BlockLongerThanAnnouncedSoundsLikeTheAnnouncedBlocks)
{
    const auto oneLong = makeProcessor();
    const auto fourShort = makeProcessor();
    FakePlayHead longHead, shortHead;

    // At 128 BPM a beat is 22500 samples, so the stretch runs from 3.95 to about 4.04 and crosses
    // beat 4 at sample 1125. That falls inside the third short block, so a hit has to land at the
    // right place within a long block too.
    const auto whole = playInSync (*oneLong, longHead, 1, 2048, 128.0, 3.95);
    const auto pieces = playInSync (*fourShort, shortHead, 4, 512, 128.0, 3.95);

    EXPECT_GT (peakOf (whole), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (whole.getSample (c, i), pieces.getSample (c, i), 1e-5f) << "channel " << c << " sample " << i;
    // A long block still reports its own start. The start of its last 512 samples would read about
    // 4.018.
    EXPECT_EQ (oneLong->published().beatPosition, 3.95);
}

TEST (AudioCallback, TinyAnnouncedBlocksStillRender)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 32);

    FakePlayHead head;
    processor->setPlayHead (&head);
    float loudest = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        // The rate is passed because the default of 48 kHz would make the position run slow
        // against a processor prepared at 44.1 kHz.
        head.set (128.0, beatsIn (b * 32, 128.0, 44100.0), true);
        const auto out = renderBlock (*processor, 32);
        ASSERT_TRUE (allFiniteWithinUnit (out));
        loudest = std::max (loudest, peakOf (out));
    }
    // 200 blocks of 32 samples are 6400 samples, about 0.31 beats, so what sounds near beat 0 has
    // to be enough to pass.
    EXPECT_GT (loudest, 0.01f);
}

// The same loop is rendered for one, two and four channels: one gets the average of left and
// right, and beyond two the extra channels must be written as silence and not left with old
// contents.
TEST (AudioCallback, OutputChannelsBeyondStereo)
{
    const auto stereo = makeProcessor();
    const auto mono = makeProcessor();
    const auto quad = makeProcessor();
    FakePlayHead h1, h2, h3;

    const auto s = playInSync (*stereo, h1, 8, 512, 128.0, 0.0, 2);
    const auto m = playInSync (*mono, h2, 8, 512, 128.0, 0.0, 1);
    const auto q = playInSync (*quad, h3, 8, 512, 128.0, 0.0, 4);

    ASSERT_GT (peakOf (s), 0.01f);
    for (int i = 0; i < s.getNumSamples(); ++i)
    {
        ASSERT_FLOAT_EQ (m.getSample (0, i), (s.getSample (0, i) + s.getSample (1, i)) * 0.5f) << i;
        ASSERT_EQ (q.getSample (0, i), s.getSample (0, i));
        ASSERT_EQ (q.getSample (1, i), s.getSample (1, i));
        ASSERT_EQ (q.getSample (2, i), 0.0f);
        ASSERT_EQ (q.getSample (3, i), 0.0f);
    }

    // The meter measures the engine's left and right, not the mono mix-down.
    const auto stereoPeak = stereo->takePeak();
    // The mix-down can hide level: 0.5 on the left against -0.5 on the right averages to 0, yet
    // the meter has to show 0.5.
    EXPECT_EQ (mono->takePeak(), stereoPeak);
    EXPECT_EQ (stereoPeak, peakOf (s));
}

// Every part on an output of its own, the reverb off: the main output falls silent, the part outputs
// add up to the whole loop, and the meter still shows the whole loop. A host that then hands over a
// buffer unlike the layout it prepared gets the main mix only.
TEST (AudioCallback, PartOutputsCarryTheLoopAndTheMeterStillShowsIt)
{
    const auto oneOutput = makeProcessor();
    const auto fiveOutputs = makeProcessor();
    auto layout = fiveOutputs->getBusesLayout();
    // Bus 0 is the main output, so the parts begin at bus 1 and the last one is bus numParts.
    for (int bus = 1; bus <= numParts; ++bus)
        layout.getChannelSet (false, bus) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (fiveOutputs->setBusesLayout (layout));
    // Two main channels and four stereo parts: 2 + 4 * 2 = 10.
    ASSERT_EQ (fiveOutputs->getTotalNumOutputChannels(), 10);

    for (auto* processor : { oneOutput.get(), fiveOutputs.get() })
    {
        // A part on its own output does not feed the reverb, so with any space the parts would add
        // up to less than the whole loop.
        setRaw (*processor, param::space.id, 0.0f);
        // Prepared after the layout is chosen, since the processor has to set itself up for the
        // outputs it will be given.
        processor->prepareToPlay (48000.0, 512);
    }

    FakePlayHead h1, h2;
    const auto whole = playInSync (*oneOutput, h1, 40, 512, 128.0, 0.0, 2);
    const auto parts = playInSync (*fiveOutputs, h2, 40, 512, 128.0, 0.0, 10);

    ASSERT_GT (peakOf (whole), 0.1f);
    float largestDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
        {
            ASSERT_EQ (parts.getSample (c, i), 0.0f);
            float sum = 0.0f;
            // Part channels follow the main pair two by two: the right channel of part 3 is 2 + 2
            // * 3 + 1 = 9, the last of the ten.
            for (int part = 0; part < numParts; ++part)
                sum += parts.getSample (2 + 2 * part + c, i);
            largestDifference = std::max (largestDifference, std::abs (sum - whole.getSample (c, i)));
        }
    // A small tolerance, because adding floats in another order can round differently.
    EXPECT_LT (largestDifference, 1e-6f);
    EXPECT_NEAR (fiveOutputs->takePeak(), oneOutput->takePeak(), 1e-6f);

    // Ten channels were prepared but two arrive. Both heads still report the fortieth block's
    // position, so both processors render that same stretch again after the same history, and the
    // results can be compared to the bit.
    const auto fallback = renderBlock (*fiveOutputs, 512, 2);
    const auto reference = renderBlock (*oneOutput, 512, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (fallback.getSample (c, i), reference.getSample (c, i));
}

// 200 blocks of 480 samples are 96000 samples, or exactly four beats at 120 BPM. The second run
// starts at beat 4, which the first one stops just short of, so no kick is counted twice or
// missed.
TEST (AudioCallback, HitCountersOnlyGrow)
{
    const auto processor = makeProcessor();
    FakePlayHead head;

    // Four beats of four-on-the-floor: beats 0, 1, 2 and 3 each trigger one kick.
    playInSync (*processor, head, 200, 480, 120.0, 0.0);
    EXPECT_EQ (processor->published().hits[PartIndex::kick], 4);
    EXPECT_GT (processor->published().hits[PartIndex::stabs], 0);
    EXPECT_GE (processor->published().currentChord, 0);
    EXPECT_LE (processor->published().currentChord, 3);

    // Preparing again restarts the engine's own counts; the published ones carry on.
    const auto stabsBefore = processor->published().hits[PartIndex::stabs];
    // If the published counts followed the engine's restart, the kicks below would read 4 again
    // instead of 4 + 4 = 8.
    processor->prepareToPlay (48000.0, 480);
    playInSync (*processor, head, 200, 480, 120.0, 4.0);
    EXPECT_EQ (processor->published().hits[PartIndex::kick], 8);
    EXPECT_GT (processor->published().hits[PartIndex::stabs], stabsBefore);
}

// Checks the way from parameter values to the two snapshots: percentages become fractions (40 to
// 0.4, 60 to 0.6), decibels pass unchanged, and choices arrive as indices, except for the bars,
// whose index is turned into a count.
TEST (Snapshots, SettingsAndMixFollowTheParameters)
{
    const auto processor = makeProcessor();

    const Settings defaults = processor->currentSettings();
    const Settings reference;
    EXPECT_EQ (std::vector<bool> (std::begin (defaults.on), std::end (defaults.on)), std::vector<bool> (4, true));
    EXPECT_EQ (processor->currentMix().sound[3], MixSettings {}.sound[3]);
    EXPECT_EQ (defaults.key, reference.key);
    EXPECT_EQ (defaults.bars, reference.bars);
    EXPECT_FLOAT_EQ (defaults.swing, reference.swing);

    setRaw (*processor, param::on[1].id, 0.0f);
    setRaw (*processor, param::sound[0].id, 6.0f);
    setRaw (*processor, param::pattern[3].id, 4.0f);
    setRaw (*processor, param::level[2].id, -20.5f);
    setRaw (*processor, param::chords.id, 3.0f);
    setRaw (*processor, param::key.id, 0.0f);
    setRaw (*processor, param::swing.id, 40.0f);
    setRaw (*processor, param::space.id, 60.0f);
    setRaw (*processor, param::volume.id, 2.5f);

    const auto s = processor->currentSettings();
    EXPECT_TRUE (s.on[0]);
    EXPECT_FALSE (s.on[1]);
    EXPECT_EQ (s.pattern[3], 4);
    EXPECT_EQ (s.chords, 3);
    EXPECT_EQ (s.key, 0);
    EXPECT_FLOAT_EQ (s.swing, 0.4f);

    const auto m = processor->currentMix();
    EXPECT_EQ (m.sound[0], 6);
    EXPECT_FLOAT_EQ (m.levelDb[2], -20.5f);
    EXPECT_FLOAT_EQ (m.levelDb[0], 0.0f);
    EXPECT_FLOAT_EQ (m.space, 0.6f);
    EXPECT_FLOAT_EQ (m.volumeDb, 2.5f);

    // The bar counts double with each index, so 2 means four bars and neither the index nor the
    // index plus one would do.
    for (const auto& [index, bars] : { std::pair { 0, 1 }, { 1, 2 }, { 2, 4 } })
    {
        setRaw (*processor, param::bars.id, static_cast<float> (index));
        EXPECT_EQ (processor->currentSettings().bars, bars) << "index " << index;
    }
}

namespace
{
    // Listens as a host would and records the order of events as well as their number. It is
    // attached after a test's own setup, so the setup's changes are not counted, and removed
    // before it goes out of scope.
    struct GestureCounter : juce::AudioProcessorListener
    {
        int begun = 0, ended = 0, changed = 0;
        std::string order; // b for a gesture begun, c for a change, e for a gesture ended

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++changed;
            order += 'c';
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
        {
            ++begun;
            order += 'b';
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
        {
            ++ended;
            order += 'e';
        }

        // Every gesture begun before the first change and ended after the last: one edit to a host.
        bool isOneGesture() const
        {
            // For two parameters "bbccee" passes, while "bcebce" fails: its last b, at index 3,
            // comes after the first c, at index 1, and a host could take it for two edits.
            const auto firstChange = order.find ('c');
            return changed > 0 && begun == changed && ended == changed && order.rfind ('b') < firstChange
                   && order.find ('e') > order.rfind ('c');
        }
    };

    // Returns a copy in slot order, so a state taken now can be compared after later edits.
    std::array<float, numParameters> heldValues (const Processor& processor)
    {
        std::array<float, numParameters> held;
        for (int i = 0; i < numParameters; ++i)
            held[(size_t) i] = processor.currentValues()[i];
        return held;
    }
} // namespace

TEST (Randomize, DrawsNineValuesInOrderAndTouchesNothingElse)
{
    const auto processor = makeProcessor();
    // Settings are moved by hand first, such as switching off part 1 where all four start on, so
    // that a draw which put defaults back would be noticed below.
    setRaw (*processor, param::on[1].id, 0.0f);
    setRaw (*processor, param::level[2].id, -10.0f);
    setRaw (*processor, param::key.id, 3.0f);
    setRaw (*processor, param::bars.id, 0.0f);
    setRaw (*processor, param::swing.id, 40.0f);
    setRaw (*processor, param::space.id, 60.0f);
    setRaw (*processor, param::bpm.id, 100.0f);
    setRaw (*processor, param::lights.id, 1.0f);
    setRaw (*processor, param::volume.id, -10.0f);
    setRaw (*processor, param::pump.id, 50.0f);
    setRaw (*processor, param::fill.id, 2.0f);

    std::map<juce::String, float> untouched;
    // Leaves out what a draw may change: four sounds, four patterns and the chords. The match is
    // on part of the identifier, and the count after the loop guards it, since one more match
    // would make the map too small.
    for (auto* parameter : processor->getParameters())
        if (const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            ! id.contains ("sound") && ! id.contains ("pattern") && id != param::chords.id)
            untouched[id] = rawValue (*processor, id.toRawUTF8());
    ASSERT_EQ (untouched.size(), static_cast<size_t> (numParameters) - 9);

    GestureCounter gestures;
    processor->addListener (&gestures);

    // Two generators with the same seed give the same sequence, so the second can predict what the
    // first hands to the processor.
    juce::Random random (20240611), replay (20240611);
    processor->randomize (random);
    processor->removeListener (&gestures);

    // The order is part of the check: each part's sound, then its pattern, and the chords last.
    // Swapping two rows would pair the replayed numbers with the wrong parameters. A range of 8
    // gives indices 0 to 7.
    const std::pair<const char*, int> draws[] = {
        { param::sound[0].id, 8 },   { param::pattern[0].id, 4 }, { param::sound[1].id, 4 },
        { param::pattern[1].id, 4 }, { param::sound[2].id, 4 },   { param::pattern[2].id, 4 },
        { param::sound[3].id, 8 },   { param::pattern[3].id, 6 }, { param::chords.id, 6 },
    };
    for (const auto& [id, range] : draws)
        EXPECT_EQ (rawValue (*processor, id), static_cast<float> (replay.nextInt (range))) << id;
    // The next number agrees only if both generators have advanced equally far, which catches a
    // draw that was made and thrown away.
    EXPECT_EQ (random.nextInt(), replay.nextInt()) << "exactly nine draws";

    for (const auto& [id, value] : untouched)
        EXPECT_EQ (rawValue (*processor, id.toRawUTF8()), value) << id;

    EXPECT_EQ (gestures.begun, 9);
    EXPECT_EQ (gestures.ended, 9);
    EXPECT_EQ (gestures.changed, 9);
}

TEST (Randomize, SetChoiceIgnoresUnknownIdentifiersAndClampsIndices)
{
    const auto processor = makeProcessor();
    GestureCounter gestures;
    processor->addListener (&gestures);

    // An unknown identifier must do nothing at all, not even open a gesture.
    processor->setChoice ("vm_not_there", 3);
    EXPECT_EQ (gestures.begun, 0);

    processor->setChoice (param::key.id, 4);
    EXPECT_EQ (rawValue (*processor, param::key.id), 4.0f);
    processor->setChoice (param::key.id, 40);
    // The key has twelve choices, so 40 is brought down to the last index, 11; likewise -3 comes
    // up to 0 below.
    EXPECT_EQ (rawValue (*processor, param::key.id), 11.0f);
    processor->setChoice (param::sound[2].id, -3);
    EXPECT_EQ (rawValue (*processor, param::sound[2].id), 0.0f);

    // A clamped index is still a full edit: three known identifiers, three gestures, each one
    // closed again.
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_EQ (gestures.ended, 3);
    processor->removeListener (&gestures);
}

TEST (Randomize, LeavesWhatIsLockedAndSendsOnlyTheDrawsItApplies)
{
    for (int i = 0; i < numLockables; ++i)
    {
        const auto item = static_cast<Lockable> (i);
        const auto processor = makeProcessor();
        processor->setLocked (item, true);
        ASSERT_TRUE (processor->isLocked (item));

        Locks locks;
        locks.set (item, true);
        juce::Random random (99), replay (99);
        // Worked out before the processor draws, because it starts from the values held now, and
        // with the same seed and lock as the real draw.
        const auto expected = randomLoop (processor->currentValues(), replay, locks);

        GestureCounter gestures;
        processor->addListener (&gestures);
        processor->randomize (random);
        processor->removeListener (&gestures);

        for (int p = 0; p < numParameters; ++p)
            EXPECT_EQ (processor->currentValues()[p], expected[p]) << lockableName (item) << " " << p;

        // The parts come first among the lockable items, and locking one holds back two draws, its
        // sound and its pattern, which leaves 7 gestures. Locking the chords leaves 8, and any
        // other item leaves all 9.
        const auto lockedDraws = i < numParts ? 2 : (item == Lockable::chords ? 1 : 0);
        EXPECT_EQ (gestures.begun, 9 - lockedDraws) << lockableName (item);
    }
}

// Builds three states, the user's own, a factory loop and a random one, then walks back and
// forward through them. The program number has to follow along with the values.
TEST (History, RandomAndFactoryLoopsAreEachOneStepBackAndEachStepIsOneGesture)
{
    const auto processor = makeProcessor();
    setRaw (*processor, param::swing.id, 33.0f);
    const auto own = heldValues (*processor);
    // Moving a parameter by hand is not a step, so there is nothing to go back to yet.
    EXPECT_FALSE (processor->canStepBack());

    processor->setCurrentProgram (5);
    const auto factory = heldValues (*processor);
    juce::Random random (3);
    processor->randomize (random);
    const auto drawn = heldValues (*processor);
    // Makes sure that the states differ, since otherwise the comparisons after each step could not
    // tell them apart.
    ASSERT_NE (drawn, factory);

    // The lights are the club's: going back and forth leaves them as they are now.
    setRaw (*processor, param::lights.id, 1.0f);
    const auto withLights = [] (std::array<float, numParameters> values)
    {
        values[(size_t) param::lights.slot] = 1.0f;
        return values;
    };

    GestureCounter gestures;
    processor->addListener (&gestures);
    EXPECT_TRUE (processor->stepBack());
    processor->removeListener (&gestures);
    EXPECT_TRUE (gestures.isOneGesture()) << gestures.order;
    EXPECT_EQ (heldValues (*processor), withLights (factory));
    EXPECT_EQ (processor->getCurrentProgram(), 5);

    EXPECT_TRUE (processor->stepBack());
    EXPECT_EQ (heldValues (*processor), withLights (own));
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_FALSE (processor->stepBack()) << "past the oldest";
    EXPECT_EQ (heldValues (*processor), withLights (own));

    EXPECT_TRUE (processor->stepForward());
    EXPECT_TRUE (processor->stepForward());
    EXPECT_EQ (heldValues (*processor), withLights (drawn));
    EXPECT_FALSE (processor->stepForward()) << "past the newest";

    // A new RANDOM after going back drops the steps forward.
    processor->stepBack();
    // The history stood at the factory loop, so the new draw takes the place of the old one after
    // it, and one step back must return to the factory loop.
    processor->randomize (random);
    EXPECT_FALSE (processor->canStepForward());
    EXPECT_TRUE (processor->stepBack());
    EXPECT_EQ (heldValues (*processor), withLights (factory));
}

TEST (History, ARandomThatChangesNothingIsNoStep)
{
    const auto processor = makeProcessor();
    // With every item locked a draw has nothing left to change, so neither it nor choosing program
    // 0 may add a step that would seem to do nothing when taken back.
    for (int i = 0; i < numLockables; ++i)
        processor->setLocked (static_cast<Lockable> (i), true);

    juce::Random random (8);
    processor->randomize (random);
    processor->setCurrentProgram (0);
    EXPECT_FALSE (processor->canStepBack());
}

} // namespace velmora
