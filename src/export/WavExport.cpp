#include "WavExport.h"

#include "SafeFileWrite.h"
#include "WarmUp.h"
#include "engine/Engine.h"
#include "loop/Phrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

namespace velmora
{

namespace
{
    // Also handed to planWarmUp, whose positions are multiples of it, so a part joins exactly at a
    // block's first sample.
    constexpr int renderBlock = 512;

    // About ten seconds of tones at 48 kHz: all that a dense piano loop strikes again and again. Beyond it
    // the notes work their samples out as in the plug-in; more would mostly keep long notes that are struck
    // once or twice, and a pack holds one memory for each of its threads.
    constexpr size_t toneMemoryBytes = 8 << 20;

    int loopSamples (double loopBeats, double bpm, double sampleRate)
    {
        // 16 beats at 120 bpm and 48000 Hz give 384000 samples. A tempo of 0 makes the quotient
        // infinite, which ends up as length 0.
        const auto samples = std::round (loopBeats * 60.0 / bpm * sampleRate);
        return std::isfinite (samples) && samples > 0.0 ? (int) samples : 0;
    }

    // What JUCE's writer turns into the `smpl` and `acid` chunks. The acid chunk marks the file as a loop
    // (not a one-shot) that a host may stretch to its own tempo; the smpl loop plays forever, forwards,
    // and ends on the last frame, which the smpl chunk counts inclusively.
    juce::StringPairArray loopMetadata (const LoopInfo& loop, double sampleRate, int numFrames)
    {
        const auto rootNote = juce::String (loop.rootNote);

        juce::StringPairArray metadata;
        metadata.set (juce::WavAudioFormat::acidOneShot, "0");
        metadata.set (juce::WavAudioFormat::acidStretch, "1");
        metadata.set (juce::WavAudioFormat::acidRootSet, "1");
        metadata.set (juce::WavAudioFormat::acidRootNote, rootNote);
        metadata.set (juce::WavAudioFormat::acidBeats, juce::String (loop.beats));
        metadata.set (juce::WavAudioFormat::acidNumerator, "4");
        metadata.set (juce::WavAudioFormat::acidDenominator, "4");
        metadata.set (juce::WavAudioFormat::acidTempo, juce::String (loop.bpm));

        metadata.set ("MidiUnityNote", rootNote);
        metadata.set ("SamplePeriod", juce::String (juce::roundToInt (1.0e9 / sampleRate)));

        // An empty file has no last frame to end a loop on.
        metadata.set ("NumSampleLoops", numFrames > 0 ? "1" : "0");
        metadata.set ("Loop0Type", "0");
        metadata.set ("Loop0Start", "0");
        metadata.set ("Loop0End", juce::String (numFrames - 1));
        return metadata;
    }

    // Every WAV file is written here, so that each carries the loop's metadata.
    bool writeWavTo (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     const LoopInfo& loop)
    {
        // The writer deletes its stream when it is done, so it gets a borrowed view of the one being checked.
        auto borrowed = std::make_unique<BorrowedStream> (out);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            borrowed.get(), sampleRate, 2, 24, loopMetadata (loop, sampleRate, buffer.getNumSamples()), 0));

        if (writer == nullptr)
            return false;

