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

    // setCoefficients() for two filters at once, each lane doing what it would do alone.
    static void setCoefficients (Svf& first, double firstCutoffHz, Svf& second, double secondCutoffHz, double damping,
                                 double sampleRate)
    {
#if VELMORA_ENGINE_SSE2
        const __m128d fc = _mm_min_pd (_mm_max_pd (_mm_set_pd (secondCutoffHz, firstCutoffHz), _mm_set1_pd (10.0)),
                                       _mm_set1_pd (0.45 * sampleRate));
        const __m128d g =
            fast::tan2 (_mm_div_pd (_mm_mul_pd (_mm_set1_pd (3.14159265358979323846), fc), _mm_set1_pd (sampleRate)));
        const float k = static_cast<float> (damping);
        const __m128d one = _mm_set1_pd (1.0);
        const __m128 a1 =
            _mm_cvtpd_ps (_mm_div_pd (one, _mm_add_pd (one, _mm_mul_pd (g, _mm_add_pd (g, _mm_set1_pd (k))))));
        const __m128 a2 = _mm_cvtpd_ps (_mm_mul_pd (g, _mm_cvtps_pd (a1)));
        const __m128 a3 = _mm_cvtpd_ps (_mm_mul_pd (g, _mm_cvtps_pd (a2)));

        float lanes[3][4];
        _mm_storeu_ps (lanes[0], a1);
        _mm_storeu_ps (lanes[1], a2);
        _mm_storeu_ps (lanes[2], a3);
        Svf* filters[2] = { &first, &second };
        for (int i = 0; i < 2; ++i)
        {
            filters[i]->k = k;
            filters[i]->a1 = lanes[0][i];
            filters[i]->a2 = lanes[1][i];
            filters[i]->a3 = lanes[2][i];
        }
#else
        first.setCoefficients (firstCutoffHz, damping, sampleRate);
        second.setCoefficients (secondCutoffHz, damping, sampleRate);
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
