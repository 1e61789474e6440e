// export.wav_4bar_80bpm_ms: the whole-loop WAV export as the editor runs it on the message thread,
// render and write, for the longest loop there is: 4 bars at the slowest tempo, at 48 kHz. The user
// waits for it. The render and the write are also shown alone, to tell where the time goes.
// export.one_pass_4bar_80bpm_ms: one pass of the same loop through an engine of its own, from silence;
// export.wav_vs_one_pass_x: what the export costs in such passes.
// export.stems_4bar_80bpm_ms: the stem folder of the same loop, render and write: the loop's WAV and
// MIDI files, a stem for each of the four parts and one for the reverb's return, all from one render;
// export.stems_vs_wav_x: what it costs in whole-loop WAV exports made the same way, as the export job
// and the command line make them (render, encode, write the bytes). At most 1.25, since one pass of
// the engine feeds every stem; what is left is the memory and the disk for six files instead of one.
// Each figure is the median of several runs after a warm-up.

#include "Bench.h"

#include "engine/Engine.h"
#include "export/Stems.h"
#include "export/UniqueFolder.h"
#include "export/WavExport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double bpm = 80.0;
constexpr double sampleRate = 48000.0;
constexpr int runs = 7;

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double medianMs (const std::function<void()>& run)
{
    run();

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back (velmora::bench::secondsFor (run) * 1000.0);

    return median (ms);
}

// Runs taken in turns, so that a change of load on the shared machine weighs on both alike. tidy, when
// given, runs untimed after each run of first.
std::pair<double, double> medianMsInTurns (
    const std::function<void()>& first, const std::function<void()>& second, const std::function<void()>& tidy = [] {})
{
    first();
    tidy();
    second();

    std::vector<double> firstMs, secondMs;
    for (int i = 0; i < runs; ++i)
    {
        firstMs.push_back (velmora::bench::secondsFor (first) * 1000.0);
        tidy();
        secondMs.push_back (velmora::bench::secondsFor (second) * 1000.0);
    }

    return { median (firstMs), median (secondMs) };
}

void playOnePass (const velmora::Settings& settings, const velmora::MixSettings& mix)
{
    constexpr int blockSize = 512;

    auto engine = std::make_unique<velmora::Engine>();
    engine->setMix (mix);
    engine->prepare (sampleRate, blockSize);
    engine->setSettings (settings);

    const auto length = static_cast<int> (std::round (engine->getEvents().loopBeats * 60.0 / bpm * sampleRate));
    juce::AudioBuffer<float> loop (2, length);

    for (int offset = 0; offset < length; offset += blockSize)
        engine->process (loop.getWritePointer (0, offset), loop.getWritePointer (1, offset),
                         std::min (blockSize, length - offset), offset * bpm / 60.0 / sampleRate, bpm, true);
}

void exportFigures (const velmora::bench::Reporter& r)
{
    const velmora::Settings settings; // 4 bars, every part on
    const velmora::MixSettings mix;
    const juce::TemporaryFile file (".wav");

    auto render = [&] { return velmora::renderLoop (settings, mix, bpm, sampleRate); };
    const auto info = velmora::loopInfo (settings, bpm);

    if (r.wants ("export.wav_4bar_80bpm_ms") || r.wants ("export.one_pass_4bar_80bpm_ms")
        || r.wants ("export.wav_vs_one_pass_x"))
    {
        const auto [wavMs, passMs] =
            medianMsInTurns ([&] { velmora::writeWav (file.getFile(), render(), sampleRate, info); },
                             [&] { playOnePass (settings, mix); });

        r.figure ("export.wav_4bar_80bpm_ms", wavMs, "ms");
        r.figure ("export.one_pass_4bar_80bpm_ms", passMs, "ms");
        r.figure ("export.wav_vs_one_pass_x", wavMs / passMs, "x");
    }

    if (r.wants ("export.stems_4bar_80bpm_ms") || r.wants ("export.stems_vs_wav_x"))
    {
        const auto snapshot =
            velmora::takeSnapshot (settings, mix, velmora::ExportTarget::wholeLoop(), bpm, sampleRate);

        // A stem folder is never written over, so each run's goes before the next, as the WAV file that
        // each export replaces does; else the disk would fall ever further behind with the stems alone.
        const auto root =
            velmora::makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "velmora-bench-");
        const auto folder = root.getChildFile ("stems");

        const auto [stemsMs, wavMs] = medianMsInTurns (
            [&] { velmora::writeStemFolder (folder, velmora::renderStems (snapshot)); },
            [&] {
                velmora::writeExportFile (file.getFile(), velmora::renderExport (snapshot, velmora::ExportFormat::wav));
            },
            [&] { folder.deleteRecursively(); });
        root.deleteRecursively();

        r.figure ("export.stems_4bar_80bpm_ms", stemsMs, "ms");
        r.figure ("export.stems_vs_wav_x", stemsMs / wavMs, "x");
    }

    if (r.wants ("export.render_4bar_80bpm_ms"))
        r.figure ("export.render_4bar_80bpm_ms", medianMs ([&] { render(); }), "ms");

    if (r.wants ("export.write_4bar_80bpm_ms"))
    {
        const auto loop = render();
        r.figure ("export.write_4bar_80bpm_ms",
                  medianMs ([&] { velmora::writeWav (file.getFile(), loop, sampleRate, info); }), "ms");
    }
}

const velmora::bench::Registration reg ("export.", exportFigures);
} // namespace
