// The loop chunks as another program reads them: libsndfile, which hosts and sample tools build on.

#include "ScratchFolder.h"
#include "export/ExportPipeline.h"
#include "export/Stems.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>

namespace velmora
{
namespace
{
    struct ReadBack
    {
        SF_INFO info {};
        bool hasLoopInfo = false, hasInstrument = false;
        SF_LOOP_INFO loop {};
        SF_INSTRUMENT instrument {};
    };

    ReadBack readBack (const juce::File& file)
    {
        ReadBack back;
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &back.info);
        if (sound == nullptr)
            return {};

        back.hasLoopInfo = sf_command (sound, SFC_GET_LOOP_INFO, &back.loop, sizeof (back.loop)) == SF_TRUE;
        back.hasInstrument =
            sf_command (sound, SFC_GET_INSTRUMENT, &back.instrument, sizeof (back.instrument)) == SF_TRUE;
        sf_close (sound);
        return back;
    }

    ReadBack readBack (const juce::MemoryBlock& bytes)
    {
        const test::ScratchFolder scratch;
        const auto file = scratch / "loop.wav";
        return file.replaceWithData (bytes.getData(), bytes.getSize()) ? readBack (file) : ReadBack {};
    }

    // A loop of `frames` frames that libsndfile reads as one at `bpm` with `beats` and `rootNote`.
    void expectLoop (const ReadBack& back, sf_count_t frames, double bpm, int beats, int rootNote)
    {
        EXPECT_EQ (back.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_EQ (back.info.channels, 2);
        EXPECT_EQ (back.info.frames, frames);

        ASSERT_TRUE (back.hasLoopInfo) << "no acid chunk";
        EXPECT_EQ (back.loop.loop_mode, SF_LOOP_FORWARD) << "a one-shot";
        EXPECT_EQ (back.loop.num_beats, beats);
        EXPECT_FLOAT_EQ ((float) back.loop.bpm, (float) bpm);
        EXPECT_EQ (back.loop.root_key, rootNote);
        EXPECT_EQ (back.loop.time_sig_num, 4);
        EXPECT_EQ (back.loop.time_sig_den, 4);

        ASSERT_TRUE (back.hasInstrument) << "no smpl chunk";
        EXPECT_EQ ((int) back.instrument.basenote, rootNote);
        ASSERT_EQ (back.instrument.loop_count, 1);
        EXPECT_EQ (back.instrument.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ (back.instrument.loops[0].start, 0u);
        // libsndfile gives the end one past the last frame.
        EXPECT_EQ (back.instrument.loops[0].end, (unsigned int) frames);
        EXPECT_EQ (back.instrument.loops[0].count, 0u) << "forever";
    }
} // namespace

TEST (WavMetadata, LibsndfileReadsTheLoopsTempoBeatsAndKey)
{
    const struct
    {
        int key, bars;
        double bpm, sampleRate;
        int beats, rootNote;
    } cases[] = {
        { 9, 4, 124.0, 48000.0, 16, 69 }, // A minor, the plug-in's own loop
        { 0, 1, 100.0, 44100.0, 4, 60 }, // C
        { 11, 2, 87.5, 96000.0, 8, 71 }, // B
        { 6, 2, 124.0, 44100.0, 8, 66 }, // F#
        { 3, 3, 128.3, 48000.0, 16, 63 }, // D#; three bars make a loop of four
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << ", " << c.bars << " bars, " << c.bpm << " BPM at "
                                         << c.sampleRate << " Hz");

        Settings settings;
        settings.key = c.key;
        settings.bars = c.bars;

        // The samples do not matter here, only that there are as many as the loop lasts.
        const auto frames = (int) std::lround (c.beats * 60.0 / c.bpm * c.sampleRate);
        juce::AudioBuffer<float> silence (2, frames);
        silence.clear();

        expectLoop (readBack (encodeWav (silence, c.sampleRate, loopInfo (settings, c.bpm))), frames, c.bpm, c.beats,
                    c.rootNote);
    }
}

TEST (WavMetadata, TheWholeLoopAndEachPartAloneCarryTheSnapshotsLoop)
{
    Settings settings;
    settings.key = 2;
    settings.bars = 1;

    for (const auto target : { ExportTarget::wholeLoop(), ExportTarget::only (clap) })
    {
        SCOPED_TRACE (target.name());

        // One bar at 100 BPM lasts 2.4 seconds.
        const auto snapshot = takeSnapshot (settings, {}, target, 100.0, 44100.0);
        expectLoop (readBack (renderExport (snapshot, ExportFormat::wav)), 105840, 100.0, 4, 62);
    }
}

// Each stem tells what the loop's own file tells: its tempo, beats and key, and one loop over it all.
TEST (WavMetadata, EveryStemCarriesTheLoopsLoop)
{
    Settings settings;
    settings.key = 2;
    settings.bars = 1;
    MixSettings mix;
    mix.space = 0.5f;

    const auto files = renderStems (takeSnapshot (settings, mix, ExportTarget::wholeLoop(), 100.0, 44100.0));
    ASSERT_EQ (files.size(), 7u) << "the loop, four parts, the reverb's return and the MIDI file";

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        if (file.name.endsWith (".wav"))
            expectLoop (readBack (file.bytes), 105840, 100.0, 4, 62);
    }
}

} // namespace velmora
