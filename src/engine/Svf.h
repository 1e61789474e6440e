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

    // setCoefficients() for count filters at once, at most twice groups, each doing what it would do alone;
    // their chains of arithmetic interleave in the CPU.
    template <int groups>
    static void setCoefficients (Svf* const* filters, const double* cutoffHz, const double* damping, int count,
                                 double sampleRate)
    {
#if VELMORA_ENGINE_SSE2
        // Lanes beyond count are worked out for nothing, from a harmless cutoff.
        auto lane = [count] (const double* values, int i, double unused) { return i < count ? values[i] : unused; };
        fast::Doubles<groups> fc, k;
        for (int g = 0; g < groups; ++g)
        {
            const __m128d limited =
                _mm_min_pd (_mm_max_pd (_mm_set_pd (lane (cutoffHz, 2 * g + 1, 1000.0), lane (cutoffHz, 2 * g, 1000.0)),
                                        _mm_set1_pd (10.0)),
                            _mm_set1_pd (0.45 * sampleRate));
            fc.v[g] = limited;
            k.v[g] =
                _mm_cvtps_pd (_mm_cvtpd_ps (_mm_set_pd (lane (damping, 2 * g + 1, 1.0), lane (damping, 2 * g, 1.0))));
        }

        using D = fast::Doubles<groups>;
        const D g = fast::tan (D::all (3.14159265358979323846) * fc / D::all (sampleRate));
        const D one = D::all (1.0);
        D a1 = one / (one + g * (g + k));
        for (auto& r : a1.v)
            r = _mm_cvtps_pd (_mm_cvtpd_ps (r));
        D a2 = g * a1;
        for (auto& r : a2.v)
            r = _mm_cvtps_pd (_mm_cvtpd_ps (r));
        D a3 = g * a2;

        for (int i = 0; i < count; ++i)
        {
            double values[4][2];
            _mm_storeu_pd (values[0], k.v[i / 2]);
            _mm_storeu_pd (values[1], a1.v[i / 2]);
            _mm_storeu_pd (values[2], a2.v[i / 2]);
            _mm_storeu_pd (values[3], a3.v[i / 2]);
            Svf& f = *filters[i];
            f.k = static_cast<float> (values[0][i % 2]);
            f.a1 = static_cast<float> (values[1][i % 2]);
            f.a2 = static_cast<float> (values[2][i % 2]);
            f.a3 = static_cast<float> (values[3][i % 2]);
        }
#else
        for (int i = 0; i < count; ++i)
            filters[i]->setCoefficients (cutoffHz[i], damping[i], sampleRate);
#endif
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
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 0.0f;
};

} // namespace velmora::dsp
