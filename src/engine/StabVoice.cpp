#include "StabVoice.h"

#include "StabMethods.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    using T = StabType;

    // type, voices, detuneCents, cutoffHz, envOctaves, envDecay, envAttack, resonance,
    // attack, decay, sustain, release, drive, gain
    constexpr StabVoice::Shape shapes[StabVoice::numShapes] = {
        { T::Additive, 1, 0.0f, 9000.0f, 0.0f, 0.3f, 0.0f, 0.7f, 0.002f, 0.3f, 0.75f, 0.06f, 0.1f, 0.85f }, // Organ
        { T::Fm, 1, 4.0f, 7000.0f, 0.6f, 0.4f, 0.0f, 0.7f, 0.001f, 1.3f, 0.0f, 0.25f, 0.0f, 1.0f }, // Piano
        { T::Subtractive, 2, 9.0f, 550.0f, 3.3f, 0.24f, 0.0f, 0.9f, 0.003f, 0.4f, 0.5f, 0.14f, 0.1f,
          1.0f }, // Deep Chord
        { T::Subtractive, 3, 18.0f, 900.0f, 4.0f, 0.14f, 0.0f, 3.0f, 0.001f, 0.25f, 0.3f, 0.1f, 0.45f, 0.8f }, // Rave
        { T::Subtractive, 1, 0.0f, 380.0f, 5.2f, 0.08f, 0.0f, 1.5f, 0.001f, 0.28f, 0.0f, 0.1f, 0.15f, 1.15f }, // Pluck
        { T::Subtractive, 2, 6.0f, 520.0f, 2.6f, 0.3f, 0.045f, 1.0f, 0.02f, 0.5f, 0.7f, 0.12f, 0.2f, 0.85f }, // Brass
        { T::Subtractive, 3, 12.0f, 1300.0f, 1.0f, 0.6f, 0.0f, 0.8f, 0.03f, 1.0f, 0.8f, 0.4f, 0.0f, 0.7f }, // Warm Pad
        { T::Formant, 1, 5.0f, 9000.0f, 0.0f, 0.3f, 0.0f, 0.7f, 0.006f, 0.5f, 0.6f, 0.15f, 0.1f, 1.1f }, // Vocal
    };

    // A shape's decay and release are the times in which the envelope falls most of the way, by 25 and
    // 29 dB: these fractions of them are the exponentials' time constants.
    constexpr double decayTimeConstant = 0.35;
    constexpr double releaseTimeConstant = 0.3;

    // A released note stops after three release times, 87 dB down.
    double releaseSeconds (const StabVoice::Shape& s) { return 3.0 * s.release; }

    // A note without sustain that is not released first stops after its attack and three decay times, 74 dB down.
    double unsustainedSeconds (const StabVoice::Shape& s) { return s.attack + 3.0 * s.decay; }

    // A note without sustain whose gate ends near the envelope's own end may go either way, depending on the
    // sample the gate lands on.
    bool outlivesGate (const StabVoice::Shape& s, double gateSeconds)
    {
        return s.sustain <= 0.0f && gateSeconds > unsustainedSeconds (s) + 0.001;
    }

    // The level of one tone at full velocity, envelope and gain: a chord's five tones need the headroom.
    constexpr double toneLevel = 0.22;

    // Constant-power panning, scaled so that a centred note plays at unity on both sides. The right side's
    // root is taken of the single-precision pan, as it always was: the recorded renders hold it to that.
    constexpr double centreGain = 1.4142;
    double leftGain (float pan) { return std::sqrt (1.0 - pan) * centreGain; }
    double rightGain (float pan) { return std::sqrt (pan) * centreGain; }
} // namespace

const StabVoice::Shape& StabVoice::shape (int i) { return shapes[i]; }

double StabVoice::fadeStart (const Shape& s, double gateSeconds)
{
    return outlivesGate (s, gateSeconds) ? s.attack : gateSeconds;
}

double StabVoice::ringSeconds (const Shape& s, double gateSeconds)
{
    return outlivesGate (s, gateSeconds) ? unsustainedSeconds (s) : gateSeconds + releaseSeconds (s);
}

