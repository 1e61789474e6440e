#include "params/SeededRandom.h"

#include <cstdint>

namespace velmora
{

juce::Random randomForSeed (juce::int64 seed)
{
    // splitmix64's first output for the seed: every bit of the seed moves about half of the result's bits,
    // the low 48 that juce::Random keeps among them.
    auto z = static_cast<uint64_t> (seed) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return juce::Random (static_cast<juce::int64> (z));
}

} // namespace velmora
