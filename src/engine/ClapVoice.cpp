#include "ClapVoice.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // bursts, spacing, decay, filterHz, filterQ, spread, tone, toneHz
    constexpr ClapVoice::Shape shapes[ClapVoice::numShapes] = {
        { 3, 0.0095f, 0.13f, 1250.0f, 1.3f, 0.35f, 0.0f, 0.0f }, // Classic Clap
        { 4, 0.012f, 0.26f, 1050.0f, 0.9f, 0.85f, 0.0f, 0.0f }, // Big Room
        { 1, 0.0f, 0.07f, 2600.0f, 1.6f, 0.2f, 0.2f, 2200.0f }, // Snap
        { 1, 0.0f, 0.035f, 3200.0f, 1.0f, 0.1f, 0.9f, 1650.0f }, // Rim
    };

    // How many of its time constants the tail lasts.
    constexpr double tailTimeConstants = 9.0;
} // namespace

const ClapVoice::Shape& ClapVoice::shape (int i) { return shapes[i]; }

double ClapVoice::tailStart (const Shape& s) { return s.spacing * std::max (s.bursts - 1, 0); }

double ClapVoice::ringSeconds (const Shape& s) { return tailStart (s) + tailTimeConstants * s.decay; }

void ClapVoice::start (int soundIndex, float newVelocity, uint32_t seed)
{
    begin (newVelocity);
    sound = shape (std::clamp (soundIndex, 0, numShapes - 1));
    tonePhase = 0.0;
    noiseLeft.seed (noiseSeed (seed));
    noiseRight.seed (noiseSeed (seed ^ 0xABCDEFu));
    filterLeft.clear();
    filterRight.clear();
    const float damping = 1.0f / std::max (sound.filterQ, 0.3f);
    filterLeft.setCoefficients (sound.filterHz, damping, sampleRate());
    filterRight.setCoefficients (sound.filterHz * 1.07, damping, sampleRate());
}

void ClapVoice::render (float* left, float* right, int count)
{
    if (! isActive() || count < 1)
        return;

    const Shape s = sound;
    const double sr = sampleRate();
    const double toneStep = s.toneHz * twoPi / sr;
    const double tailBegins = tailStart (s);
    const double endTime = tailTimeConstants * s.decay;
    const float g = getVelocity() * 0.62f;

    XorShift32 rngLeft = noiseLeft;
    XorShift32 rngRight = noiseRight;
    Svf bandLeft = filterLeft;
    Svf bandRight = filterRight;
    double tph = tonePhase;
    int32_t n = getAge();
    bool ended = false;

    for (int i = 0; i < count; ++i)
    {
        const double t = n / sr;
        double e = 0.0;

        for (int j = 0; j < s.bursts - 1; ++j)
        {
            const double d = t - j * s.spacing;
            if (d >= 0.0 && d < s.spacing)
                e = std::max (e, std::exp (-d / 0.0028));
        }

        const double tt = t - tailBegins;
        if (tt >= 0.0)
            e = std::max (e, std::min (tt / 0.0006 + 0.2, 1.0) * std::exp (-tt / s.decay));

        const float nL = rngLeft.next();
        const float nR = rngRight.next();
        const float inR = nR * s.spread + (1.0f - s.spread) * nL;

        const float bL = bandLeft.bandPass (nL);
        const float bR = bandRight.bandPass (inR);

        double body = 0.0;
        if (s.tone > 0.0f)
        {
            tph += toneStep;
            body = s.tone * std::sin (tph) * std::exp (-t / 0.025) * 0.5;
        }

        left[i] += (bL * e * 1.8 + body) * g;
        right[i] += (bR * e * 1.8 + body) * g;

        ++n;
        if (tt > endTime)
        {
            ended = true;
            break;
        }
    }

    noiseLeft = rngLeft;
    noiseRight = rngRight;
    filterLeft = bandLeft;
    filterRight = bandRight;
    tonePhase = tph;
    keep (n, -1, ended);
}

} // namespace velmora::dsp
