#include "export/Stems.h"

#include "Names.h"
#include "ScratchFolder.h"
#include "engine/Engine.h"
#include "engine/Mixing.h"
#include "export/ExportPipeline.h"
#include "export/WavExport.h"
#include "params/FactoryLoops.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace velmora
{
namespace
{
    using test::contentsOf;
    using test::ScratchFolder;

    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                         buffer.getMagnitude (1, 0, buffer.getNumSamples()));
    }

    juce::AudioBuffer<float> decodeWav (const juce::MemoryBlock& bytes)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (! std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
                return false;
        return true;
    }

    // Every buffer a render keeps besides the loop, the parts' first and the reverb's return last; the
    // empty ones (no stem) left out.
    std::vector<const juce::AudioBuffer<float>*> stemsOf (const LoopParts& rendered)
    {
        std::vector<const juce::AudioBuffer<float>*> stems;
        for (const auto& part : rendered.parts)
            if (part.getNumChannels() > 0)
                stems.push_back (&part);
        if (rendered.space.getNumChannels() > 0)
            stems.push_back (&rendered.space);
        return stems;
    }

    ExportSnapshot factoryLoop (const char* name, double sampleRate)
    {
        const auto values = factoryLoops()[(size_t) factoryLoopIndex (name)].applyTo (ParameterValues());
        return takeSnapshot (values.settings(), values.mix(), ExportTarget::wholeLoop(), values.tempo(), sampleRate);
    }

    ExportSnapshot loopWith (void (*change) (Settings&, MixSettings&), double sampleRate)
    {
        Settings settings;
        MixSettings mix;
        change (settings, mix);
        return takeSnapshot (settings, mix, ExportTarget::wholeLoop(), 124.0, sampleRate);
    }

    juce::StringArray namesOf (const std::vector<StemFile>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.name);
        return names;
    }

    constexpr float lsb = 1.0f / 8388608.0f; // of a 24-bit sample
} // namespace

// The stems of a render add up to its loop before the loop's soft clip: the loop is the clip of their
// sum, to float rounding, so where the clip is idle it is their sum. The loop itself is what renderLoop
// renders, byte for byte, and so is its file; and the 24-bit files add up as the buffers do, to their
// rounding.
TEST (Stems, AddUpToTheLoopBeforeItsClip)
{
    struct Case
    {
        const char* name;
        ExportSnapshot snapshot;
        int stems; // parts switched on, and the reverb's return
        bool clips;
    };

    const Case cases[] = {
        { "the default loop", ExportSnapshot {}, 5, false },
        { "Sunrise Pads, with the most space of the factory loops, at 44.1 kHz", factoryLoop ("Sunrise Pads", 44100.0),
          5, false },
        { "clap and hats switched off",
          loopWith ([] (Settings& s, MixSettings&) { s.on[clap] = s.on[hats] = false; }, 48000.0), 3, false },
        { "one bar at 96 kHz", loopWith ([] (Settings& s, MixSettings&) { s.bars = 1; }, 96000.0), 5, false },
        { "Piano Anthem, its 8-bar phrase ending in a fill", factoryLoop ("Piano Anthem", 48000.0), 5, false },
        { "four bars at 96 kHz, loud enough for the clip to bend the peaks",
          loopWith (
              [] (Settings&, MixSettings& m)
              {
                  std::fill (std::begin (m.levelDb), std::end (m.levelDb), 3.0f);
                  m.volumeDb = 3.0f;
                  m.space = 0.5f;
              },
              96000.0),
          5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& s = c.snapshot;
        const auto rendered = renderLoopParts (s.settings, s.mix, s.bpm, s.sampleRate);
        const auto loop = renderLoop (s.settings, s.mix, s.bpm, s.sampleRate);
        ASSERT_TRUE (sameSamples (rendered.loop, loop)) << "the loop must be renderLoop's, byte for byte";

        const auto stems = stemsOf (rendered);
        ASSERT_EQ ((int) stems.size(), c.stems);
        for (const auto* stem : stems)
        {
            ASSERT_EQ (stem->getNumSamples(), loop.getNumSamples());
            ASSERT_GT (peakOf (*stem), 1e-3f);
        }

        const auto files = renderStems (s);
        ASSERT_EQ ((int) files.size(), c.stems + 2);
        EXPECT_EQ (files.front().bytes, encodeWav (loop, s.sampleRate, loopInfo (s.settings, s.bpm)));

        std::vector<juce::AudioBuffer<float>> decoded;
        for (size_t i = 0; i + 1 < files.size(); ++i)
            decoded.push_back (decodeWav (files[i].bytes));

        float worst = 0.0f, clipWork = 0.0f, worstInFiles = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < loop.getNumSamples(); ++i)
            {
                float sum = 0.0f, fileSum = 0.0f, loudest = 0.0f;
                for (const auto* stem : stems)
                {
                    sum += stem->getSample (channel, i);
                    loudest = std::max (loudest, std::abs (stem->getSample (channel, i)));
                }
                for (size_t k = 1; k < decoded.size(); ++k)
                    fileSum += decoded[k].getSample (channel, i);

                const float mixed = loop.getSample (channel, i);
                worst = std::max (worst, std::abs (dsp::softClip (sum) - mixed));
                clipWork = std::max (clipWork, std::abs (sum - mixed));

                // A 24-bit file holds nothing beyond full scale: a stem louder than that is cut in its file.
                if (std::abs (mixed) < 0.9f && loudest < 1.0f)
                    worstInFiles = std::max (worstInFiles, std::abs (fileSum - decoded[0].getSample (channel, i)));
            }

        EXPECT_LT (worst, 1e-6f);
        EXPECT_LT (worstInFiles, (float) files.size() * lsb) << worstInFiles / lsb << " LSB";
        if (c.clips)
            EXPECT_GT (clipWork, 1e-2f) << "the stems must not be clipped";
        else
            EXPECT_LT (clipWork, 1e-6f) << "the clip should have been idle";
    }
}

