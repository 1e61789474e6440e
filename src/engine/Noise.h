#pragma once

#include "loop/Loop.h"

#include <cstdint>

namespace velmora::dsp
{

// Xorshift noise: cheap, and the same seed always gives the same sequence on every platform.
class XorShift32 final
{
public:
    // Starts the sequence over from a state, which must never be 0: the generator would stay silent forever.
    void seed (uint32_t newState) { state = newState; }
    uint32_t getState() const { return state; }

    // Next sample in [-1, 1).
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (static_cast<int32_t> (state)) * (1.0f / 2147483648.0f);
    }

private:
    uint32_t state = 1;
};

// Every voice's noise is seeded from the event that starts it, so a note sounds the same on every
// repetition of the loop and in offline renders alike.
constexpr uint32_t seedBase (const Event& e)
{
    return static_cast<uint32_t> (e.index) * 7919u + static_cast<uint32_t> (e.part) * 104729u + 17u;
}

constexpr uint32_t noiseSeed (uint32_t x)
{
    const uint32_t h = x * 0x9E3779B1u + 0x9E3779B9u;
    return h == 0 ? 1u : h;
}

} // namespace velmora::dsp
