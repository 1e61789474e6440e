#include "Pump.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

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
    if (! ducking)
        return 0.0f;

    if (age < attackSamples)
        return startReduction
               + (1.0f - startReduction) * static_cast<float> (age + 1) / static_cast<float> (attackSamples);

    const double u = static_cast<double> (age - attackSamples + 1) / releaseSamples;
    return u < 1.0 ? static_cast<float> ((1.0 - u) * (1.0 - u)) : 0.0f;
}

void Pump::process (float* gain, int numSamples, const int32_t* kicks, int numKicks, double samplesPerBeat,
                    float fromAmount, float toAmount)
{
    // Decibels to a natural exponent.
    constexpr float nepersPerDb = 0.11512925f;
    const float fromDb = -fullDepthDb * std::clamp (fromAmount, 0.0f, 1.0f) * nepersPerDb;
    const float toDb = -fullDepthDb * std::clamp (toAmount, 0.0f, 1.0f) * nepersPerDb;
    const auto n = static_cast<float> (numSamples);

    int nextKick = 0;
    for (int j = 0; j < numSamples; ++j)
    {
        while (nextKick < numKicks && kicks[nextKick] <= j)
        {
            startReduction = ducking ? reduction() : 0.0f;
            ducking = true;
            age = -1;
            releaseSamples = duckSamples (samplesPerBeat, sampleRate) - attackSamples;
            ++nextKick;
        }

        if (ducking)
            ++age;

        const float r = reduction();
        if (ducking && r == 0.0f && age >= attackSamples)
            ducking = false;

        if (gain != nullptr)
        {
            const float db = fromDb + (toDb - fromDb) * (static_cast<float> (j + 1) / n);
            gain[j] = r > 0.0f ? std::exp (db * r) : 1.0f;
        }
    }
}

} // namespace velmora::dsp
