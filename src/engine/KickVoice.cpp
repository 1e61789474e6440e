#include "KickVoice.h"

#include "Rate.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // How fast the noise click and the thump die away.
    constexpr double clickSeconds = 0.0012;
    constexpr double thumpSeconds = 0.03;

    // The body fades in over this, so a kick never starts with a click of its own.
    constexpr double attackSeconds = 0.0008;

    // The drive maps 0..1 to a tanh gain of 1..5.
    constexpr float driveRange = 4.0f;

    // The thump is noise smoothed by a one-pole low-pass of this coefficient at 48 kHz, about 640 Hz, then
    // lifted back up.
    constexpr float thumpSmoothing = 0.08f;
    constexpr float thumpLift = 4.0f;

    // The crusher quantises to this many steps per unit.
    constexpr float crushSteps = 24.0f;

    // Headroom: a full-velocity kick peaks at half of full scale.
    constexpr float outputGain = 0.5f;

    // startHz, endHz, pitchDecay, ampDecay, click, drive, thump, crush
    constexpr KickVoice::Shape shapes[KickVoice::numShapes] = {
        { 230.0f, 50.0f, 0.034f, 0.3f, 0.25f, 0.3f, 0.0f, 0.0f }, // Classic House
        { 165.0f, 45.0f, 0.045f, 0.4f, 0.06f, 0.1f, 0.0f, 0.0f }, // Deep Round
        { 320.0f, 55.0f, 0.022f, 0.22f, 0.45f, 0.65f, 0.0f, 0.0f }, // Punchy
        { 185.0f, 42.0f, 0.05f, 0.8f, 0.1f, 0.25f, 0.0f, 0.0f }, // Long Sub
        { 270.0f, 60.0f, 0.018f, 0.15f, 0.35f, 0.4f, 0.0f, 0.0f }, // Tight Club
        { 210.0f, 64.0f, 0.03f, 0.2f, 0.15f, 0.2f, 0.35f, 0.0f }, // Disco Thump
        { 245.0f, 48.0f, 0.06f, 0.5f, 0.15f, 0.55f, 0.0f, 0.0f }, // Analog Boom
        { 190.0f, 58.0f, 0.025f, 0.26f, 0.3f, 0.7f, 0.1f, 1.0f }, // Lo-Fi Box
    };
} // namespace

const KickVoice::Shape& KickVoice::shape (int i) { return shapes[i]; }

void KickVoice::prepare (double newSampleRate)
{
    Voice::prepare (newSampleRate);
    atRate = { noiseGain (newSampleRate), static_cast<float> (1.0 - perSampleAt (1.0 - thumpSmoothing, newSampleRate)),
               holdAt (crushHoldSamples, newSampleRate) };
}

void KickVoice::start (int soundIndex, float newVelocity, uint32_t seed)
{
    begin (newVelocity);
    sound = shape (std::clamp (soundIndex, 0, numShapes - 1));
    running = {};
    running.noise.seed (noiseSeed (seed));
}

void KickVoice::render (float* left, float* right, int count)
{
    if (! isActive() || count < 1)
        return;

    // The envelopes of a stretch of samples are computed first and the oscillator runs over them
    // afterwards: the exp() calls do not depend on each other and so overlap in the CPU.
    constexpr int stretch = 64;

    const Shape s = sound;
    const double sr = sampleRate();
    const float a = s.drive * driveRange + 1.0f;
    const float norm = 1.0f / std::tanh (a);
    const double fadeLength = static_cast<int> (fadeSeconds * sr); // whole samples, as the engine starts it
    const double attackLength = attackSeconds * sr;
    const float sweepDepth = s.startHz - s.endHz;
    const bool crush = s.crush > 0.0f;
    const int32_t endAge = firstAgePast (ringSeconds (s), sr);
    const float gain = getVelocity() * outputGain;
    const double pitchStep = std::exp (-1.0 / (sr * s.pitchDecay));
    const double bodyStep = std::exp (-1.0 / (sr * s.ampDecay));
    const double clickStep = std::exp (-1.0 / (sr * clickSeconds));
    const double thumpStep = std::exp (-1.0 / (sr * thumpSeconds));
    const AtRate at = atRate;

    // The noise's level at the rate goes into the two levels it is heard at: the thump's smoothing is linear.
    const float click = s.click * at.noiseLevel;
    const float thump = s.thump * at.noiseLevel;

    Running r = running;
    int32_t n = getAge();
    int32_t fadeLeft = getFade();
    bool ended = false;

    double step[stretch];
    double bodyLevel[stretch];
    double clickLevel[stretch];
    double thumpLevel[stretch];
    double fadeGain[stretch];

    for (int done = 0; done < count && ! ended; done += stretch)
    {
        const int todo = std::min (stretch, count - done);
        int sounding = 0;

        while (sounding < todo)
        {
            const int32_t k = n + sounding;
            auto t = [k, sr] { return k / sr; };

            const double fade = stepFade (fadeLeft, fadeLength);
            if (fade == 0.0)
            {
                ended = true;
                break;
            }

            const double f = s.endHz
                             + sweepDepth
                                   * r.pitchFall.at (
                                       k, [&] { return -t() / s.pitchDecay; }, pitchStep);
            step[sounding] = f * twoPi / sr;
            bodyLevel[sounding] = r.bodyFall.at (
                                      k, [&] { return -t() / s.ampDecay; }, bodyStep)
                                  * (k < attackLength ? k / attackLength : 1.0);
            clickLevel[sounding] = r.clickFall.at (
                k, [&] { return -t() / clickSeconds; }, clickStep);
            thumpLevel[sounding] = r.thumpFall.at (
                k, [&] { return -t() / thumpSeconds; }, thumpStep);
            fadeGain[sounding] = fade;

            ++sounding;
            if (k >= endAge)
            {
                ended = true;
                break;
            }
        }

        float* outLeft = left + done;
        float* outRight = right + done;
        for (int i = 0; i < sounding; ++i)
        {
            r.phase += step[i];
            if (r.phase > twoPi)
                r.phase -= twoPi;

            const double body = fast::sin (r.phase) * bodyLevel[i];

            const float white = r.noise.next();
            r.smoothedNoise += (white - r.smoothedNoise) * at.smoothing;

            float y = 0.0f;
            if (crush && n + i < r.nextHold)
            {
                y = r.held;
            }
            else
            {
                y = static_cast<float> (norm
                                        * fast::tanh (a
                                                      * (body + white * click * clickLevel[i]
                                                         + r.smoothedNoise * thump * thumpLift * thumpLevel[i])));
                if (crush)
                {
                    r.held = y = std::round (y * crushSteps) / crushSteps;
                    r.nextHold = nextHoldAge (n + i, at.crushHold);
                }
            }

            if (fadeGain[i] != 1.0)
                y = static_cast<float> (y * fadeGain[i]);

            const float out = gain * y;
            outLeft[i] += out;
            outRight[i] += out;
        }

        n += sounding;
    }

    running = r;
    keep (n, fadeLeft, ended);
}

} // namespace velmora::dsp
