#include "Pump.h"

#include "simd/Lanes.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    // Decibels to a natural exponent.
    constexpr float nepersPerDb = 0.115129255f;

    // e^x for x from -1.4 (the full depth) to 0: its Taylor series about the middle of that range to the
    // eighth power, within 3e-7 of the exact value, in plain arithmetic, for a float or for floats side by
    // side in lanes, which then agree with the single one to the bit.
    template <typename T>
    VELMORA_ALWAYS_INLINE T expOfReduction (const T& x)
    {
        constexpr float centre = -0.7f;
        constexpr float eAtCentre = 0.496585304f;
        const T d = x - T (centre);
        T sum = T (1.0f / 40320.0f);
        sum = sum * d + T (1.0f / 5040.0f);
        sum = sum * d + T (1.0f / 720.0f);
        sum = sum * d + T (1.0f / 120.0f);
        sum = sum * d + T (1.0f / 24.0f);
        sum = sum * d + T (1.0f / 6.0f);
        sum = sum * d + T (0.5f);
        sum = sum * d + T (1.0f);
        sum = sum * d + T (1.0f);
        return T (eAtCentre) * sum;
    }

    using Floats = simd::Lanes<float, 4>;
} // namespace

void Pump::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    attackSamples = std::max (1, static_cast<int> (std::lround (attackSeconds * sampleRate)));
    reset();
}

void Pump::reset()
{
    age = 0;
    ducking = false;
    startReduction = 0.0f;
}

double Pump::duckSamples (double samplesPerBeat, double sampleRate)
{
    const double attack = std::max (1.0, std::round (attackSeconds * sampleRate));
    return std::max (recoveredBeats * samplesPerBeat, attack + 1.0);
}

float Pump::reduction() const
{
    if (! ducking || age >= releaseEnd)
        return 0.0f;

    // As process() works it out.
    if (age < attackSamples)
        return startReduction
               + (1.0f - startReduction) / static_cast<float> (attackSamples) * static_cast<float> (age + 1);

    const float left = std::max (0.0f, 1.0f - static_cast<float> (age - attackSamples + 1) * perReleaseSample);
    return left * left;
}

void Pump::startKick (double samplesPerBeat)
{
    startReduction = reduction();
    ducking = true;
    age = -1;
    const double release = duckSamples (samplesPerBeat, sampleRate) - attackSamples;
    perReleaseSample = static_cast<float> (1.0 / release);
    releaseEnd = attackSamples + static_cast<int64_t> (std::ceil (release));
}

void Pump::process (float* gain, int numSamples, const int32_t* kicks, int numKicks, double samplesPerBeat,
                    float fromAmount, float toAmount)
{
    const float fromDb = -fullDepthDb * std::clamp (fromAmount, 0.0f, 1.0f) * nepersPerDb;
    const float toDb = -fullDepthDb * std::clamp (toAmount, 0.0f, 1.0f) * nepersPerDb;
    const float dbStep = (toDb - fromDb) / static_cast<float> (numSamples);
    auto depthAt = [fromDb, dbStep] (int j) { return fromDb + dbStep * static_cast<float> (j + 1); };

    // From one kick to the next the gain follows the last one: its attack, its release, then unity, each
    // a loop of its own. Past the release the age simply counts on.
    int from = 0;
    for (int k = 0; k <= numKicks; ++k)
    {
        const int to = k < numKicks ? kicks[k] : numSamples;
        if (gain != nullptr)
        {
            int j = from;
            if (ducking)
            {
                // Samples from..to have the ages first..; a phase ends on the sample where the age reaches its end.
                const int64_t first = age + 1;
                const int attackEnd = static_cast<int> (std::clamp<int64_t> (attackSamples - first + from, from, to));
                const int releaseStop =
                    static_cast<int> (std::clamp<int64_t> (releaseEnd - first + from, attackEnd, to));

                // Locals, which the stores to gain cannot change.
                const float start = startReduction;
                const float attackStep = (1.0f - start) / static_cast<float> (attackSamples);
                const auto attackOrigin = static_cast<float> (first + 1 - from);
                for (int i = from; i < attackEnd; ++i)
                    gain[i] =
                        expOfReduction (depthAt (i) * (start + attackStep * (attackOrigin + static_cast<float> (i))));

                // Single precision holds every age of a release whole, and four samples go at once.
                const auto releaseOrigin = static_cast<float> (first - attackSamples + 1 - from);
                const float perSample = perReleaseSample;
                auto releaseGain = [&] (auto index)
                {
                    using T = decltype (index);
                    const T left = simd::max (T (0.0f), T (1.0f) - (T (releaseOrigin) + index) * T (perSample));
                    return expOfReduction ((T (fromDb) + T (dbStep) * (index + T (1.0f))) * (left * left));
                };

                int i = attackEnd;
                constexpr float lanes[] = { 0.0f, 1.0f, 2.0f, 3.0f };
                const auto lane = simd::load<Floats> (lanes);
                for (; i + 4 <= releaseStop; i += 4)
                    simd::store (releaseGain (Floats (static_cast<float> (i)) + lane), gain + i);
                for (; i < releaseStop; ++i)
                    gain[i] = releaseGain (static_cast<float> (i));
                j = releaseStop;
            }
            std::fill (gain + j, gain + to, 1.0f);
        }
        age += to - from;

        if (k < numKicks)
            startKick (samplesPerBeat);
        from = to;
    }
}

} // namespace velmora::dsp
