// One simulated hour of hostile hosting, rendered as fast as it goes: random automation every block,
// random block sizes, sample rates, tempo changes, play and stop, and jumps of the host position.
// Fails when any output sample is not finite or leaves [-1, 1], or when a hit counter goes back.
// Prints the CPU cost per minute of audio so that a slow-down over time (denormals) shows.

#include "Names.h"
#include "plugin/Processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// Stands in for the host's transport. The main loop changes its fields between blocks and the
// processor reads them during processBlock on the same thread, so plain members are enough.
class RandomPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result is a host that gives no position at all, which differs from one that
        // leaves out only the tempo or the ppq position.
        if (! present)
            return {};

        PositionInfo info;
        if (tempo > 0.0)
            info.setBpm (tempo);
        if (hasPpq)
            info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
        return info;
    }

    bool present = true;
    bool isPlaying = false;
    bool hasPpq = true;
    double tempo = 124.0;
    double ppq = 0.0;
};

// Prints the first failure only, since one bad block could otherwise print a line for every sample
// in it.
struct Failure
{
    bool any = false;

    void report (const char* what, double simulatedSeconds)
    {
        if (! any)
            std::fprintf (stderr, "velmora-soak: %s at %.3f s of audio\n", what, simulatedSeconds);
        any = true;
    }
};

