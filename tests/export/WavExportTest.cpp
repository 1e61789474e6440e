/*
 * Checks the WAV encoder against the raw bytes of its files, walked by a small RIFF parser kept
 * here, so that chunk order, sizes and fields are compared without JUCE's reader; one test then
 * uses that reader to get the samples back. The parser yields only offsets and sizes, which the
 * tests add to the data pointer of the block they parsed, so that block must stay alive and
 * unchanged meanwhile. Synthetic ramps are the audio throughout. Tests about files on disk write
 * into a scratch folder, the others encode in memory.
 */
#include "export/WavExport.h"
#include "ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora
{
namespace
{
    struct Chunk
    {
        // Four characters with any trailing space kept, so the format chunk is "fmt " and not
        // "fmt".
        std::string id;
        // The offset counts from the start of the file, so the chunk's 8-byte header begins at
        // offset - 8.
        size_t offset, size; // of the chunk's body
    };

    // Reads an unsigned little-endian number of 1 to 4 bytes. It starts at the last byte, the
    // highest, and shifts it up as the lower ones come in: 2C 01 gives 1, then 1 * 256 + 44 = 300.
    uint32_t readLE (const uint8_t* p, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    // The chunks of a RIFF/WAVE file in order; empty when the file is not one or a chunk overruns it.
    std::vector<Chunk> chunksOf (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const uint8_t*> (data.getData());
        const auto size = data.getSize();

        // The length is tested first, so the comparisons never read past a short block and size -
        // 8 cannot wrap. The RIFF size counts everything after its own field, hence 8 less than
        // the file.
        if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0
            || readLE (bytes + 4, 4) != size - 8)
            return {};

        std::vector<Chunk> chunks;
        size_t pos = 12;
        while (pos < size)
        {
            // The id and size take 8 bytes, which must be there before they are read.
            if (pos + 8 > size)
                return {};

            const Chunk chunk { std::string ((const char*) bytes + pos, 4), pos + 8, readLE (bytes + pos + 4, 4) };
            if (chunk.offset + chunk.size > size)
                return {};

            chunks.push_back (chunk);
            // A body of odd length is followed by a pad byte its size doesn't count: 5 bytes at
            // offset 20 put the next header at 26. If the last pad byte is missing, pos ends one
            // past the file and the walk is rejected.
            pos = chunk.offset + chunk.size + (chunk.size & 1);
        }

        // A wrong size or a missing pad byte leaves the walk anywhere but at the end of the file.
        return pos == size ? chunks : std::vector<Chunk> {};
    }

    std::vector<std::string> idsOf (const std::vector<Chunk>& chunks)
    {
        std::vector<std::string> ids;
        for (const auto& c : chunks)
            ids.push_back (c.id);
        return ids;
    }

    // The first chunk with this id, or null. The pointer leads into the vector passed in, so it
    // holds only while that vector lives unchanged.
    const Chunk* find (const std::vector<Chunk>& chunks, const char* id)
    {
        const auto found = std::find_if (chunks.begin(), chunks.end(), [id] (const Chunk& c) { return c.id == id; });
        return found == chunks.end() ? nullptr : &*found;
    }

    // The bits are copied rather than the pointer cast, since p may be unaligned and a cast would
    // break the aliasing rules.
    float readFloatLE (const uint8_t* p)
    {
        const auto bits = readLE (p, 4);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // What the file was before it carried any metadata: the same buffer through JUCE's writer alone.
    juce::MemoryBlock plainWav (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        // The inner scope destroys the writer, and the stream it owns, before the block is
        // returned: only then are the header's sizes final and the block cut to the length
        // written.
        juce::MemoryBlock bytes;
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        return bytes;
    }

    const LoopInfo aMinor124 { 16, 124.0, 69 };

    // The left channel rises from -0.8 towards 0.8 while the right falls from 0.5 towards -0.5:
    // swapped channels would show, and nothing reaches full scale. With no samples the loop
    // doesn't run, so nothing is divided by zero.
    juce::AudioBuffer<float> ramps (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (float) i / (float) numSamples;
            buffer.setSample (0, i, 1.6f * x - 0.8f);
            buffer.setSample (1, i, 0.5f - x);
        }
        return buffer;
    }
} // namespace

TEST (WavExport, FileIs24BitStereoPcmWithTheLoopChunksBetweenFormatAndData)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    const auto buffer = ramps (1001);

    ASSERT_TRUE (writeWav (target, buffer, 44100.0, aMinor124));

    const auto data = test::contentsOf (target);
    const auto chunks = chunksOf (data);
    ASSERT_FALSE (chunks.empty());

    // JUCE's writer reserves room for a 64-bit header with an all-zero padding chunk (its switch to
    // drop it writes a wrong RIFF size); the loop's own chunks come after the format.
    const auto ids = idsOf (chunks);
    // The checks below index chunks by position, so the test stops here if the order differs.
    ASSERT_EQ (ids, (std::vector<std::string> { "JUNK", "fmt ", "smpl", "acid", "data" }));
    const auto* padding = static_cast<const uint8_t*> (data.getData()) + chunks[0].offset;
    EXPECT_TRUE (std::all_of (padding, padding + chunks[0].size, [] (uint8_t b) { return b == 0; }));

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto& fmt = chunks[1];
    ASSERT_EQ (fmt.size, 16u);
    EXPECT_EQ (readLE (bytes + fmt.offset, 2), 1u); // integer PCM
    EXPECT_EQ (readLE (bytes + fmt.offset + 2, 2), 2u);
    EXPECT_EQ (readLE (bytes + fmt.offset + 4, 4), 44100u);
    // A frame is 2 channels of 3 bytes, 6 in all, which gives the byte rate here, the block size
    // below and the 6006 data bytes of 1001 frames.
    EXPECT_EQ (readLE (bytes + fmt.offset + 8, 4), 44100u * 6);
    EXPECT_EQ (readLE (bytes + fmt.offset + 12, 2), 6u);
    EXPECT_EQ (readLE (bytes + fmt.offset + 14, 2), 24u);
    EXPECT_EQ (chunks.back().size, 1001u * 6);
}

