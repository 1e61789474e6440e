#pragma once

// The stab voice's envelope, worked out a stretch of samples ahead of its synthesis.

#include "StabVoice.h"

#include <cmath>
#include <cstdint>

namespace velmora::dsp
{

namespace stab
{
    // A shape's decay and release are the times in which the envelope falls most of the way, by 25 and
    // 29 dB: these fractions of them are the exponentials' time constants.
    constexpr double decayTimeConstant = 0.35;
    constexpr double releaseTimeConstant = 0.3;

    // A released note stops after three release times, 87 dB down.
    inline double releaseSeconds (const StabShape& s) { return 3.0 * s.release; }

    // A note without sustain that is not released first stops after its attack and three decay times, 74 dB down.
    inline double unsustainedSeconds (const StabShape& s) { return s.attack + 3.0 * s.decay; }

    // The level of one tone at full velocity, envelope and gain: a chord's five tones need the headroom.
    constexpr double toneLevel = 0.22;

    // Constant-power panning, scaled so that a centred note plays at unity on both sides. The right side's
    // root is taken of the single-precision pan, as it always was: the recorded renders hold it to that.
    constexpr double centreGain = 1.4142;
    inline double leftGain (float pan) { return std::sqrt (1.0 - pan) * centreGain; }
    inline double rightGain (float pan) { return std::sqrt (pan) * centreGain; }
} // namespace stab

// The envelope of a stretch of samples is worked out first and the method runs over it afterwards: the
// two chains do not depend on each other, and kept apart their exp() and filter work overlap in the CPU.
// The envelope keeps the voice's state in locals and hands it back in finish().
class StabVoice::EnvelopeRun final
{
public:
    static constexpr int stretch = 64;

    explicit EnvelopeRun (StabVoice& v)
        : gL (stab::leftGain (v.pan)),
          gR (stab::rightGain (v.pan)),
          age (v.getAge()),
          voice (v),
          s (v.sound),
          sr (v.sampleRate()),
          decayTime (stab::decayTimeConstant * s.decay),
          releaseTime (stab::releaseTimeConstant * s.release),
          releaseEndAge (firstAgePast (stab::releaseSeconds (s), sr)),
          noSustainEndAge (firstAgePast (stab::unsustainedSeconds (s), sr)),
          attackEndAge (firstAgeReaching (s.attack, sr)),
          sustains (s.sustain > 0.0f),
          velocity (v.getVelocity()),
          gain (s.gain),
          sustain (s.sustain),
          decayStep (std::exp (-1.0 / (sr * decayTime))),
          releaseStep (std::exp (-1.0 / (sr * releaseTime))),
          releaseStart (v.releaseAt),
          levelAtRelease (v.releaseLevel),
          envelope (v.lastEnvelope),
          falling (v.fall)
    {
    }

    // The amplitudes of up to todo samples from the current age on, and their times unless times is null;
    // returns how many sound before the voice ends.
    int run (int todo, double* times, double* amps)
    {
        int sounding = 0;
        while (sounding < todo && sample (age + sounding, amps[sounding]))
        {
            if (times != nullptr)
                times[sounding] = (age + sounding) / sr;
            ++sounding;
        }
        age += sounding;
        return sounding;
    }

    // run() for two voices at once, without times: their chains of multiplications overlap in the CPU.
    // The tones of a chord mostly move through their envelopes in step, which is then worked out once.
    // Both work on copies that nothing else can see, whose state the compiler keeps in registers.
    static void runTwo (EnvelopeRun& a, EnvelopeRun& b, int todo, double* ampsA, double* ampsB, int& soundingA,
                        int& soundingB)
    {
        if (a.inStepWith (b))
        {
            EnvelopeRun run = a;
            double levels[stretch];
            int sounding = 0;
            while (sounding < todo && run.level (run.age + sounding, levels[sounding]))
                ++sounding;
            for (int i = 0; i < sounding; ++i)
            {
                ampsA[i] = a.amplitude (levels[i]);
                ampsB[i] = b.amplitude (levels[i]);
            }
            run.age += sounding;
            a.follow (run);
            b.follow (run);
            soundingA = soundingB = sounding;
            return;
        }

        EnvelopeRun runA = a, runB = b;
        soundingA = soundingB = 0;
        bool aSounds = true, bSounds = true;
        for (int i = 0; i < todo && (aSounds || bSounds); ++i)
        {
            aSounds = aSounds && runA.sample (runA.age + i, ampsA[i]);
            soundingA += aSounds ? 1 : 0;
            bSounds = bSounds && runB.sample (runB.age + i, ampsB[i]);
            soundingB += bSounds ? 1 : 0;
        }
        runA.age += soundingA;
        runB.age += soundingB;
        a.follow (runA);
        b.follow (runB);
    }

    void finish()
    {
        voice.releaseAt = releaseStart;
        voice.releaseLevel = levelAtRelease;
        voice.lastEnvelope = envelope;
        voice.fall = falling;
        voice.keep (age, -1, ended);
    }

    const double gL, gR; // the pan
    int32_t age;
    bool ended = false;

private:
    // Whether the other's envelope takes the very steps this one takes from here on.
    bool inStepWith (const EnvelopeRun& o) const
    {
        return age == o.age && voice.gate == o.voice.gate && releaseStart == o.releaseStart && sr == o.sr
               && s.attack == o.s.attack && s.decay == o.s.decay && s.sustain == o.s.sustain && s.release == o.s.release
               && levelAtRelease == o.levelAtRelease && envelope == o.envelope && falling == o.falling && ! ended
               && ! o.ended;
    }

    // Takes over where another envelope, one in step with this one or a copy of it, has gone.
    void follow (const EnvelopeRun& o)
    {
        age = o.age;
        ended = o.ended;
        releaseStart = o.releaseStart;
        levelAtRelease = o.levelAtRelease;
        envelope = o.envelope;
        falling = o.falling;
    }

    double amplitude (double env) const { return env * velocity * gain * stab::toneLevel; }

    // The amplitude at age n; false, and the voice ended, when it has stopped there.
    bool sample (int32_t n, double& amp)
    {
        double env;
        if (! level (n, env))
            return false;
        amp = amplitude (env);
        return true;
    }

    // The envelope's level at age n; false, and the voice ended, when it has stopped there.
    bool level (int32_t n, double& env)
    {
        if (releaseStart == -1 && n >= voice.gate)
            releaseStart = n;

        if (releaseStart >= 0)
        {
            const int32_t r = n - releaseStart;
            if (r == 0)
            {
                levelAtRelease = envelope;
                falling.restart(); // the release's own exponential begins here
            }
            if (r >= releaseEndAge)
            {
                ended = true;
                return false;
            }
            env = levelAtRelease
                  * falling.at (
                      n, [&] { return -(r / sr) / releaseTime; }, releaseStep);
        }
        else
        {
            if (! sustains && n >= noSustainEndAge)
            {
                ended = true;
                return false;
            }
            env = n < attackEndAge ? (n / sr) / s.attack
                                   : sustain
                                         + (1.0f - s.sustain)
                                               * falling.at (
                                                   n, [&] { return -(n / sr - s.attack) / decayTime; }, decayStep);
        }

        envelope = static_cast<float> (env);
        return true;
    }

    StabVoice& voice;
    const Shape& s;
    const double sr, decayTime, releaseTime;
    const int32_t releaseEndAge, noSustainEndAge, attackEndAge;
    const bool sustains;
    const double velocity, gain, sustain;
    const double decayStep, releaseStep;
    int32_t releaseStart;
    float levelAtRelease;
    float envelope;
    fast::Fall falling;
};

} // namespace velmora::dsp
