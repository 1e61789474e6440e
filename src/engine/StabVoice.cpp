#include "StabVoice.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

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

    // Filter coefficients follow the envelope at a sixteenth of the sample rate.
    constexpr int filterUpdateInterval = 16;

    // The vowel of the formant method: centre (Hz) and damping (1/Q) of its three band-passes.
    constexpr double formantHz[3] = { 800.0, 1150.0, 2900.0 };
    constexpr double formantDamping[3] = { 1.0 / 6.0, 1.0 / 7.0, 1.0 / 8.0 };

    double polyBlep (double p, double inc)
    {
        if (p < inc)
        {
            const double x = p / inc;
            return 2.0 * x - x * x - 1.0;
        }

        if (p > 1.0 - inc)
        {
            const double x = (p - 1.0) / inc;
            return x * x + 2.0 * x + 1.0;
        }

        return 0.0;
    }

    // Band-limited sawtooth of the phase before it advances; then advances and wraps the phase.
    double sawAndAdvance (double& p, double inc)
    {
        const double saw = (2.0 * p - 1.0) - polyBlep (p, inc);
        p += inc;
        if (p >= 1.0)
            p -= 1.0;
        return saw;
    }

    void advance (double& p, double inc)
    {
        p += inc;
        if (p >= 1.0)
            p -= 1.0;
    }

    // Each synthesis method is an oscillator that carries its state in locals through a block and
    // hands it back to the voice at the end; the envelope loop below is shared by all of them.
    struct Additive
    {
        double phase, inc;

        explicit Additive (const StabVoice& v) : phase (v.phases[0]), inc (v.frequency / v.sampleRate) {}
        void store (StabVoice& v) const { v.phases[0] = phase; }
        void startSample (int32_t, double) {}

        void next (double t, double& outL, double& outR)
        {
            advance (phase, inc);
            const double x = twoPi * phase;
            // Drawbar-like partials plus a 6 ms key click on the twelfth.
            outL = outR = 0.33
                          * (std::sin (x) + 0.8 * std::sin (2.0 * x) + 0.55 * std::sin (3.0 * x)
                             + 0.4 * std::sin (4.0 * x) + 0.25 * std::sin (6.0 * x) + 0.18 * std::sin (8.0 * x)
                             + 0.6 * std::exp (-t / 0.006) * std::sin (12.0 * x));
        }
    };

    struct Fm
    {
        double carrier, detuned, tine;
        double carrierInc, detunedInc, tineInc;

        explicit Fm (const StabVoice& v)
            : carrier (v.phases[0]),
              detuned (v.phases[1]),
              tine (v.phases[3]),
              carrierInc (v.frequency / v.sampleRate),
              detunedInc (std::exp2 (v.sound.detuneCents / 1200.0) * v.frequency / v.sampleRate),
              tineInc (14.0 * v.frequency / v.sampleRate)
        {
        }

        void store (StabVoice& v) const
        {
            v.phases[0] = carrier;
            v.phases[1] = detuned;
            v.phases[3] = tine;
        }

        void startSample (int32_t, double) {}

        void next (double t, double& outL, double& outR)
        {
            advance (carrier, carrierInc);
            advance (detuned, detunedInc);
            advance (tine, tineInc);
            const double index = 3.0 * std::exp (-t / 0.35) + 0.5;
            const double strike = 0.25 * std::sin (twoPi * tine) * std::exp (-t / 0.05);
            const double a = std::sin (twoPi * carrier + index * std::sin (twoPi * carrier) + strike);
            const double b = std::sin (twoPi * detuned + index * std::sin (twoPi * detuned));
            outL = 0.6 * a + 0.4 * b;
            outR = 0.4 * a + 0.6 * b;
        }
    };

    // A stack of numSaws detuned sawtooths, spread from left to right, through a low-pass per side.
    template <int numSaws>
    struct Subtractive
    {
        const StabVoice& voice;
        double phase[numSaws];
        double inc[numSaws];
        double weightLeft[numSaws];
        double weightRight[numSaws];
        double stackScale;
        Svf filterLeft, filterRight;
        bool saturate;
        double drive;

        explicit Subtractive (const StabVoice& v)
            : voice (v),
              stackScale (1.0 / std::sqrt (static_cast<double> (numSaws))),
              filterLeft (v.filterLeft),
              filterRight (v.filterRight),
              saturate (v.sound.drive > 0.0f),
              drive (3.0 * v.sound.drive + 1.0)
        {
            for (int j = 0; j < numSaws; ++j)
            {
                const double half = (numSaws - 1) / 2.0;
                const double detune = numSaws == 1 ? 0.0 : v.sound.detuneCents * (j - half) / half;
                const double w = numSaws == 1 ? 0.5 : static_cast<double> (j) / (numSaws - 1);
                phase[j] = v.phases[j];
                inc[j] = std::exp2 (detune / 1200.0) * v.frequency / v.sampleRate;
                weightLeft[j] = 1.0 - 0.6 * w;
                weightRight[j] = 0.4 + 0.6 * w;
            }
        }

        void store (StabVoice& v) const
        {
            for (int j = 0; j < numSaws; ++j)
                v.phases[j] = phase[j];
            v.filterLeft = filterLeft;
            v.filterRight = filterRight;
        }

        void startSample (int32_t age, double t)
        {
            if (age % filterUpdateInterval == 0)
                voice.setFilterCoefficients (t, filterLeft, filterRight);
        }

        void next (double, double& outL, double& outR)
        {
            double sumL = 0.0;
            double sumR = 0.0;
            for (int j = 0; j < numSaws; ++j)
            {
                const double saw = sawAndAdvance (phase[j], inc[j]);
                sumL += saw * weightLeft[j];
                sumR += saw * weightRight[j];
            }

            outL = filterLeft.lowPass (static_cast<float> (sumL * stackScale));
            outR = filterRight.lowPass (static_cast<float> (sumR * stackScale));
            if (saturate)
            {
                outL = std::tanh (outL * drive) / drive * 1.6;
                outR = std::tanh (outR * drive) / drive * 1.6;
            }
        }
    };

    // Two sawtooths through the three band-passes of a vowel.
    struct Formant
    {
        double phase0, phase1, inc0, inc1;
        Svf f1, f2, f3;

        explicit Formant (const StabVoice& v)
            : phase0 (v.phases[0]),
              phase1 (v.phases[1]),
              inc0 (v.frequency / v.sampleRate),
              inc1 (inc0 * std::exp2 (v.sound.detuneCents / 1200.0)),
              f1 (v.formants[0]),
              f2 (v.formants[1]),
              f3 (v.formants[2])
        {
        }

        void store (StabVoice& v) const
        {
            v.phases[0] = phase0;
            v.phases[1] = phase1;
            v.formants[0] = f1;
            v.formants[1] = f2;
            v.formants[2] = f3;
        }

        void startSample (int32_t, double) {}

        void next (double, double& outL, double& outR)
        {
            const double saw0 = sawAndAdvance (phase0, inc0);
            const double saw1 = sawAndAdvance (phase1, inc1);
            const auto x = static_cast<float> (0.7 * saw0 + 0.3 * saw1);
            const float b1 = f1.bandPass (x);
            const float b2 = f2.bandPass (x);
            const float b3 = f3.bandPass (x);
            outL = outR = 1.2 * (b1 + 0.7 * b2 + 0.35 * b3);
        }
    };

    struct Silent
    {
        explicit Silent (const StabVoice&) {}
        void store (StabVoice&) const {}
        void startSample (int32_t, double) {}
        void next (double, double& outL, double& outR) { outL = outR = 0.0; }
    };

    // The envelope and output stage shared by every method. The envelope of a stretch of samples is
    // worked out first and the oscillator runs over it afterwards: the two chains do not depend on
    // each other, and kept apart their exp() and filter work can overlap in the CPU.
    template <typename Oscillator>
    void renderWith (StabVoice& v, float* left, float* right, int count)
    {
        constexpr int stretch = 64;

        Oscillator osc (v);

        const StabVoice::Shape& s = v.sound;
        const double sr = v.sampleRate;
        const double gL = std::sqrt (1.0 - v.pan) * 1.4142;
        const double gR = std::sqrt (v.pan) * 1.4142;
        const double decayTime = 0.35 * s.decay;
        const double releaseTime = 0.3 * s.release;
        const double releaseEnd = releaseSeconds (s);
        const double noSustainEnd = unsustainedSeconds (s);
        const bool sustains = s.sustain > 0.0f;
        const int32_t gate = v.gate;
        const float velocity = v.velocity;

        int32_t age = v.age;
        int32_t releaseAt = v.releaseAt;
        float releaseLevel = v.releaseLevel;
        float lastEnvelope = v.lastEnvelope;
        bool ended = false;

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

                if (releaseAt == -1 && n >= gate)
                    releaseAt = n;

                double env;
                if (releaseAt >= 0)
                {
                    const int32_t r = n - releaseAt;
                    if (r == 0)
                        releaseLevel = lastEnvelope;
                    const double rt = r / sr;
                    if (rt > releaseEnd)
                    {
                        ended = true;
                        break;
                    }
                    env = releaseLevel * std::exp (-rt / releaseTime);
                }
                else
                {
                    if (! sustains && t > noSustainEnd)
                    {
                        ended = true;
                        break;
                    }
                    env = t < s.attack ? t / s.attack
                                       : s.sustain + (1.0f - s.sustain) * std::exp (-(t - s.attack) / decayTime);
                }

                lastEnvelope = static_cast<float> (env);
                times[sounding] = t;
                amps[sounding] = env * velocity * s.gain * 0.22;
            }

            float* l = left + done;
            float* r = right + done;
            for (int i = 0; i < sounding; ++i)
            {
                osc.startSample (age + i, times[i]);

                double sampleL, sampleR;
                osc.next (times[i], sampleL, sampleR);

                l[i] += sampleL * amps[i] * gL;
                r[i] += sampleR * amps[i] * gR;
            }

            age += sounding;
        }

        osc.store (v);
        v.age = age;
        v.releaseAt = releaseAt;
        v.releaseLevel = releaseLevel;
        v.lastEnvelope = lastEnvelope;
        v.active = ! ended;
    }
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
    sound = shape (std::clamp (shapeIndex, 0, numShapes - 1));
    active = true;
    age = 0;
    gate = gateSamples >= 2 ? gateSamples : 1;
    releaseAt = -1;
    velocity = newVelocity;
    note = newNote;
    frequency = 440.0f * std::exp2 (static_cast<float> (newNote - 69) / 12.0f);
    releaseLevel = 0.0f;
    lastEnvelope = 0.0f;
    pan = newPan;

    // Stacked oscillators start a third of a cycle apart so the stack does not open with one big spike.
    phases[0] = 0.0;
    phases[1] = 0.33;
    phases[2] = 0.67;
    phases[3] = 0.0;

    filterLeft.clear();
    filterRight.clear();
    for (auto& f : formants)
        f.clear();

    if (sound.type == StabType::Formant)
        for (int i = 0; i < 3; ++i)
            formants[i].setCoefficients (formantHz[i], formantDamping[i], sampleRate);

    updateFilter (0.0);
}