TEST (WavExport, LoopChunksHoldEveryFieldWhereSamplersAndHostsReadIt)
{
    const struct
    {
        LoopInfo loop;
        double sampleRate;
        int frames;
        // The period is a billion over the rate, rounded to nearest: 22675.7 at 44.1 kHz becomes
        // 22676.
        uint32_t samplePeriod, loops;
    } cases[] = {
        { { 16, 124.0, 69 }, 48000.0, 371613, 20833, 1 },
        { { 4, 100.0, 60 }, 44100.0, 105840, 22676, 1 },
        { { 8, 87.5, 71 }, 96000.0, 526629, 10417, 1 },
        // An empty file has no frame to end a loop on, so it names none.
        { { 4, 124.0, 62 }, 48000.0, 0, 20833, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.loop.bpm << " BPM at " << c.sampleRate << " Hz, " << c.frames
                                         << " frames");

        const auto data = encodeWav (ramps (c.frames), c.sampleRate, c.loop);
        const auto chunks = chunksOf (data);
        const auto* smpl = find (chunks, "smpl");
        const auto* acid = find (chunks, "acid");
        ASSERT_TRUE (smpl != nullptr && acid != nullptr);

        // smpl: the sampler header, then one loop of 24 bytes.
        const auto* s = static_cast<const uint8_t*> (data.getData()) + smpl->offset;
        // The size holds for the empty file too: the loop's 24 bytes are there even when the count
        // says 0.
        ASSERT_EQ (smpl->size, 36u + 24u);
        EXPECT_EQ (readLE (s + 0, 4), 0u) << "manufacturer";
        EXPECT_EQ (readLE (s + 4, 4), 0u) << "product";
        EXPECT_EQ (readLE (s + 8, 4), c.samplePeriod) << "nanoseconds per sample";
        EXPECT_EQ (readLE (s + 12, 4), (uint32_t) c.loop.rootNote) << "unity note";
        EXPECT_EQ (readLE (s + 16, 4), 0u) << "pitch fraction";
        EXPECT_EQ (readLE (s + 20, 4), 0u) << "SMPTE format";
        EXPECT_EQ (readLE (s + 24, 4), 0u) << "SMPTE offset";
        EXPECT_EQ (readLE (s + 28, 4), c.loops) << "loops";
        EXPECT_EQ (readLE (s + 32, 4), 0u) << "sampler data";
        // With 0 frames the expected end, frames - 1, would wrap round to 4294967295.
        if (c.loops == 1)
        {
            EXPECT_EQ (readLE (s + 36, 4), 0u) << "cue point";
            EXPECT_EQ (readLE (s + 40, 4), 0u) << "forward";
            EXPECT_EQ (readLE (s + 44, 4), 0u) << "start";
            EXPECT_EQ (readLE (s + 48, 4), (uint32_t) c.frames - 1) << "end, the last frame";
            EXPECT_EQ (readLE (s + 52, 4), 0u) << "fraction";
            EXPECT_EQ (readLE (s + 56, 4), 0u) << "plays forever";
        }

        // acid: a stretchable loop with its root note.
        const auto* a = static_cast<const uint8_t*> (data.getData()) + acid->offset;
        ASSERT_EQ (acid->size, 24u);
        EXPECT_EQ (readLE (a + 0, 4), 0x06u) << "root note set, stretch, not a one-shot";
        EXPECT_EQ (readLE (a + 4, 2), (uint32_t) c.loop.rootNote) << "root note";
        EXPECT_EQ (readLE (a + 6, 2), 0u);
        EXPECT_EQ (readLE (a + 8, 4), 0u);
        EXPECT_EQ (readLE (a + 12, 4), (uint32_t) c.loop.beats) << "beats";
        EXPECT_EQ (readLE (a + 16, 2), 4u) << "meter denominator";
        EXPECT_EQ (readLE (a + 18, 2), 4u) << "meter numerator";
        // An exact comparison works because each tempo in the cases, 87.5 included, is exactly
        // representable as a float.
        EXPECT_EQ (readFloatLE (a + 20), (float) c.loop.bpm) << "tempo";
    }
}

