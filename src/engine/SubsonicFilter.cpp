#include "SubsonicFilter.h"

#include <cmath>

namespace velmora::dsp
{

namespace
{
    // The two poles pairs of a fourth-order Butterworth response.
    constexpr double sectionQ[] = { 0.54119610014619698, 1.3065629648763766 };

    // Below this the output is under a tenth of a 24-bit step at full scale.
    constexpr double restLevel = 1e-8;
    constexpr double restSeconds = 0.1;
} // namespace

void SubsonicFilter::prepare (double sampleRate)
{
    const double w0 = 2.0 * 3.14159265358979323846 * cutoffHz / sampleRate;
    const double cosW0 = std::cos (w0);
    for (int i = 0; i < numSections; ++i)
    {
        const double alpha = std::sin (w0) / (2.0 * sectionQ[i]);
        const double a0 = 1.0 + alpha;
        auto& s = sections[i];
        s.b0 = (1.0 + cosW0) / 2.0 / a0;
        s.b1 = -(1.0 + cosW0) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * cosW0 / a0;
        s.a2 = (1.0 - alpha) / a0;
    }

    restAfter = static_cast<int> (restSeconds * sampleRate);
    reset();
}

void SubsonicFilter::reset()
{
    for (auto& state : states)
        state = {};
    rest = true;
    quietSamples = 0;
}

void SubsonicFilter::process (float* left, float* right, int numSamples)
{
    for (int j = 0; j < numSamples; ++j)
    {
        const double in[2] = { left[j], right[j] };
        auto x = simd::load<Pair> (in);
        for (int i = 0; i < numSections; ++i)
        {
            const auto& s = sections[i];
            auto& z = states[i];
            const Pair y = Pair (s.b0) * x + z.z1;
            z.z1 = Pair (s.b1) * x - Pair (s.a1) * y + z.z2;
            z.z2 = Pair (s.b2) * x - Pair (s.a2) * y;
            x = y;
        }

        double out[2];
        simd::store (x, out);
        left[j] = static_cast<float> (out[0]);
        right[j] = static_cast<float> (out[1]);

        // Cleared, it goes on giving exact zeros for zeros, as it would skipped.
        const bool quiet =
            in[0] == 0.0 && in[1] == 0.0 && std::abs (out[0]) < restLevel && std::abs (out[1]) < restLevel;
        quietSamples = quiet ? quietSamples + 1 : 0;
        rest = rest && quiet;
        if (quietSamples >= restAfter)
            reset();
    }
}

} // namespace velmora::dsp