// Each stem joins its end to its start as the loop does: its start is what continuous playback of the
// same part (or of the reverb's return) sounds when the loop comes round again, tails and all, and its
// end is what it sounds just before.
TEST (Stems, EachLoopsAsSeamlesslyAsTheLoop)
{
    Settings settings;
    settings.bars = 1;
    settings.pattern[stabs] = 4; // long chords that ring up to the loop end
    MixSettings mix;
    mix.space = 0.6f;
    const double bpm = 120.0, rate = 44100.0;

    const auto rendered = renderLoopParts (settings, mix, bpm, rate);
    const auto length = rendered.loop.getNumSamples();
    const auto stems = stemsOf (rendered);
    ASSERT_EQ (stems.size(), 5u);

    // Three passes from silence, every part and the return on outputs of their own as the render has them.
    auto engine = std::make_unique<Engine>();
    engine->setMix (mix);
    engine->prepare (rate, 512);
    engine->setSettings (settings);

    std::vector<juce::AudioBuffer<float>> played (stems.size(), juce::AudioBuffer<float> (2, 3 * length));
    juce::AudioBuffer<float> main (2, 3 * length);
    for (int offset = 0; offset < 3 * length; offset += 512)
    {
        Engine::PartOutputs outputs;
        outputs.leaveMain = false;
        outputs.clip = false;
        for (int p = 0; p < numParts; ++p)
            outputs.parts[(size_t) p] = { played[(size_t) p].getWritePointer (0, offset),
                                          played[(size_t) p].getWritePointer (1, offset) };
        outputs.space = { played[numParts].getWritePointer (0, offset), played[numParts].getWritePointer (1, offset) };

        engine->process (main.getWritePointer (0, offset), main.getWritePointer (1, offset), outputs,
                         std::min (512, 3 * length - offset), offset * bpm / 60.0 / rate, bpm, true);
    }

    const int window = 4410;
    for (size_t k = 0; k < stems.size(); ++k)
    {
        SCOPED_TRACE (k < numParts ? names::part[k] : "Space");
        const auto& stem = *stems[k];

        float seamError = 0.0f, firstPassDifference = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < window; ++i)
            {
                seamError =
                    std::max (seamError, std::abs (stem.getSample (c, i) - played[k].getSample (c, 2 * length + i)));
                firstPassDifference =
                    std::max (firstPassDifference, std::abs (stem.getSample (c, i) - played[k].getSample (c, i)));
            }
            EXPECT_NEAR (stem.getSample (c, length - 1), played[k].getSample (c, 2 * length - 1), 1.0e-3f);
        }

        EXPECT_LT (seamError, 1.0e-3f);
        EXPECT_GT (firstPassDifference, 1.0e-3f) << "a stem of the first pass, without the tails, would not join";
    }
}

