#pragma once

#include <cstddef>
#include <vector>

namespace velmora::dsp
{

// The "space" reverb, a Schroeder-Moorer design: per side eight damped comb filters in parallel, then
// four all-passes in series, the right side's delays a little longer than the left's so the two never
// sound as one. It plays wet only, at full width, and its room is set once. The delay lines wrap by a
// comparison, not a division, which is most of what it saves over juce::Reverb, whose arithmetic it
// repeats operation by operation: juce::Reverb given dampingAt() as its damping sounds the same to the bit.
// Its delays last the same time at every rate, and its damping is retuned to the rate, so its tail has
// the colour it has at 48 kHz.
class Reverb final
{
public:
    // Sizes and clears the delay lines; the only call that allocates. The damping is that of 48 kHz.
    void prepare (double sampleRate, float roomSize, float damping);

    // The damping, 0..1, that gives at sampleRate the colour a damping gives at 48 kHz.
    static float dampingAt (double sampleRate, float damping);

    // Clears the delay lines and the combs' filters.
    void reset();

    // Replaces left and right by the reverb's answer to them.
    void processStereo (float* left, float* right, int numSamples);

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

    struct Line
    {
        float* buffer;
        int size, index;

        float read() const { return buffer[index]; }
        void write (float x)
        {
            buffer[index] = x;
            if (++index == size)
                index = 0;
        }
    };

    // Side 0 is the left, side 1 the right.
    Line combs[2][numCombs] {};
    Line allPasses[2][numAllPasses] {};
    float combFilters[2][numCombs] {};
    std::vector<float> memory;
    float damp = 0.0f;
    float feedback = 0.0f;
};

} // namespace velmora::dsp