        borrowed.release();
        const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());

        // Destroying the writer completes the header; if that fails, the outer checks notice.
        writer.reset();
        return written;
    }

    // One output of the render: the buffer that keeps its second pass, the block the engine plays into
    // where a block holds some of the first, and where the engine is told to play it.
    struct Kept
    {
        juce::AudioBuffer<float>* buffer;
        juce::AudioBuffer<float> block;
        Engine::PartOutput* output;
    };

    // Plays the loop twice, back to back, and keeps the second pass of the main mix in the loop and,
    // with parts, of the part and space outputs in their buffers. The first pass only warms the voices
    // and the reverb up, and only with what the loop's end still hears of it.
    LoopParts render (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate, bool parts,
                      ExportProgress* progress, bool kickUnheard = false)
    {
        auto engine = std::make_unique<Engine>();
        engine->setMix (mix);
        engine->prepare (sampleRate, renderBlock);
        engine->setSettings (settings);
        engine->silence (kick, kickUnheard);

        dsp::ToneMemory tones (toneMemoryBytes);
        engine->keepTones (&tones);

        const auto length = loopSamples (engine->getEvents().loopBeats, bpm, sampleRate);
        LoopParts rendered;

        // The outputs carry copies, so the main mix, the loop, stays exactly as it is without them.
        Engine::PartOutput main;
        Engine::PartOutputs outputs;
        outputs.leaveMain = false;
        outputs.clip = false;

        std::vector<Kept> kept;
        auto keep = [&] (juce::AudioBuffer<float>& buffer, Engine::PartOutput& output) {
            kept.push_back ({ &buffer, juce::AudioBuffer<float> (2, renderBlock), &output });
        };

        keep (rendered.loop, main);
        if (parts)
        {
            for (int part = 0; part < numParts; ++part)
                if (settings.on[part])
                    keep (rendered.parts[(size_t) part], outputs.parts[(size_t) part]);

            if (mix.space > Engine::leastSpace && (settings.on[clap] || settings.on[stabs]))
                keep (rendered.space, outputs.space);
        }

        // The system hands out fresh memory a page at a time, as each is first touched: for the stems of a
        // long loop that takes a sixth as long as the render. So each buffer is made and touched on a
        // thread of its own while the engine plays the first pass, which keeps nothing.
        std::vector<std::future<void>> ready;
        for (auto& k : kept)
            ready.push_back (std::async (
                [buffer = k.buffer, length]
                {
                    buffer->setSize (2, length);
                    for (int channel = 0; channel < 2; ++channel)
                        juce::FloatVectorOperations::clear (buffer->getWritePointer (channel), length);
                }));

        const auto warmUp = planWarmUp (engine->getEvents(), mix, sampleRate, bpm, length, renderBlock);
        const auto total = 2 * (juce::int64) length;

        for (auto offset = warmUp.start; offset < total; offset += renderBlock)
        {
            if (offset + renderBlock > length)
                for (auto& buffer : ready)
                    if (buffer.valid())
                        buffer.get();

            if (progress != nullptr)
            {
                if (progress->shouldStop())
                    return {};

                progress->reach ((float) (offset - warmUp.start) / (float) (total - warmUp.start));
            }

            for (int part = 0; part < numParts; ++part)
                engine->leaveOut (part, offset < warmUp.partStart[part]);

            // A block wholly inside the second pass is played straight into the buffers that keep it.
            const auto direct = offset >= length;
            for (auto& k : kept)
                *k.output = direct ? Engine::PartOutput { k.buffer->getWritePointer (0, (int) (offset - length)),
                                                          k.buffer->getWritePointer (1, (int) (offset - length)) }
                                   : Engine::PartOutput { k.block.getWritePointer (0), k.block.getWritePointer (1) };

            const auto numSamples = (int) std::min<juce::int64> (total - offset, renderBlock);
            const auto startBeat = (double) offset * bpm / 60.0 / sampleRate;
            engine->process (main.left, main.right, outputs, numSamples, startBeat, bpm, true);

            const auto keepFrom = std::max<juce::int64> (offset, length);
            const auto keepTo = offset + numSamples;

            for (auto& k : kept)
                for (int channel = 0; channel < 2 && ! direct && keepFrom < keepTo; ++channel)
                    k.buffer->copyFrom (channel, (int) (keepFrom - length), k.block, channel, (int) (keepFrom - offset),
                                        (int) (keepTo - keepFrom));
        }

        return rendered;
    }
} // namespace

juce::AudioBuffer<float> renderLoop (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                                     ExportProgress* progress, bool kickUnheard)
{
    return render (settings, mix, bpm, sampleRate, false, progress, kickUnheard).loop;
}

LoopParts renderLoopParts (const Settings& settings, const MixSettings& mix, double bpm, double sampleRate,
                           ExportProgress* progress)
{
    return render (settings, mix, bpm, sampleRate, true, progress);
}

LoopInfo loopInfo (const Settings& settings, double bpm)
{
    // The beats are the ones the loop is built from, its whole phrase when it has a fill, and the key
    // is read as buildLoop reads it.
    return { 4 * phraseOf (settings).bars, bpm, 60 + std::clamp (settings.key, 0, 11) };
}

juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const LoopInfo& loop)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);

    if (! writeWavTo (out, buffer, sampleRate, loop))
        return {};

    out.flush();
    return bytes;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, const LoopInfo& loop)
{
    return writeFileSafely (file, 1 << 20,
                            [&] (juce::OutputStream& out) { return writeWavTo (out, buffer, sampleRate, loop); });
}

} // namespace velmora