// A part switched off has no stem, and the reverb's return has one only when there is space and the
// clap or the stabs for it to hear. Every file has the name of its export, the loop's WAV first and
// its MIDI file last, both byte for byte the loop's exports.
TEST (Stems, EachPartSwitchedOnAndAHeardReturnHaveAFileUnderTheirExportNames)
{
    struct Case
    {
        std::array<bool, numParts> on;
        float space;
        int key;
        double bpm;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { { true, true, true, true },
          0.25f,
          9,
          124.0,
          { "QLM Velmora Loop Am 124 BPM.wav", "QLM Velmora Kick 124 BPM.wav", "QLM Velmora Clap 124 BPM.wav",
            "QLM Velmora Hats 124 BPM.wav", "QLM Velmora Stabs Am 124 BPM.wav", "QLM Velmora Space Am 124 BPM.wav",
            "QLM Velmora Loop Am 124 BPM.mid" } },
        { { true, false, true, true },
          0.0f,
          9,
          124.0,
          { "QLM Velmora Loop Am 124 BPM.wav", "QLM Velmora Kick 124 BPM.wav", "QLM Velmora Hats 124 BPM.wav",
            "QLM Velmora Stabs Am 124 BPM.wav", "QLM Velmora Loop Am 124 BPM.mid" } },
        { { true, false, true, false },
          0.6f,
          9,
          124.0,
          { "QLM Velmora Loop Am 124 BPM.wav", "QLM Velmora Kick 124 BPM.wav", "QLM Velmora Hats 124 BPM.wav",
            "QLM Velmora Loop Am 124 BPM.mid" } },
        { { false, false, false, true },
          0.3f,
          1,
          128.4,
          { "QLM Velmora Loop C#m 128 BPM.wav", "QLM Velmora Stabs C#m 128 BPM.wav",
            "QLM Velmora Space C#m 128 BPM.wav", "QLM Velmora Loop C#m 128 BPM.mid" } },
    };

    for (const auto& c : cases)
    {
        Settings settings;
        std::copy (c.on.begin(), c.on.end(), std::begin (settings.on));
        settings.key = c.key;
        settings.bars = 1;
        MixSettings mix;
        mix.space = c.space;
        const auto snapshot = takeSnapshot (settings, mix, ExportTarget::wholeLoop(), c.bpm, 22050.0);

        const auto files = renderStems (snapshot);
        SCOPED_TRACE (c.expected.joinIntoString (", "));
        EXPECT_EQ (stemFolderName (snapshot), c.expected[0].upToLastOccurrenceOf (".", false, false));
        ASSERT_EQ (namesOf (files), c.expected);
        EXPECT_EQ (files.front().bytes, renderExport (snapshot, ExportFormat::wav));
        EXPECT_EQ (files.back().bytes, renderExport (snapshot, ExportFormat::midi));
    }
}

TEST (Stems, AStoppedRenderGivesNoFiles)
{
    ExportProgress stopped;
    stopped.cancel();
    EXPECT_TRUE (renderStems (ExportSnapshot {}, &stopped).empty());
}

// The folder appears with every file in it, or not at all: nothing is left beside it, and a folder
// already there keeps what it holds.
TEST (StemFolder, AppearsWholeOrNotAtAll)
{
    // Made up of bytes that need no render: the folder only writes them.
    const std::vector<StemFile> files { { "loop.wav", juce::MemoryBlock (3 << 20, true) },
                                        { "kick.wav", juce::MemoryBlock (3 << 20, true) },
                                        { "loop.mid", juce::MemoryBlock (100, true) } };
    {
        const ScratchFolder scratch;
        const auto folder = scratch / "stems";
        ASSERT_TRUE (writeStemFolder (folder, files));

        EXPECT_EQ (scratch.fileNames(), juce::StringArray { "stems" });
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
        for (const auto& file : files)
            EXPECT_EQ (contentsOf (folder.getChildFile (file.name)), file.bytes) << file.name;

#if ! JUCE_WINDOWS
        // An ordinary folder, open to whoever the user's other new folders are open to.
        ASSERT_TRUE ((scratch / "made").createDirectory());
        struct stat made
        {
        }, stems {};
        ASSERT_EQ (stat ((scratch / "made").getFullPathName().toRawUTF8(), &made), 0);
        ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &stems), 0);
        EXPECT_EQ (stems.st_mode, made.st_mode);
#endif
    }

    {
        SCOPED_TRACE ("the folder is there already");
        const ScratchFolder scratch;
        const auto folder = scratch / "stems";
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("mine.wav").replaceWithText ("somebody's file"));

        EXPECT_FALSE (writeStemFolder (folder, files));
        EXPECT_EQ (scratch.fileNames(), juce::StringArray { "stems" });
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (folder.getChildFile ("mine.wav").loadFileAsString(), "somebody's file");
    }

    ExportProgress stopped;
    stopped.cancel();

    struct Failure
    {
        const char* name;
        std::vector<StemFile> files;
        ExportProgress* progress;
    };

    const Failure failures[] = {
        { "asked to stop", files, &stopped },
        { "nothing rendered", {}, nullptr },
    };

    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.name);
        const ScratchFolder scratch;
        EXPECT_FALSE (writeStemFolder (scratch / "stems", f.files, f.progress));
        EXPECT_TRUE (scratch.fileNames().isEmpty());
    }

#if ! JUCE_WINDOWS
    {
        SCOPED_TRACE ("the disk is full");
        const ScratchFolder scratch;
        {
            const test::FileSizeLimit full (1 << 20);
            EXPECT_FALSE (writeStemFolder (scratch / "stems", files));
        }
        EXPECT_TRUE (scratch.fileNames().isEmpty());
    }
#endif
}

} // namespace velmora
