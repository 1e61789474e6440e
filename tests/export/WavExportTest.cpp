/*
 * Checks exported WAV files at two levels: the raw bytes, through a small RIFF parser, and the
 * decoded samples, through JUCE's own reader. The tests write generated ramps into a scratch
 * folder and load the result back. The parser returns no chunks for a malformed file, so the
 * layout test first requires a non-empty list and the exact chunk order before it indexes into
 * them. Sizes are worked out from six bytes per frame, two channels of three bytes each.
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
        std::string id;
        size_t offset, size; // of the chunk's body
    };

    // Starts at the last byte, the most significant one, and shifts it up as lower bytes join: 44
    // AC 00 00 in hex gives 0xAC44, or 44100. The result holds at most four bytes.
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

        // The length test comes first because the comparisons read the first 12 bytes. The RIFF
        // size field leaves out its own 8-byte header, hence size - 8, and a file with extra bytes
        // at its end is rejected too.
        if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0
            || readLE (bytes + 4, 4) != size - 8)
            return {};

        std::vector<Chunk> chunks;
        for (size_t pos = 12; pos < size;)
        {
            // A chunk header takes 8 bytes, four of id and four of size, which must be there
            // before they are read.
            if (pos + 8 > size)
                return {};

            const Chunk chunk { std::string ((const char*) bytes + pos, 4), pos + 8, readLE (bytes + pos + 4, 4) };
            if (chunk.offset + chunk.size > size)
                return {};

            chunks.push_back (chunk);
            // RIFF chunks start on even offsets, and the pad byte is not counted in the size: a
            // 5-byte body at offset 20 is followed by a chunk at 26. If the pad byte is absent
            // after the last chunk, pos passes the end and the loop simply stops.
            pos = chunk.offset + chunk.size + (chunk.size & 1);
        }
        return chunks;
    }

    // The left channel rises from -0.8 and the right falls from 0.5, so swapped channels would be
    // noticed. Both stay within full scale, so clipping cannot alter them.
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

TEST (WavExport, FileIsPlain24BitStereoPcmWithoutMetadata)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    const auto buffer = ramps (1001);

    ASSERT_TRUE (writeWav (target, buffer, 44100.0));

    const auto data = test::contentsOf (target);
    const auto chunks = chunksOf (data);
    ASSERT_FALSE (chunks.empty());

    // JUCE's writer reserves room for a 64-bit header with an all-zero padding chunk (its switch to
    // drop it writes a wrong RIFF size); anything else would be metadata.
    std::vector<std::string> ids;
    for (const auto& c : chunks)
        ids.push_back (c.id);
    // Must stop the test on a mismatch, since the lines below index chunks 0 to 2.
    ASSERT_EQ (ids, (std::vector<std::string> { "JUNK", "fmt ", "data" }));
    const auto* padding = static_cast<const uint8_t*> (data.getData()) + chunks[0].offset;
    EXPECT_TRUE (std::all_of (padding, padding + chunks[0].size, [] (uint8_t b) { return b == 0; }));

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto& fmt = chunks[1];
    ASSERT_EQ (fmt.size, 16u);
    EXPECT_EQ (readLE (bytes + fmt.offset, 2), 1u); // integer PCM
    EXPECT_EQ (readLE (bytes + fmt.offset + 2, 2), 2u);
    EXPECT_EQ (readLE (bytes + fmt.offset + 4, 4), 44100u);
    // Bytes per second: 44100 frames of 6 bytes, 264600.
    EXPECT_EQ (readLE (bytes + fmt.offset + 8, 4), 44100u * 6);
    EXPECT_EQ (readLE (bytes + fmt.offset + 12, 2), 6u);
    EXPECT_EQ (readLE (bytes + fmt.offset + 14, 2), 24u);
    EXPECT_EQ (chunks[2].size, 1001u * 6);
}

TEST (WavExport, SamplesReadBackAt24BitPrecision)
{
    const test::ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    const auto buffer = ramps (4800);
    ASSERT_TRUE (writeWav (target, buffer, 48000.0));

    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream; the true flag has the stream deleted if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> back (2, 4800);
    ASSERT_TRUE (reader->read (&back, 0, 4800, 0, true, true));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; i += 7)
            ASSERT_NEAR (back.getSample (c, i), buffer.getSample (c, i), 1.0e-6) << c << " " << i;
}

TEST (WavExport, CreatesMissingFoldersAndReplacesAnOldFile)
{
    const test::ScratchFolder scratch;
    const auto target = (scratch / "Quillmere").getChildFile ("Velmora Exports").getChildFile ("loop.wav");

    ASSERT_TRUE (writeWav (target, ramps (9000), 48000.0));
    const auto firstSize = target.getSize();

    // The second export is much shorter, 600 bytes of audio after 54000, so a tail of the first
    // one left in place would show in the file size.
    ASSERT_TRUE (writeWav (target, ramps (100), 48000.0));
    EXPECT_LT (target.getSize(), firstSize);
    EXPECT_EQ (chunksOf (test::contentsOf (target)).back().size, 600u);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

} // namespace velmora
