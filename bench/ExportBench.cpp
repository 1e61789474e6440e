// export.wav_4bar_80bpm_ms: the whole-loop WAV export as the editor runs it on the message thread,
// render and write, for the longest loop there is: 4 bars at the slowest tempo, at 48 kHz. The user
// waits for it. The render and the write are also shown alone, to tell where the time goes.
// Each figure is the median of several runs after a warm-up.

#include "Bench.h"

#include "export/WavExport.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
constexpr double bpm = 80.0;
constexpr double sampleRate = 48000.0;

double medianMs (const std::function<void()>& run)
{
    run();

    std::vector<double> ms;
    for (int i = 0; i < 7; ++i)
        ms.push_back (velmora::bench::secondsFor (run) * 1000.0);

    std::nth_element (ms.begin(), ms.begin() + 3, ms.end());
    return ms[3];
}

void exportFigures (const velmora::bench::Reporter& r)
{
    const velmora::Settings settings; // 4 bars, every part on
    const velmora::MixSettings mix;
    const juce::TemporaryFile file (".wav");

    auto render = [&] { return velmora::renderLoop (settings, mix, bpm, sampleRate); };

    if (r.wants ("export.wav_4bar_80bpm_ms"))
        r.figure ("export.wav_4bar_80bpm_ms",
                  medianMs ([&] { velmora::writeWav (file.getFile(), render(), sampleRate); }), "ms");

    if (r.wants ("export.render_4bar_80bpm_ms"))
        r.figure ("export.render_4bar_80bpm_ms", medianMs ([&] { render(); }), "ms");

    if (r.wants ("export.write_4bar_80bpm_ms"))
    {
        const auto loop = render();
        r.figure ("export.write_4bar_80bpm_ms",
                  medianMs ([&] { velmora::writeWav (file.getFile(), loop, sampleRate); }), "ms");
    }
}

const velmora::bench::Registration reg ("export.", exportFigures);
} // namespace