// A reader that skips the loop chunks must find the file it found before they were added.
TEST (WavExport, TheLoopChunksAreAllThatIsAddedToAPlainFile)
{
    const struct
    {
        int frames;
        double sampleRate;
    } cases[] = { { 1001, 44100.0 }, { 4800, 48000.0 }, { 77, 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames at " << c.sampleRate << " Hz");

        const auto buffer = ramps (c.frames);
        const auto plain = plainWav (buffer, c.sampleRate);
        const auto tagged = encodeWav (buffer, c.sampleRate, aMinor124);
        const auto chunks = chunksOf (tagged);
        ASSERT_EQ (idsOf (chunks), (std::vector<std::string> { "JUNK", "fmt ", "smpl", "acid", "data" }));

        // Rebuilds the file from its 12-byte RIFF header and every chunk but the two, each with
        // its own header and pad byte.
        juce::MemoryOutputStream without;
        without.write (tagged.getData(), 12);
        for (const auto& chunk : chunks)
            if (chunk.id != "smpl" && chunk.id != "acid")
                without.write (static_cast<const char*> (tagged.getData()) + chunk.offset - 8,
                               8 + chunk.size + (chunk.size & 1));
        without.flush();

        auto stripped = without.getMemoryBlock();
        // The copied size still counts the dropped chunks, so it is rewritten, lowest byte first,
        // at bytes 4 to 7.
        const auto riffSize = (uint32_t) stripped.getSize() - 8;
        for (int i = 0; i < 4; ++i)
            stripped[4 + i] = (char) ((riffSize >> (8 * i)) & 0xff);

        EXPECT_EQ (stripped, plain);
    }
}

TEST (WavExport, SamplesReadBackAt24BitPrecision)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    const auto buffer = ramps (4800);
    ASSERT_TRUE (writeWav (target, buffer, 48000.0, aMinor124));

    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true has it deleted as well if it can't be
    // opened as a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> back (2, 4800);
    ASSERT_TRUE (reader->read (&back, 0, 4800, 0, true, true));

    // The tolerance is about eight 24-bit steps, far below a 16-bit step of about 3e-5, so samples
    // cut to 16 bits would fail. Every seventh frame is compared.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; i += 7)
            ASSERT_NEAR (back.getSample (c, i), buffer.getSample (c, i), 1.0e-6) << c << " " << i;
}

TEST (WavExport, CreatesMissingFoldersAndReplacesAnOldFile)
{
    const test::ScratchFolder scratch;
    const auto target = (scratch / "Quillmere").getChildFile ("Velmora Exports").getChildFile ("loop.wav");

    ASSERT_TRUE (writeWav (target, ramps (9000), 48000.0, aMinor124));
    const auto firstSize = target.getSize();

    // The second file is much shorter, so old bytes left behind its end would show in the size or
    // break the chunk walk.
    ASSERT_TRUE (writeWav (target, ramps (100), 48000.0, aMinor124));
    EXPECT_LT (target.getSize(), firstSize);
    EXPECT_EQ (chunksOf (test::contentsOf (target)).back().size, 600u);
    // A temporary or backup file left beside the target would raise the count.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

} // namespace velmora
