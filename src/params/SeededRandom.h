#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// RANDOM's draws for a seed that a user names (velmora-render --random SEED). juce::Random takes a seed
// as the state of its linear congruential generator, whose first outputs barely move between nearby
// seeds: seeds 1 to 200 would all draw the same kick, and the loops of a pack would start alike. So the
// seed is scrambled first (splitmix64), and consecutive seeds draw unrelated loops while one seed always
// draws the same loop.
juce::Random randomForSeed (juce::int64 seed);

} // namespace velmora
