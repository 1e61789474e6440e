#include "StabVoice.h"

#include "StabMethods.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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
        stab::setSubtractiveFilters (sound, stab::subtractiveCutoff (sound, frequency), sampleRate(),
                                     stab::subtractiveOpening (sound, 0.0), tone.filterLeft, tone.filterRight);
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
// The envelope keeps the voice's state in locals and hands it back in finish().
class StabVoice::EnvelopeRun final
{
public:
    static constexpr int stretch = 64;

    explicit EnvelopeRun (StabVoice& v)
        : gL (leftGain (v.pan)),
          gR (rightGain (v.pan)),
          age (v.getAge()),
          voice (v),
          s (v.sound),
          sr (v.sampleRate()),
          decayTime (decayTimeConstant * s.decay),
          releaseTime (releaseTimeConstant * s.release),
          releaseEndAge (firstAgePast (releaseSeconds (s), sr)),
          noSustainEndAge (firstAgePast (unsustainedSeconds (s), sr)),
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

    double amplitude (double env) const { return env * velocity * gain * toneLevel; }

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

template <typename Method>
void StabVoice::renderWith (float* left, float* right, int count)
{
    constexpr int stretch = EnvelopeRun::stretch;
    EnvelopeRun envelope (*this);
    Method method (sound, tone, frequency, sampleRate());

    double times[stretch];
    double amps[stretch];

    for (int done = 0; done < count && ! envelope.ended; done += stretch)
    {
        const int32_t age = envelope.age;
        const int sounding = envelope.run (std::min (stretch, count - done), times, amps);

        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < sounding; ++i)
        {
            method.startSample (age + i, times[i]);

            double sampleL, sampleR;
            method.next (times[i], sampleL, sampleR);

            l[i] += sampleL * amps[i] * envelope.gL;
            r[i] += sampleR * amps[i] * envelope.gR;
        }
    }

    method.store (tone);
    envelope.finish();
}

void StabVoice::renderPair (StabVoice& a, StabVoice& b, float* left, float* right, int count)
{
#if VELMORA_ENGINE_SSE2
    const bool bothSubtractive = a.sound.type == StabType::Subtractive && b.sound.type == StabType::Subtractive;
    if (bothSubtractive && a.sound.voices == b.sound.voices && a.isActive() && b.isActive() && count > 0)
    {
        switch (a.sound.voices)
        {
            case 1: renderSubtractivePair<1> (a, b, left, right, count); return;
            case 2: renderSubtractivePair<2> (a, b, left, right, count); return;
            case 3: renderSubtractivePair<3> (a, b, left, right, count); return;
            case 4: renderSubtractivePair<4> (a, b, left, right, count); return;
            default: break;
        }
    }
#endif

    a.render (left, right, count);
    b.render (left, right, count);
}

namespace
{
#if VELMORA_ENGINE_AVX
    bool wideAllowed = true;

    bool useWide()
    {
        static const bool available = __builtin_cpu_supports ("avx") != 0;
        return available && wideAllowed;
    }
#endif
} // namespace

void StabVoice::allowWideVectors ([[maybe_unused]] bool allowed)
{
#if VELMORA_ENGINE_AVX
    wideAllowed = allowed;
#endif
}

void StabVoice::renderFour (StabVoice& a, StabVoice& b, StabVoice& c, StabVoice& d, float* left, float* right,
                            int count)
{
#if VELMORA_ENGINE_AVX
    StabVoice* const notes[] = { &a, &b, &c, &d };
    const bool alike = std::all_of (std::begin (notes), std::end (notes),
                                    [&a] (const StabVoice* v) {
                                        return v->sound.type == StabType::Subtractive
                                               && v->sound.voices == a.sound.voices && v->isActive();
                                    });
    if (alike && count > 0 && useWide())
    {
        switch (a.sound.voices)
        {
            case 1: renderSubtractiveFour<1> (notes, left, right, count); return;
            case 2: renderSubtractiveFour<2> (notes, left, right, count); return;
            case 3: renderSubtractiveFour<3> (notes, left, right, count); return;
            case 4: renderSubtractiveFour<4> (notes, left, right, count); return;
            default: break;
        }
    }
#endif

    renderPair (a, b, left, right, count);
    renderPair (c, d, left, right, count);
}

