#include "Reverb.h"

#include <algorithm>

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

    // The room size maps to the combs' feedback, the damping to their low-pass.
    constexpr float roomScale = 0.28f;
    constexpr float roomOffset = 0.7f;
    constexpr float dampScale = 0.4f;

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

void Reverb::prepare (double sampleRate, float roomSize, float damping)
{
    damp = damping * dampScale;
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
