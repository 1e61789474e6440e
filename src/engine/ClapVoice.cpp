/*
 * Makes a clap by shaping band-passed noise with one envelope, the louder of the current burst and
 * the tail at each moment, and adding an optional sine. prepare() works out the noise levels for
 * the sample rate, start() picks a shape's level and resets the running state, and render()
 * advances that state block by block. A new rate therefore has to go through prepare() before the
 * next start().
 */
#include "ClapVoice.h"

#include "Rate.h"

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

    // Each hand-clap burst dies away with this time constant; the tail rises over tailRiseSeconds
    // from tailFloor of its level.
    constexpr double burstSeconds = 0.0028;
    constexpr double tailRiseSeconds = 0.0006;
    constexpr double tailFloor = 0.2;
    // Scales the noise under the whole envelope, the tail as well as the bursts.
    constexpr double burstGain = 1.8;

    // The sine body's decay and level.
    constexpr double bodySeconds = 0.025;
    constexpr double bodyGain = 0.5;

    // The right channel's band-pass sits this much higher, so the two sides never sound as one.
    constexpr double rightFilterRatio = 1.07;

    // A lower Q would make the band-pass ring unstably loud.
    constexpr float lowestQ = 0.3f;

    // Damping is 1 / Q, about 0.77 for Classic Clap. The floor also keeps a Q of zero from
    // dividing by zero.
    float filterDamping (const ClapVoice::Shape& s) { return 1.0f / std::max (s.filterQ, lowestQ); }

    // Headroom at full velocity.
    constexpr float outputGain = 0.62f;
} // namespace

// Does not check the index, which must lie from 0 to numShapes - 1; start() clamps before calling.
const ClapVoice::Shape& ClapVoice::shape (int i) { return shapes[i]; }

// Classic Clap has two bursts before its tail, which begins at 2 * 9.5 = 19 ms; a single-burst
// shape begins with its tail at 0.
double ClapVoice::tailStart (const Shape& s) { return s.spacing * std::max (s.bursts - 1, 0); }

double ClapVoice::ringSeconds (const Shape& s) { return tailStart (s) + tailTimeConstants * s.decay; }

void ClapVoice::prepare (double newSampleRate)
{
    Voice::prepare (newSampleRate);
    const float gain = noiseGain (newSampleRate);
    for (int i = 0; i < numShapes; ++i)
    {
        const double damping = filterDamping (shapes[i]);
        // Left and right need a level each, as their band-passes are centred on different
        // frequencies.
        auto levelAt = [&] (double cutoffHz)
        {
            return gain
                   * filteredNoiseTrim (newSampleRate,
                                        [cutoffHz, damping] (double f, double atRate) {
                                            return Svf::powerGain (Svf::Output::bandPass, f, cutoffHz, damping, atRate);
                                        });
        };
        noiseLevels[i] = { levelAt (shapes[i].filterHz), levelAt (shapes[i].filterHz * rightFilterRatio) };
    }
}

void ClapVoice::start (int soundIndex, float newVelocity, uint32_t seed)
{
    begin (newVelocity);
    const int index = std::clamp (soundIndex, 0, numShapes - 1);
    sound = shape (index);
    noiseLevel = noiseLevels[index];
    // Must come before the seeding and the coefficients, which it would otherwise wipe. It also
    // sets burstFollowed back to -1, so the first burst restarts its fall.
    running = {};
    running.noiseLeft.seed (noiseSeed (seed));
    running.noiseRight.seed (noiseSeed (seed ^ 0xABCDEFu));
    // The same damping as in prepare(), so the filters match the levels worked out there.
    const float damping = filterDamping (sound);
    running.filterLeft.setCoefficients (sound.filterHz, damping, sampleRate());
    running.filterRight.setCoefficients (sound.filterHz * rightFilterRatio, damping, sampleRate());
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
    const float g = getVelocity() * outputGain;
    // Factors by which burst and tail fall from one sample to the next; at 48 kHz a burst keeps
    // about 0.9926 of its level.
    const double burstStep = std::exp (-1.0 / (sr * burstSeconds));
    const double tailStep = std::exp (-1.0 / (sr * s.decay));
    const double burstLeft = burstGain * noiseLevel.left;
    const double burstRight = burstGain * noiseLevel.right;

    Running r = running;
    int32_t n = getAge();
    bool ended = false;

    for (int i = 0; i < count; ++i)
    {
        const double t = n / sr;
        double e = 0.0;

        // The last burst is the tail, so it is left out here. Each burst sounds only within its
        // own spacing: in Classic Clap it has fallen to about 3 % when the next takes over.
        for (int j = 0; j < s.bursts - 1; ++j)
        {
            const double d = t - j * s.spacing;
            if (d >= 0.0 && d < s.spacing)
            {
                // A new burst starts again from full level instead of carrying on the previous
                // one's fall.
                if (j != r.burstFollowed)
                {
                    r.burstFall.restart();
                    r.burstFollowed = j;
                }
                e = std::max (e, r.burstFall.at (
                                     n, [&] { return -d / burstSeconds; }, burstStep));
            }
        }

        // Negative until the tail begins. The rise from 0.2 reaches full level after 0.8 * 0.6 =
        // 0.48 ms.
        const double tt = t - tailBegins;
        if (tt >= 0.0)
            e = std::max (e, std::min (tt / tailRiseSeconds + tailFloor, 1.0)
                                 * r.tailFall.at (
                                     n, [&] { return -tt / s.decay; }, tailStep));

        // Both generators advance on every sample, whatever the spread. At 0.35 the right input is
        // 35 % its own noise and 65 % the left's.
        const float nL = r.noiseLeft.next();
        const float nR = r.noiseRight.next();
        const float inR = nR * s.spread + (1.0f - s.spread) * nL;

        const float bL = r.filterLeft.bandPass (nL);
        const float bR = r.filterRight.bandPass (inR);

        double body = 0.0;
        if (s.tone > 0.0f)
        {
            // The body is the same in both channels and fades from the start of the voice, not
            // from the start of the tail.
            r.tonePhase += toneStep;
            body = s.tone * std::sin (r.tonePhase) * std::exp (-t / bodySeconds) * bodyGain;
        }

        // Added to what the buffers already hold, so voices can share them.
        left[i] += (bL * e * burstLeft + body) * g;
        right[i] += (bR * e * burstRight + body) * g;

        ++n;
        // Counted from the tail's start: Rim ends after 9 * 0.035 = 0.315 s. The rest of the block
        // is left untouched.
        if (tt > endTime)
        {
            ended = true;
            break;
        }
    }

    // Without this the next block would repeat this one's noise and filter state.
    running = r;
    keep (n, -1, ended);
}

} // namespace velmora::dsp
