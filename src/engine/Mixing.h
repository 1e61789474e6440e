#pragma once

#include <cmath>

namespace velmora::dsp
{

// Decibels to gain. At or below the floor the signal is switched off rather than left merely quiet.
inline float decibelsToGain (float db, float floorDb) { return db > floorDb ? std::pow (10.0f, 0.05f * db) : 0.0f; }

// Leaves the signal alone up to 0.9 and bends anything louder smoothly towards, never past, 1.0.
inline float softClip (float x)
{
    const float magnitude = std::abs (x);
    if (magnitude <= 0.9f)
        return x;
    return std::copysign (0.9f + 0.1f * std::tanh ((magnitude - 0.9f) / 0.1f), x);
}

} // namespace velmora::dsp