void StabVoice::start (int shapeIndex, int newNote, float newVelocity, int gateSamples, float newPan)
{
    begin (newVelocity);
    sound = shape (std::clamp (shapeIndex, 0, numShapes - 1));
    gate = gateSamples >= 2 ? gateSamples : 1;
    releaseAt = -1;
    note = newNote;
    frequency = 440.0f * std::exp2 (static_cast<float> (newNote - 69) / 12.0f);
    releaseLevel = 0.0f;
    lastEnvelope = 0.0f;
    fall.restart();
    pan = newPan;

    // Stacked oscillators start a third of a cycle apart so the stack does not open with one big spike.
    tone.phases[0] = 0.0;
    tone.phases[1] = 0.33;
    tone.phases[2] = 0.67;
    tone.phases[3] = 0.0;

    tone.filterLeft.clear();
    tone.filterRight.clear();
    for (auto& f : tone.formants)
        f.clear();

    if (sound.type == StabType::Formant)
        stab::Formant::setVowel (tone.formants, sampleRate());

    if (sound.type == StabType::Subtractive)
        stab::setSubtractiveFilters (sound, frequency, sampleRate(), 0.0, tone.filterLeft, tone.filterRight);
}

void StabVoice::release()
{
    if (isActive() && releaseAt < 0)
        releaseAt = getAge();
}

void StabVoice::render (float* left, float* right, int count)
{
    if (! isActive() || count < 1)
        return;

    switch (sound.type)
    {
        case StabType::Additive: renderWith<stab::Additive> (left, right, count); break;
        case StabType::Fm: renderWith<stab::Fm> (left, right, count); break;
        case StabType::Formant: renderWith<stab::Formant> (left, right, count); break;
        case StabType::Subtractive:
            switch (sound.voices)
            {
                case 1: renderWith<stab::Subtractive<1>> (left, right, count); break;
                case 2: renderWith<stab::Subtractive<2>> (left, right, count); break;
                case 3: renderWith<stab::Subtractive<3>> (left, right, count); break;
                default: renderWith<stab::Subtractive<4>> (left, right, count); break;
            }
            break;
        default: renderWith<stab::Silent> (left, right, count); break;
    }
}

// The envelope of a stretch of samples is worked out first and the method runs over it afterwards: the
// two chains do not depend on each other, and kept apart their exp() and filter work overlap in the CPU.
template <typename Method>
void StabVoice::renderWith (float* left, float* right, int count)
{
    constexpr int stretch = 64;

    const Shape& s = sound;
    const double sr = sampleRate();
    Method method (s, tone, frequency, sr);

    const double gL = leftGain (pan);
    const double gR = rightGain (pan);
    const double decayTime = decayTimeConstant * s.decay;
    const double releaseTime = releaseTimeConstant * s.release;
    const double releaseEnd = releaseSeconds (s);
    const double noSustainEnd = unsustainedSeconds (s);
    const bool sustains = s.sustain > 0.0f;
    const float velocity = getVelocity();

    int32_t age = getAge();
    int32_t releaseStart = releaseAt;
    float levelAtRelease = releaseLevel;
    float envelope = lastEnvelope;
    bool ended = false;

    const double decayStep = std::exp (-1.0 / (sr * decayTime));
    const double releaseStep = std::exp (-1.0 / (sr * releaseTime));
    fast::Fall falling = fall;

    double times[stretch];
    double amps[stretch];

    for (int done = 0; done < count && ! ended; done += stretch)
    {
        const int todo = std::min (stretch, count - done);
        int sounding = 0;

        for (; sounding < todo; ++sounding)
        {
            const int32_t n = age + sounding;
            const double t = n / sr;

            if (releaseStart == -1 && n >= gate)
                releaseStart = n;

            double env;
            if (releaseStart >= 0)
            {
                const int32_t r = n - releaseStart;
                if (r == 0)
                {
                    levelAtRelease = envelope;
                    falling.restart(); // the release's own exponential begins here
                }
                const double rt = r / sr;
                if (rt > releaseEnd)
                {
                    ended = true;
                    break;
                }
                env = levelAtRelease * falling.at (n, -rt / releaseTime, releaseStep);
            }
            else
            {
                if (! sustains && t > noSustainEnd)
                {
                    ended = true;
                    break;
                }
                env = t < s.attack
                          ? t / s.attack
                          : s.sustain + (1.0f - s.sustain) * falling.at (n, -(t - s.attack) / decayTime, decayStep);
            }

            envelope = static_cast<float> (env);
            times[sounding] = t;
            amps[sounding] = env * velocity * s.gain * toneLevel;
        }

        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < sounding; ++i)
        {
            method.startSample (age + i, times[i]);

            double sampleL, sampleR;
            method.next (times[i], sampleL, sampleR);

            l[i] += sampleL * amps[i] * gL;
            r[i] += sampleR * amps[i] * gR;
        }

        age += sounding;
    }

    method.store (tone);
    releaseAt = releaseStart;
    releaseLevel = levelAtRelease;
    lastEnvelope = envelope;
    fall = falling;
    keep (age, -1, ended);
}

} // namespace velmora::dsp