#if VELMORA_ENGINE_AVX
// All four run side by side until any ends; the rest of the block goes to the pairs.
template <int numSaws>
void StabVoice::renderSubtractiveFour (StabVoice* const* notes, float* left, float* right, int count)
{
    using Method = stab::Subtractive<numSaws>;
    using Pair = stab::SubtractivePair<numSaws>;
    constexpr int stretch = EnvelopeRun::stretch;

    EnvelopeRun envelopes[4] = { EnvelopeRun (*notes[0]), EnvelopeRun (*notes[1]), EnvelopeRun (*notes[2]),
                                 EnvelopeRun (*notes[3]) };
    Method methods[4] = { Method (notes[0]->sound, notes[0]->tone, notes[0]->frequency, notes[0]->sampleRate()),
                          Method (notes[1]->sound, notes[1]->tone, notes[1]->frequency, notes[1]->sampleRate()),
                          Method (notes[2]->sound, notes[2]->tone, notes[2]->frequency, notes[2]->sampleRate()),
                          Method (notes[3]->sound, notes[3]->tone, notes[3]->frequency, notes[3]->sampleRate()) };
    Pair low (methods[0], methods[1]), high (methods[2], methods[3]);
    stab::SubtractiveFour<numSaws> four (low, high);

    double amps[4][stretch];
    alignas (32) double partsL[4 * stretch];
    alignas (32) double partsR[4 * stretch];
    const __m256d gainsL = _mm256_set_pd (envelopes[3].gL, envelopes[2].gL, envelopes[1].gL, envelopes[0].gL);
    const __m256d gainsR = _mm256_set_pd (envelopes[3].gR, envelopes[2].gR, envelopes[1].gR, envelopes[0].gR);
    auto anyEnded = [&envelopes]
    { return envelopes[0].ended || envelopes[1].ended || envelopes[2].ended || envelopes[3].ended; };

    int done = 0;
    while (done < count && ! anyEnded())
    {
        const int todo = std::min (stretch, count - done);
        int32_t ages[4];
        int sounding[4];
        for (int n = 0; n < 4; ++n)
            ages[n] = envelopes[n].age;
        EnvelopeRun::runTwo (envelopes[0], envelopes[1], todo, amps[0], amps[1], sounding[0], sounding[1]);
        EnvelopeRun::runTwo (envelopes[2], envelopes[3], todo, amps[2], amps[3], sounding[2], sounding[3]);
        low.tuneAhead (ages[0], sounding[0], ages[1], sounding[1]);
        high.tuneAhead (ages[2], sounding[2], ages[3], sounding[3], &low);

        const int most = *std::max_element (sounding, sounding + 4);
        for (int i = 0; i < most; ++i)
        {
            const int32_t at[4] = { ages[0] + i, ages[1] + i, ages[2] + i, ages[3] + i };
            const bool sounds[4] = { i < sounding[0], i < sounding[1], i < sounding[2], i < sounding[3] };
            four.startSample (at, sounds);

            __m256d sampleL, sampleR;
            four.next (sampleL, sampleR);

            const __m256d amp = _mm256_set_pd (amps[3][i], amps[2][i], amps[1][i], amps[0][i]);
            _mm256_store_pd (partsL + 4 * i, _mm256_mul_pd (_mm256_mul_pd (sampleL, amp), gainsL));
            _mm256_store_pd (partsR + 4 * i, _mm256_mul_pd (_mm256_mul_pd (sampleR, amp), gainsR));
        }

        // Added to the bus note by note in their order, each only while it sounds.
        float* l = left + done;
        float* r = right + done;
        const int all = *std::min_element (sounding, sounding + 4);
        for (int i = 0; i < all; ++i)
        {
            for (int n = 0; n < 4; ++n)
            {
                l[i] += partsL[4 * i + n];
                r[i] += partsR[4 * i + n];
            }
        }
        for (int i = all; i < most; ++i)
        {
            for (int n = 0; n < 4; ++n)
            {
                if (i < sounding[n])
                {
                    l[i] += partsL[4 * i + n];
                    r[i] += partsR[4 * i + n];
                }
            }
        }

        done += todo;
    }

    four.store();
    low.store();
    high.store();
    for (int n = 0; n < 4; ++n)
    {
        methods[n].store (notes[n]->tone);
        envelopes[n].finish();
    }

    if (done < count)
    {
        renderPair (*notes[0], *notes[1], left + done, right + done, count - done);
        renderPair (*notes[2], *notes[3], left + done, right + done, count - done);
    }
}
#endif

