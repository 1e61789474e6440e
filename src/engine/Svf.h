#pragma once

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

// Trapezoidal state-variable filter. State and ticks run in single precision; the coefficients are
// derived in double precision so that a high cutoff does not lose its accuracy in tan().
class Svf final
{
public:
    void clear()
    {
        ic1 = 0.0f;
        ic2 = 0.0f;
    }

    // The cutoff is kept between 10 Hz and 0.45 x the sample rate, where tan() is still well behaved.
    void setCoefficients (double cutoffHz, double damping, double sampleRate)
    {
        const double fc = std::min (std::max (cutoffHz, 10.0), 0.45 * sampleRate);
        const double g = fast::tan (3.14159265358979323846 * fc / sampleRate);
        k = static_cast<float> (damping);
        a1 = static_cast<float> (1.0 / (1.0 + g * (g + k)));
        a2 = static_cast<float> (g * a1);
        a3 = static_cast<float> (g * a2);
    }

    // setCoefficients() for count filters, at most twice groups, each doing what it would do alone in a
    // vector lane of its own, up to sixteen at a time: their chains of arithmetic interleave in the CPU.
    template <int groups>
    static void setCoefficients (Svf* const* filters, const double* cutoffHz, const double* damping, int count,
                                 double sampleRate)
    {
        constexpr int lanes = std::clamp (simd::lanesFor (2 * groups), 4, 16);
        for (int first = 0; first < count; first += lanes)
            setLanes<lanes> (filters + first, cutoffHz + first, damping + first, std::min (lanes, count - first),
                             sampleRate);
    }

    enum class Output
    {
        bandPass,
        lowPass,
        highPass
    };

    // The share of the power at frequencyHz that an output passes, tuned as setCoefficients() tunes it: the
    // analogue response at the frequency that frequencyHz stands for. The tuning squeezes the whole analogue
    // axis below the Nyquist frequency, so a response bends the more, the nearer to it it lies.
    static double powerGain (Output output, double frequencyHz, double cutoffHz, double damping, double sampleRate)
    {
        constexpr double pi = 3.14159265358979323846;
        const double fc = std::min (std::max (cutoffHz, 10.0), 0.45 * sampleRate);
        const double w = std::tan (pi * frequencyHz / sampleRate) / std::tan (pi * fc / sampleRate);
        const double w2 = w * w;
        const double denominator = (1.0 - w2) * (1.0 - w2) + damping * damping * w2;
        switch (output)
        {
            case Output::bandPass: return w2 / denominator;
            case Output::lowPass: return 1.0 / denominator;
            default: return w2 * w2 / denominator;
        }
    }

    struct Outputs
    {
        float bandPass, lowPass, highPass;
    };

    // One step of the two integrators; every output comes from the same step.
    Outputs tick (float x)
    {
        const float d = x - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        return { bp, lp, x - k * bp - lp };
    }

    float bandPass (float x) { return tick (x).bandPass; }
    float lowPass (float x) { return tick (x).lowPass; }
    float highPass (float x) { return tick (x).highPass; }

    // For filters run side by side in vector lanes, with the same arithmetic as tick().
    struct Lane
    {
        float ic1, ic2, a1, a2, a3;
    };
    Lane lane() const { return { ic1, ic2, a1, a2, a3 }; }
    void setCoefficientsOf (const Svf& other)
    {
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
        k = other.k;
    }
    void setIntegrators (float newIc1, float newIc2)
    {
        ic1 = newIc1;
        ic2 = newIc2;
    }

private:
    // setCoefficients() for up to as many filters as lanes. Never two lanes: GCC 12 at -O2 and above wrongly
    // drops a rounding to single precision and back in a pair of float lanes.
    template <int lanes>
    static void setLanes (Svf* const* filters, const double* cutoffHz, const double* damping, int count,
                          double sampleRate)
    {
        static_assert (lanes >= 4);
        using D = simd::Doubles<lanes>;

        // Lanes beyond count are worked out for nothing, from a harmless cutoff.
        double cutoffs[lanes], dampings[lanes];
        for (int i = 0; i < lanes; ++i)
        {
            cutoffs[i] = i < count ? cutoffHz[i] : 1000.0;
            dampings[i] = i < count ? damping[i] : 1.0;
        }

        const D fc = simd::min (simd::max (simd::load<D> (cutoffs), D (10.0)), D (0.45 * sampleRate));
        const D k = simd::toDoubles (simd::toFloats (simd::load<D> (dampings)));
        const D g = fast::tan (3.14159265358979323846 * fc / sampleRate);
        const D a1 = simd::toDoubles (simd::toFloats (1.0 / (1.0 + g * (g + k))));
        const D a2 = simd::toDoubles (simd::toFloats (g * a1));
        const D a3 = g * a2;

        double values[4][lanes];
        simd::store (k, values[0]);
        simd::store (a1, values[1]);
        simd::store (a2, values[2]);
        simd::store (a3, values[3]);
        for (int i = 0; i < count; ++i)
        {
            Svf& f = *filters[i];
            f.k = static_cast<float> (values[0][i]);
            f.a1 = static_cast<float> (values[1][i]);
            f.a2 = static_cast<float> (values[2][i]);
            f.a3 = static_cast<float> (values[3][i]);
        }
    }

    float ic1 = 0.0f;
    float ic2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 0.0f;
};

} // namespace velmora::dsp