// Takes a copy because it sorts, while the caller still needs the minutes in order for its first
// and last figures. With an even count it returns the upper of the two middle values: 1, 2, 3, 4
// gives 3.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main (int argc, char** argv)
{
    // Counts seconds of audio, not of running time.
    const double simulatedSeconds = argc > 1 ? std::atof (argv[1]) : 3600.0;
    const juce::ScopedJuceInitialiser_GUI juce;

    velmora::Processor processor;
    RandomPlayHead playHead;
    processor.setPlayHead (&playHead);

    // The fixed seed makes a run repeatable. Adding or removing a single draw changes everything
    // that follows it.
    juce::Random random (20261216);
    const auto& parameters = processor.getParameters();
    const double sampleRates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    // Allocated at the largest block size once, so that the resizing in the loop can reuse the
    // memory.
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;

    Failure failure;
    int32_t lastHits[velmora::numParts] {};
    // With nextPrepare at 0 the first pass calls prepareToPlay before any block is processed.
    double elapsed = 0.0, nextPrepare = 0.0, sampleRate = 48000.0;
    long long blocks = 0, samples = 0;

    // CPU seconds spent per minute of audio; a denormal slow-down would make late minutes dearer.
    std::vector<double> nanosPerSample;
    double minuteCpu = 0.0;
    long long minuteSamples = 0;
    double nextMinute = 60.0;

    const auto start = std::chrono::steady_clock::now();

    while (elapsed < simulatedSeconds && ! failure.any)
    {
        if (elapsed >= nextPrepare)
        {
            sampleRate = random.nextBool() ? sampleRates[random.nextInt ((int) std::size (sampleRates))]
                                           : 22050.0 + random.nextDouble() * (192000.0 - 22050.0);
            // The announced block size is drawn apart from the real ones below, so blocks may be
            // larger or smaller than the processor was told.
            processor.prepareToPlay (sampleRate, 1 + random.nextInt (4096));
            nextPrepare = elapsed + 20.0 + random.nextDouble() * 100.0;
        }

        // Host-style automation: a few random parameters every block.
        for (int i = random.nextInt (4); i >= 0; --i)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        // One draw picks at most one transport event, the thresholds being running totals: 5 in
        // 1000 blocks toggle play, the next 3 jump, and from 16 upwards nothing happens. A jump
        // lands between -100 and 400 quarter notes.
        const auto event = random.nextInt (1000);
        if (event < 5)
            playHead.isPlaying = ! playHead.isPlaying;
        else if (event < 8)
            playHead.ppq = (random.nextDouble() - 0.2) * 500.0; // jumps, count-ins included
        else if (event < 12)
            playHead.tempo = random.nextDouble() * 450.0; // unusable tempos included
        else if (event < 14)
            processor.setPreview (! processor.isPreviewOn());
        else if (event < 15)
            playHead.present = ! playHead.present;
        else if (event < 16)
            playHead.hasPpq = ! playHead.hasPpq;

        const int numSamples = 1 + random.nextInt (4096);
        // The last argument keeps the existing allocation, and the samples are not cleared. The
        // processor therefore has to write the whole block itself.
        buffer.setSize (2, numSamples, false, false, true);

        // Only processBlock is timed, which keeps the automation and the checks below out of the
        // figures.
        const auto blockStart = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        minuteCpu += std::chrono::duration<double> (std::chrono::steady_clock::now() - blockStart).count();
        minuteSamples += numSamples;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The isfinite test is needed besides the limit, because a NaN compares false with 1
            // and would pass it.
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (data[i]) || std::abs (data[i]) > 1.0f)
                    failure.report ("output not finite or outside [-1, 1]", elapsed);
        }

        for (int p = 0; p < velmora::numParts; ++p)
        {
            // The last counts are kept when the processor is prepared again, so a counter that
            // restarts from zero there fails as well. An unchanged count is fine.
            const auto hits = processor.published().hits[p];
            if (hits < lastHits[p])
                failure.report ("a hit counter went back", elapsed);
            lastHits[p] = hits;
        }

        const double seconds = numSamples / sampleRate;
        // Quarter notes are seconds times tempo over 60: 0.01 s at 120 BPM moves on by 0.02. The
        // position advances even while it is withheld from the processor, so it has moved on when
        // it returns.
        if (playHead.isPlaying)
            playHead.ppq += seconds * (playHead.tempo > 0.0 ? playHead.tempo : 120.0) / 60.0;

        // Advanced after the checks, so a failure is reported with the time at which its block
        // began.
        elapsed += seconds;
        samples += numSamples;
        ++blocks;

        if (elapsed >= nextMinute)
        {
            // Gives nanoseconds per sample frame, so minutes at different sample rates can be
            // compared. A block lasts under 0.2 s even at 22050 Hz and cannot skip a whole minute.
            nanosPerSample.push_back (1e9 * minuteCpu / (double) minuteSamples);
            minuteCpu = 0.0;
            minuteSamples = 0;
            nextMinute += 60.0;
        }
    }

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // Both are end iterators when no full minute was completed, so they may be dereferenced only
    // inside the check below. An unfinished last minute is left out of the figures.
    const auto [fastest, slowest] = std::minmax_element (nanosPerSample.begin(), nanosPerSample.end());

    std::printf ("soak.audio_hours %.3f h\n", elapsed / 3600.0);
    std::printf ("soak.blocks %lld blocks\n", blocks);
    std::printf ("soak.samples %lld samples\n", samples);
    std::printf ("soak.wall_seconds %.1f s\n", wall);
    std::printf ("soak.realtime_x %.1f x\n", elapsed / wall);
    if (! nanosPerSample.empty())
    {
        std::printf ("soak.minute_ns_per_sample.median %.1f ns\n", median (nanosPerSample));
        std::printf ("soak.minute_ns_per_sample.first %.1f ns\n", nanosPerSample.front());
        std::printf ("soak.minute_ns_per_sample.last %.1f ns\n", nanosPerSample.back());
        std::printf ("soak.minute_ns_per_sample.min %.1f ns\n", *fastest);
        std::printf ("soak.minute_ns_per_sample.max %.1f ns\n", *slowest);
    }

    // The play head is declared after the processor and so is destroyed first; this keeps the
    // processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);
    std::printf ("%s\n",
                 failure.any ? "soak: FAILED" : "soak: output finite and within [-1, 1], hit counters only grew");
    return failure.any ? 1 : 0;
}
