#include "Reverb.h"

#include "Rate.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    // Delays in samples at 44.1 kHz, scaled to the rate; the right side's are longer by the spread.
    constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr int allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;

    // What the send is scaled by on its way in, and the wet gain on the way out.
    constexpr float inputGain = 0.015f;
    constexpr float wetGain = 3.0f;

    // The room size maps to the combs' feedback, the damping to the pole of their low-pass.
    constexpr float roomScale = 0.28f;
    constexpr float roomOffset = 0.7f;
    constexpr float dampScale = 0.4f;

    // The frequency at which the combs' low-pass takes away as much on each pass at every rate as it does at
    // 48 kHz, at most a quarter of the rate: around it the tail's highs die away alike.
    constexpr double dampingMatchHz = 12000.0;

    // Adding and taking away this much rounds a value so small that it would be denormal to zero; it also
    // keeps the reverb from ever falling quite silent by itself.
    constexpr float flushAmount = 0.1f;

    inline float flushed (float x)
    {
        x += flushAmount;
        x -= flushAmount;
        return x;
    }
} // namespace

float Reverb::dampingAt (double sampleRate, float damping)
{
    // A one-pole low-pass of pole d passes 1 / (1 + k sin^2 (pi f / rate)) of the power at f, where
    // k = 4 d / (1 - d)^2: the pole that passes at this rate what d passes at 48 kHz has k scaled by the ratio
    // of the two sines.
    const double pole = damping * dampScale;
    if (pole <= 0.0 || pole >= 1.0)
        return damping;

    constexpr double pi = 3.14159265358979323846;
    const double f = std::min (dampingMatchHz, 0.25 * sampleRate);
    const double atVoicedRate = std::sin (pi * f / voicedRate);
    const double here = std::sin (pi * f / sampleRate);
    const double warp = (atVoicedRate * atVoicedRate) / (here * here);
    const double k = 4.0 * pole / ((1.0 - pole) * (1.0 - pole)) * warp;
    const double root = std::sqrt (1.0 + k) + 1.0;
    const double retuned = k / (root * root);
    return static_cast<float> (damping * (retuned / pole));
}

void Reverb::prepare (double sampleRate, float roomSize, float damping)
{
    damp = dampingAt (sampleRate, damping) * dampScale;
    feedback = roomSize * roomScale + roomOffset;

    const int rate = static_cast<int> (sampleRate);
    auto length = [rate] (int tuning, int side) { return (rate * (tuning + side * stereoSpread)) / 44100; };

    size_t total = 0;
    for (int side = 0; side < 2; ++side)
    {
        for (int tuning : combTunings)
            total += static_cast<size_t> (length (tuning, side));
        for (int tuning : allPassTunings)
            total += static_cast<size_t> (length (tuning, side));
    }
    memory.assign (total, 0.0f);

    float* next = memory.data();
    auto take = [&next] (int size)
    {
        const Line line { next, size, 0 };
        next += size;
        return line;
    };
    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < numCombs; ++i)
            combs[side][i] = take (length (combTunings[i], side));
        for (int i = 0; i < numAllPasses; ++i)
            allPasses[side][i] = take (length (allPassTunings[i], side));
    }

    reset();
}

void Reverb::reset()
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    for (auto& side : combFilters)
        std::fill (std::begin (side), std::end (side), 0.0f);
}

void Reverb::processStereo (float* left, float* right, int numSamples)
{
    const float keep = 1.0f - damp;

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * inputGain;
        float out[2] = { 0.0f, 0.0f };

        for (int j = 0; j < numCombs; ++j)
        {
            for (int side = 0; side < 2; ++side)
            {
                Line& comb = combs[side][j];
                float& filter = combFilters[side][j];
                const float delayed = comb.read();
                filter = flushed ((delayed * keep) + (filter * damp));
                comb.write (flushed (input + (filter * feedback)));
                out[side] += delayed;
            }
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            for (int side = 0; side < 2; ++side)
            {
                Line& allPass = allPasses[side][j];
                const float delayed = allPass.read();
                allPass.write (flushed (out[side] + (delayed * 0.5f)));
                out[side] = delayed - out[side];
            }
        }

        left[i] = out[0] * wetGain;
        right[i] = out[1] * wetGain;
    }
}

} // namespace velmora::dsp
