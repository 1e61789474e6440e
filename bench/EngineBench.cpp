#include "Bench.h"

#include "engine/Engine.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

// Real-time factor of the engine: seconds of audio rendered per second of CPU time, one thread,
// 48 kHz in 512-sample blocks at the default tempo of 124 bpm.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 124.0;
constexpr double audioSeconds = 20.0;
constexpr int passes = 3; // the machine is shared: the fastest pass is the least disturbed one

// The heaviest loop the controls allow: every part on, the densest patterns, the longest tails and all
// the reverb there is.
velmora::Settings worstLoop()
{
    velmora::Settings s;
    s.pattern[velmora::hats] = 1; // 16ths + open
    s.pattern[velmora::stabs] = 3; // Pumping 8ths
    s.swing = 0.3f;
    return s;
}

velmora::MixSettings worstMix()
{
    velmora::MixSettings m;
    m.sound[velmora::kick] = 3; // Long Sub
    m.sound[velmora::clap] = 1; // Big Room
    m.sound[velmora::stabs] = 6; // Warm Pad
    m.space = 1.0f;
    return m;
}

void measure (const velmora::bench::Reporter& r, const std::string& name, const velmora::Settings& settings,
              const velmora::MixSettings& mix)
{
    if (! r.wants (name))
        return;

    auto engine = std::make_unique<velmora::Engine>();
    engine->setMix (mix);
    engine->prepare (sampleRate, blockSize);
    engine->setSettings (settings);

    std::vector<float> left (blockSize), right (blockSize);
    const auto totalSamples = static_cast<long> (audioSeconds * sampleRate);
    const double beatsPerSample = bpm / (60.0 * sampleRate);

    auto renderAll = [&]
    {
        for (long done = 0; done < totalSamples; done += blockSize)
            engine->process (left.data(), right.data(), blockSize, static_cast<double> (done) * beatsPerSample, bpm,
                             true);
    };

    renderAll(); // warm the caches

    const double seconds = velmora::bench::fastestOf (passes,
                                                      [&]
                                                      {
                                                          engine->reset();
                                                          renderAll();
                                                      });

    r.figure (name + ".realtime_x", audioSeconds / seconds, "x");
    r.figure (name + ".ns_per_sample", seconds * 1e9 / static_cast<double> (totalSamples), "ns");
}

// The default loop pumping all the way.
velmora::MixSettings pumpingMix()
{
    velmora::MixSettings m;
    m.pump = 1.0f;
    return m;
}

velmora::bench::Registration reg ("engine.",
                                  [] (const velmora::bench::Reporter& r)
                                  {
                                      measure (r, "engine.default", velmora::Settings {}, velmora::MixSettings {});

                                      measure (r, "engine.default_pump", velmora::Settings {}, pumpingMix());
                                      // The default loop grown into 8-bar phrases: the fill bar is heard once.
                                      velmora::Settings phrase;
                                      phrase.fill = 2;
                                      measure (r, "engine.fill", phrase, velmora::MixSettings {});

                                      measure (r, "engine.worst", worstLoop(), worstMix());
                                  });
} // namespace