void StabVoice::setFilterCoefficients (double t, Svf& left, Svf& right) const
{
    double e = std::exp (-t / sound.envDecay);
    if (sound.envAttack > 0.0f)
        e *= std::min (t / sound.envAttack, 1.0);

    // The base cutoff follows the square root of the pitch relative to middle C.
    const double fc = sound.cutoffHz * std::sqrt (frequency / 261.6) * std::exp2 (sound.envOctaves * e);
    const double k = 1.0 / std::max (sound.resonance, 0.3f);
    left.setCoefficients (fc, k, sampleRate);
    right.setCoefficients (fc * 1.02, k, sampleRate);
}

void StabVoice::updateFilter (double t)
{
    if (sound.type == StabType::Subtractive)
        setFilterCoefficients (t, filterLeft, filterRight);
}

void StabVoice::release()
{
    if (active && releaseAt < 0)
        releaseAt = age;
}

void StabVoice::render (float* left, float* right, int count)
{
    if (! active || count < 1)
        return;

    switch (sound.type)
    {
        case StabType::Additive: renderWith<Additive> (*this, left, right, count); break;
        case StabType::Fm: renderWith<Fm> (*this, left, right, count); break;
        case StabType::Formant: renderWith<Formant> (*this, left, right, count); break;
        case StabType::Subtractive:
            switch (sound.voices)
            {
                case 1: renderWith<Subtractive<1>> (*this, left, right, count); break;
                case 2: renderWith<Subtractive<2>> (*this, left, right, count); break;
                case 3: renderWith<Subtractive<3>> (*this, left, right, count); break;
                default: renderWith<Subtractive<4>> (*this, left, right, count); break;
            }
            break;
        default: renderWith<Silent> (*this, left, right, count); break;
    }
}

} // namespace velmora::dsp