#if VELMORA_ENGINE_SSE2
// Both notes run side by side until either ends; the other plays on alone.
template <int numSaws>
void StabVoice::renderSubtractivePair (StabVoice& a, StabVoice& b, float* left, float* right, int count)
{
    using Method = stab::Subtractive<numSaws>;
    constexpr int stretch = EnvelopeRun::stretch;

    EnvelopeRun envelopeA (a), envelopeB (b);
    Method methodA (a.sound, a.tone, a.frequency, a.sampleRate());
    Method methodB (b.sound, b.tone, b.frequency, b.sampleRate());
    stab::SubtractivePair<numSaws> pair (methodA, methodB);
    static_assert (stretch <= stab::SubtractivePair<numSaws>::maxStretch);

    double ampsA[stretch];
    double ampsB[stretch];
    alignas (16) double partsL[2 * stretch];
    alignas (16) double partsR[2 * stretch];
    const __m128d gainsL = _mm_set_pd (envelopeB.gL, envelopeA.gL);
    const __m128d gainsR = _mm_set_pd (envelopeB.gR, envelopeA.gR);

    int done = 0;
    while (done < count && ! envelopeA.ended && ! envelopeB.ended)
    {
        const int todo = std::min (stretch, count - done);
        const int32_t ageA = envelopeA.age;
        const int32_t ageB = envelopeB.age;
        int soundingA, soundingB;
        EnvelopeRun::runTwo (envelopeA, envelopeB, todo, ampsA, ampsB, soundingA, soundingB);
        pair.tuneAhead (ageA, soundingA, ageB, soundingB);

        // What each note adds, side by side as the lanes hold it; added to the bus afterwards, the first
        // note's before the second's.
        const int sounding = std::max (soundingA, soundingB);
        for (int i = 0; i < sounding; ++i)
        {
            pair.startSample (ageA + i, i < soundingA, ageB + i, i < soundingB);

            __m128d sampleL, sampleR;
            pair.next (sampleL, sampleR);

            const __m128d amp = _mm_set_pd (ampsB[i], ampsA[i]);
            _mm_store_pd (partsL + 2 * i, _mm_mul_pd (_mm_mul_pd (sampleL, amp), gainsL));
            _mm_store_pd (partsR + 2 * i, _mm_mul_pd (_mm_mul_pd (sampleR, amp), gainsR));
        }

        float* l = left + done;
        float* r = right + done;
        const int both = std::min (soundingA, soundingB);
        for (int i = 0; i < both; ++i)
        {
            l[i] += partsL[2 * i];
            l[i] += partsL[2 * i + 1];
            r[i] += partsR[2 * i];
            r[i] += partsR[2 * i + 1];
        }
        for (int i = both; i < soundingA; ++i)
        {
            l[i] += partsL[2 * i];
            r[i] += partsR[2 * i];
        }
        for (int i = both; i < soundingB; ++i)
        {
            l[i] += partsL[2 * i + 1];
            r[i] += partsR[2 * i + 1];
        }

        done += todo;
    }

    pair.store();
    methodA.store (a.tone);
    methodB.store (b.tone);
    envelopeA.finish();
    envelopeB.finish();

    if (done < count)
    {
        a.render (left + done, right + done, count - done);
        b.render (left + done, right + done, count - done);
    }
}
#endif

} // namespace velmora::dsp
