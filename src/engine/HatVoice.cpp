/*
 * Synthesises hi-hat notes by filtering a mix of noise and square waves, shaping it with a decay
 * envelope and adding the panned result to the caller's buffers. The rate-dependent noise levels
 * and crusher hold are worked out ahead, since start() copies one of those levels for its note.
 * Each render() call picks up the oscillators, filters, envelope and crusher where the previous
 * one left them, so a note can span any number of blocks.
 */
#include "HatVoice.h"

#include "Rate.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    // metal, highPassHz, lowPassHz, closedDecay, openDecay, attack, crush, width
    constexpr HatVoice::Shape shapes[HatVoice::numShapes] = {
        { 0.3f, 8000.0f, 16000.0f, 0.04f, 0.26f, 0.0005f, 0.0f, 0.15f }, // Crisp
        { 0.9f, 6500.0f, 14000.0f, 0.05f, 0.34f, 0.0005f, 0.0f, 0.1f }, // Metallic
        { 0.0f, 4200.0f, 9000.0f, 0.055f, 0.16f, 0.006f, 0.0f, 0.25f }, // Shaker
        { 0.45f, 5000.0f, 9000.0f, 0.05f, 0.24f, 0.0008f, 1.0f, 0.12f }, // Dusty
    };

    // Inharmonic on purpose: these ratios give the bank its metallic ring.
    constexpr double squareHz[HatVoice::numSquares] = { 410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0 };

    // Shared by the trim in prepare() and the filters set in start(), so the noise level is worked
    // out for the same response that plays.
    constexpr double filterDamping = 1.0 / 0.7;

    // The crusher quantises to this many steps per unit.
    constexpr float crushSteps = 40.0f;

    // Equal-power pan, scaled so that the centre keeps unity gain.
    constexpr double panGain = 1.4142;

    // The square bank's level beside the noise, and how much of the noise it takes the place of.
    constexpr float squareLevel = 0.25f;
    // At metal 0.9 the noise keeps 1 - 0.6 * 0.9 = 0.46 of its level.
    constexpr float noiseDuckedByMetal = 0.6f;

    // Headroom at full velocity.
    constexpr float outputGain = 0.9f;
} // namespace

const HatVoice::Shape& HatVoice::shape (int i) { return shapes[i]; }

// A note already started keeps its copied noise level and filter coefficients; the values worked
// out here reach it only through the next start().
void HatVoice::prepare (double newSampleRate)
{
    Voice::prepare (newSampleRate);
    crushHold = holdAt (crushHoldSamples, newSampleRate);
    const float gain = noiseGain (newSampleRate);
    for (int i = 0; i < numShapes; ++i)
    {
        const Shape& s = shapes[i];
        noiseLevels[i] = gain
                         * filteredNoiseTrim (
                             newSampleRate,
                             [&s] (double f, double atRate)
                             {
                                 return Svf::powerGain (Svf::Output::highPass, f, s.highPassHz, filterDamping, atRate)
                                        * Svf::powerGain (Svf::Output::lowPass, f, s.lowPassHz, filterDamping, atRate);
                             });
    }
}

void HatVoice::start (int soundIndex, bool isOpen, float newVelocity, uint32_t seed)
{
    begin (newVelocity);
    const int index = std::clamp (soundIndex, 0, numShapes - 1);
    sound = shape (index);
    noiseLevel = noiseLevels[index];
    open = isOpen;
    // Must come before the seed and the coefficients, which it would wipe. It also zeroes the
    // square phases and nextHold, so a crushed note takes its first value at age 0.
    running = {};
    running.noise.seed (noiseSeed (seed));
    running.highPass.setCoefficients (sound.highPassHz, filterDamping, sampleRate());
    running.lowPass.setCoefficients (sound.lowPassHz, filterDamping, sampleRate());
}

void HatVoice::render (float* left, float* right, int count)
{
    if (! isActive() || count < 1)
        return;

    const Shape s = sound;
    const double sr = sampleRate();
    // The right channel's share of the power. Width 0.25 gives 0.35 when open, so gains of about
    // 1.14 left and 0.84 right; closed it gives 0.625, about 0.87 and 1.12.
    const double p = open ? 0.5 - 0.6 * s.width : 0.5 + 0.5 * s.width;
    const double gL = std::sqrt (1.0 - p) * panGain;
    const double gR = std::sqrt (p) * panGain;
    const double decay = open ? s.openDecay : s.closedDecay;
    const double fadeLength = fadeSeconds * sr;
    const int32_t endAge = firstAgePast (ringSeconds (s, open), sr);
    const int32_t attackEnd = firstAgeReaching (s.attack, sr);
    const bool metal = s.metal > 0.0f;
    const bool crush = s.crush > 0.0f;
    const float noiseAmount = (1.0f - noiseDuckedByMetal * s.metal) * noiseLevel;
    const float out = getVelocity() * outputGain;
    // Has to match the exponent passed to the fall below, or the level would jump wherever the
    // exact value is worked out.
    const double step = std::exp (-1.0 / (sr * decay));

    double increments[numSquares];
    for (int q = 0; q < numSquares; ++q)
        increments[q] = squareHz[q] / sr;

    Running r = running;
    int32_t n = getAge();
    int32_t fadeLeft = getFade();
    bool ended = false;

    for (int i = 0; i < count; ++i)
    {
        float sq = 0.0f;
        if (metal)
        {
            for (int q = 0; q < numSquares; ++q)
            {
                double& ph = r.squarePhases[q];
                // One subtraction is enough to wrap, because an increment is far below 1: 1600 Hz
                // at 48 kHz adds about 0.033.
                ph += increments[q];
                if (ph >= 1.0)
                    ph -= 1.0;
                sq += ph < 0.5 ? 1.0f : -1.0f;
            }
            sq *= s.metal;
        }

        const float x = r.noise.next() * noiseAmount + squareLevel * sq;
        float y = r.lowPass.lowPass (r.highPass.highPass (x));

        // Tested before n advances, so the sample at the end age is still written before the voice
        // ends.
        const bool last = n >= endAge;
        y = static_cast<float> (y * (n < attackEnd ? (n / sr) / s.attack : 1.0)
                                * r.fall.at (
                                    n, [&] { return -(n / sr) / decay; }, step));

        // Quantising follows the envelope, so the tail falls in steps and values under 0.0125
        // round to zero; 0.33 becomes 13 / 40 = 0.325. Noise, filters and envelope keep advancing
        // while a value is held.
        if (crush)
        {
            if (n < r.nextHold)
            {
                y = r.held;
            }
            else
            {
                r.held = y = std::round (y * crushSteps) / crushSteps;
                r.nextHold = nextHoldAge (n, crushHold);
            }
        }

        // Applied after the crusher, so a fade stays smooth even across held values.
        const double fade = stepFade (fadeLeft, fadeLength);
        if (fade == 0.0)
        {
            ended = true;
            break;
        }
        if (fade != 1.0)
            y = static_cast<float> (y * fade);

        const float v = out * y;
        left[i] += v * gL;
        right[i] += v * gR;

        ++n;
        if (last)
        {
            ended = true;
            break;
        }
    }

    // Stored on every way out of the loop, so the next block continues without a break.
    running = r;
    keep (n, fadeLeft, ended);
}

} // namespace velmora::dsp
