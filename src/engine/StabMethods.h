#pragma once

// The four synthesis methods of the stab voice. Each is an oscillator that takes its state from the
// voice's Tone at the start of a block, keeps it in locals while it runs and stores it back at the end;
// the voice's envelope loop (StabVoice.cpp) drives all of them alike:
//
//     Method method (shape, tone, frequency, sampleRate);
//     for every sample: method.startSample (age, t); method.next (t, left, right);
//     method.store (tone);

#include "FastMath.h"
#include "StabVoice.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp::stab
{

constexpr double twoPi = 6.283185307179586476925;

inline double centsToRatio (double cents) { return std::exp2 (cents / 1200.0); }

inline void advance (double& phase, double inc)
{
    phase += inc;
    if (phase >= 1.0)
        phase -= 1.0;
}

inline double polyBlep (double p, double inc)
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
inline double sawAndAdvance (double& p, double inc)
{
    const double saw = (2.0 * p - 1.0) - polyBlep (p, inc);
    advance (p, inc);
    return saw;
}

//==============================================================================
// Additive: an organ. Sine partials at drawbar-like levels, plus a short key click on the twelfth.
class Additive final
{
public:
    Additive (const StabVoice::Shape&, const StabVoice::Tone& tone, double frequency, double sampleRate)
        : phase (tone.phases[0]), inc (frequency / sampleRate)
    {
    }

    void store (StabVoice::Tone& tone) const { tone.phases[0] = phase; }
    void startSample (int32_t, double) {}

    void next (double t, double& outL, double& outR)
    {
        advance (phase, inc);
        const double x = twoPi * phase;

        double sum = 0.0;
        for (const auto& p : partials)
            sum += p.level * std::sin (p.harmonic * x);

        outL = outR = level * (sum + clickLevel * std::exp (-t / clickSeconds) * std::sin (clickHarmonic * x));
    }

private:
    struct Partial
    {
        double harmonic, level;
    };

    static constexpr Partial partials[] = { { 1.0, 1.0 }, { 2.0, 0.8 },  { 3.0, 0.55 },
                                            { 4.0, 0.4 }, { 6.0, 0.25 }, { 8.0, 0.18 } };
    static constexpr double clickHarmonic = 12.0;
    static constexpr double clickLevel = 0.6;
    static constexpr double clickSeconds = 0.006;
    static constexpr double level = 0.33; // the partials add up to about 3

    double phase, inc;
};

//==============================================================================
// FM: an electric piano. A carrier modulated by itself with an index that decays, a tine struck at
// the start, and a second, detuned carrier to the right for width.
class Fm final
{
public:
    Fm (const StabVoice::Shape& s, const StabVoice::Tone& tone, double frequency, double sampleRate)
        : carrier (tone.phases[0]),
          detuned (tone.phases[1]),
          tine (tone.phases[3]),
          carrierInc (frequency / sampleRate),
          detunedInc (centsToRatio (s.detuneCents) * frequency / sampleRate),
          tineInc (tineRatio * frequency / sampleRate)
    {
    }

    void store (StabVoice::Tone& tone) const
    {
        tone.phases[0] = carrier;
        tone.phases[1] = detuned;
        tone.phases[3] = tine;
    }

    void startSample (int32_t, double) {}

    void next (double t, double& outL, double& outR)
    {
        advance (carrier, carrierInc);
        advance (detuned, detunedInc);
        advance (tine, tineInc);
        const double index = indexDepth * std::exp (-t / indexSeconds) + indexFloor;
        const double strike = strikeLevel * std::sin (twoPi * tine) * std::exp (-t / strikeSeconds);
        const double a = std::sin (twoPi * carrier + index * std::sin (twoPi * carrier) + strike);
        const double b = std::sin (twoPi * detuned + index * std::sin (twoPi * detuned));
        outL = near * a + far * b;
        outR = far * a + near * b;
    }

private:
    static constexpr double tineRatio = 14.0;
    static constexpr double strikeLevel = 0.25;
    static constexpr double strikeSeconds = 0.05;

    // Bright at the strike, mellow as the note rings.
    static constexpr double indexDepth = 3.0;
    static constexpr double indexSeconds = 0.35;
    static constexpr double indexFloor = 0.5;

    // Each carrier leans to its own side.
    static constexpr double near = 0.6;
    static constexpr double far = 0.4;

    double carrier, detuned, tine;
    double carrierInc, detunedInc, tineInc;
};

//==============================================================================
// Subtractive: a stack of numSaws detuned sawtooths, spread from left to right, through a low-pass
// per side whose cutoff follows its own envelope, then optionally saturated.

// Where the subtractive method's filters start before their envelope opens them: higher notes open the
// filter, by the square root of their pitch relative to middle C.
inline double subtractiveCutoff (const StabVoice::Shape& s, double frequency)
{
    constexpr double middleCHz = 261.6;
    return s.cutoffHz * std::sqrt (frequency / middleCHz);
}

// How far the subtractive method's filter envelope has opened the cutoff t seconds after the start, as a
// factor to the note's own cutoff.
inline double subtractiveOpening (const StabVoice::Shape& s, double t)
{
    double e = std::exp (-t / s.envDecay);
    if (s.envAttack > 0.0f)
        e *= std::min (t / s.envAttack, 1.0);
    return std::exp2 (s.envOctaves * e);
}

// The cutoffs of the subtractive method's left and right filters, at the note's own cutoff times the
// envelope's opening, and their damping.
struct SubtractiveTuning
{
    double left, right, damping;

    SubtractiveTuning (const StabVoice::Shape& s, double noteCutoffHz, double opening)
    {
        // The right filter sits a little higher than the left: the two sides never quite agree, which widens
        // the chord.
        constexpr double rightCutoffRatio = 1.02;

        left = noteCutoffHz * opening;
        right = left * rightCutoffRatio;
        damping = 1.0 / std::max (s.resonance, 0.3f);
    }
};

inline void setSubtractiveFilters (const StabVoice::Shape& s, double noteCutoffHz, double sampleRate, double opening,
                                   Svf& left, Svf& right)
{
    const SubtractiveTuning tuning (s, noteCutoffHz, opening);
    Svf* const filters[] = { &left, &right };
    const double cutoffs[] = { tuning.left, tuning.right };
    const double damping[] = { tuning.damping, tuning.damping };
    Svf::setCoefficients<1> (filters, cutoffs, damping, 2, sampleRate);
}

template <int numSaws>
class Subtractive final
{
public:
    Subtractive (const StabVoice::Shape& s, const StabVoice::Tone& tone, double frequency, double sampleRate)
        : shape (s),
          noteCutoffHz (subtractiveCutoff (s, frequency)),
          rate (sampleRate),
          stackScale (1.0 / std::sqrt (static_cast<double> (numSaws))),
          filterLeft (tone.filterLeft),
          filterRight (tone.filterRight),
          saturate (s.drive > 0.0f),
          drive (static_cast<float> (driveRange * s.drive + 1.0)),
          makeUp (static_cast<float> (saturatedGain / (driveRange * s.drive + 1.0)))
    {
        for (int j = 0; j < numSaws; ++j)
        {
            const double half = (numSaws - 1) / 2.0;
            const double detune = numSaws == 1 ? 0.0 : s.detuneCents * (j - half) / half;
            const double w = numSaws == 1 ? 0.5 : static_cast<double> (j) / (numSaws - 1);
            phase[j] = tone.phases[j];
            inc[j] = centsToRatio (detune) * frequency / sampleRate;
            weightLeft[j] = 1.0 - spread * w;
            weightRight[j] = farShare + spread * w;
        }
    }

    void store (StabVoice::Tone& tone) const
    {
        for (int j = 0; j < numSaws; ++j)
            tone.phases[j] = phase[j];
        tone.filterLeft = filterLeft;
        tone.filterRight = filterRight;
    }

    void startSample (int32_t age, double t)
    {
        if (age % filterUpdateInterval == 0)
            tune (subtractiveOpening (shape, t));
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
            outL = fast::tanhFloat (static_cast<float> (outL) * drive) * makeUp;
            outR = fast::tanhFloat (static_cast<float> (outR) * drive) * makeUp;
        }
    }

private:
    template <int>
    friend class SubtractivePair;
    template <int>
    friend class SubtractiveFour;

    void tune (double opening) { setSubtractiveFilters (shape, noteCutoffHz, rate, opening, filterLeft, filterRight); }

    // Whether another note's filter envelope opens its cutoff as this one's does.
    bool opensAlike (const Subtractive& other) const
    {
        const auto& o = other.shape;
        return rate == other.rate && shape.envDecay == o.envDecay && shape.envAttack == o.envAttack
               && shape.envOctaves == o.envOctaves;
    }

    // The filter follows its envelope every this many samples, which is smooth enough and saves the tan().
    static constexpr int filterUpdateInterval = 16;

    // How far the stack spreads: each outer saw plays fully on its own side and at 40 % on the other.
    static constexpr double farShare = 0.4;
    static constexpr double spread = 0.6;

    // Drive 0..1 maps to a tanh pre-gain of 1..4; the gain after it makes up for the loss in level.
    static constexpr double driveRange = 3.0;
    static constexpr double saturatedGain = 1.6;

    const StabVoice::Shape& shape;
    const double noteCutoffHz, rate;
    double phase[numSaws];
    double inc[numSaws];
    double weightLeft[numSaws];
    double weightRight[numSaws];
    double stackScale;
    Svf filterLeft, filterRight;
    bool saturate;
    float drive;
    float makeUp; // the saturated gain over the drive
};

#if VELMORA_ENGINE_SSE2
// Two notes of the subtractive method at once, each in a lane of its own: every step does for both the
// same operations in the same order as Subtractive::next(), so each lane comes out exactly as the note
// would alone. The sawtooths run in doubles, two notes to a register; the four filters, each note's left
// and right, in one register of floats, lanes ordered first left, second left, first right, second right.
template <int numSaws>
class SubtractivePair final
{
public:
    using Single = Subtractive<numSaws>;

    // Takes over the notes' oscillators and filters until store().
    SubtractivePair (Single& first, Single& second)
        : notes { &first, &second }, sharesOpening (first.opensAlike (second))
    {
        for (int j = 0; j < numSaws; ++j)
        {
            phase[j] = _mm_set_pd (second.phase[j], first.phase[j]);
            inc[j] = _mm_set_pd (second.inc[j], first.inc[j]);
            wrapsBelow[j] = _mm_set_pd (1.0 - second.inc[j], 1.0 - first.inc[j]);
            weightLeft[j] = _mm_set1_pd (first.weightLeft[j]);
            weightRight[j] = _mm_set1_pd (first.weightRight[j]);
        }

        const auto a = first.filterLeft.lane(), b = second.filterLeft.lane();
        const auto c = first.filterRight.lane(), d = second.filterRight.lane();
        const float onA = first.saturate ? 1.0f : 0.0f, onB = second.saturate ? 1.0f : 0.0f;
        saturates = _mm_cmpgt_ps (_mm_setr_ps (onA, onB, onA, onB), _mm_setzero_ps());
        saturating = _mm_movemask_ps (saturates);
        drives = _mm_setr_ps (first.drive, second.drive, first.drive, second.drive);
        makeUps = _mm_setr_ps (first.makeUp, second.makeUp, first.makeUp, second.makeUp);

        ic1 = _mm_setr_ps (a.ic1, b.ic1, c.ic1, d.ic1);
        ic2 = _mm_setr_ps (a.ic2, b.ic2, c.ic2, d.ic2);
        loadCoefficients();
    }

    void store()
    {
        double phases[2];
        float state1[4], state2[4];
        _mm_storeu_ps (state1, ic1);
        _mm_storeu_ps (state2, ic2);
        for (int n = 0; n < 2; ++n)
        {
            for (int j = 0; j < numSaws; ++j)
            {
                _mm_storeu_pd (phases, phase[j]);
                notes[n]->phase[j] = phases[n];
            }
            notes[n]->filterLeft.setIntegrators (state1[n], state2[n]);
            notes[n]->filterRight.setIntegrators (state1[n + 2], state2[n + 2]);
        }
    }

    static constexpr int maxStretch = 64;

    // Works out the filters' coefficients at every age of the coming stretches of the two notes (count
    // samples from age, at most maxStretch) where they follow their envelope, all at once: their chains
    // of exp, exp2 and tan then overlap in the CPU. Two notes that open alike at the same age share the
    // envelope's opening, also with the first note of an earlier pair tuned for the same stretch.
    void tuneAhead (int32_t firstAge, int firstCount, int32_t secondAge, int secondCount,
                    const SubtractivePair* earlier = nullptr)
    {
        constexpr int32_t interval = Single::filterUpdateInterval;
        const int32_t ages[2] = { firstAge, secondAge };
        const int counts[2] = { firstCount, secondCount };

        for (int n = 0; n < 2; ++n)
        {
            tunes[n] = 0;
            nextTune[n] = 0;
            for (int32_t a = (ages[n] + interval - 1) / interval * interval; a < ages[n] + counts[n]; a += interval)
                tuneAges[n][tunes[n]++] = a;
        }

        Svf* filters[4 * maxTunes];
        double cutoffs[4 * maxTunes], damping[4 * maxTunes];
        int count = 0;
        for (int n = 0; n < 2; ++n)
        {
            const Single& s = *notes[n];
            for (int i = 0; i < tunes[n]; ++i)
            {
                const bool shared = n == 1 && sharesOpening && i < tunes[0] && tuneAges[0][i] == tuneAges[1][i];
                const bool sharedEarlier = earlier != nullptr && i < earlier->tunes[0]
                                           && earlier->tuneAges[0][i] == tuneAges[n][i]
                                           && earlier->notes[0]->opensAlike (s);
                openings[n][i] = shared          ? openings[0][i]
                                 : sharedEarlier ? earlier->openings[0][i]
                                                 : subtractiveOpening (s.shape, tuneAges[n][i] / s.rate);

                const SubtractiveTuning tuning (s.shape, s.noteCutoffHz, openings[n][i]);
                filters[count] = &tuned[n][i][0];
                cutoffs[count] = tuning.left;
                damping[count++] = tuning.damping;
                filters[count] = &tuned[n][i][1];
                cutoffs[count] = tuning.right;
                damping[count++] = tuning.damping;
            }
        }
        Svf::setCoefficients<2 * maxTunes> (filters, cutoffs, damping, count, notes[0]->rate);
    }

    // Points the filters of the notes that follow their envelope at these ages, each only while it
    // sounds, where tuneAhead() worked them out; returns whether either changed.
    bool startSample (int32_t firstAge, bool firstSounds, int32_t secondAge, bool secondSounds)
    {
        const bool tune[2] = { firstSounds && firstAge % Single::filterUpdateInterval == 0,
                               secondSounds && secondAge % Single::filterUpdateInterval == 0 };
        if (! tune[0] && ! tune[1])
            return false;

        for (int n = 0; n < 2; ++n)
        {
            if (tune[n])
            {
                notes[n]->filterLeft.setCoefficientsOf (tuned[n][nextTune[n]][0]);
                notes[n]->filterRight.setCoefficientsOf (tuned[n][nextTune[n]][1]);
                ++nextTune[n];
            }
        }
        loadCoefficients();
        return true;
    }

    // Left and right of both notes, the first note in the low lanes.
    void next (__m128d& outL, __m128d& outR)
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d two = _mm_set1_pd (2.0);
        const __m128d stackScale = _mm_set1_pd (notes[0]->stackScale);

        __m128d sumL = _mm_setzero_pd();
        __m128d sumR = _mm_setzero_pd();
        for (int j = 0; j < numSaws; ++j)
        {
            const __m128d p = phase[j];

            // polyBlep(), whose two corrections are worked out only when a lane needs one.
            __m128d blep = _mm_setzero_pd();
            const __m128d rising = _mm_cmplt_pd (p, inc[j]);
            const __m128d falling = _mm_cmpgt_pd (p, wrapsBelow[j]);
            if (_mm_movemask_pd (_mm_or_pd (rising, falling)) != 0)
            {
                const __m128d x = _mm_div_pd (p, inc[j]);
                const __m128d afterWrap = _mm_sub_pd (_mm_sub_pd (_mm_mul_pd (two, x), _mm_mul_pd (x, x)), one);
                const __m128d y = _mm_div_pd (_mm_sub_pd (p, one), inc[j]);
                const __m128d beforeWrap = _mm_add_pd (_mm_add_pd (_mm_mul_pd (y, y), _mm_mul_pd (two, y)), one);
                blep = _mm_or_pd (_mm_and_pd (rising, afterWrap),
                                  _mm_andnot_pd (rising, _mm_and_pd (falling, beforeWrap)));
            }
            const __m128d saw = _mm_sub_pd (_mm_sub_pd (_mm_mul_pd (two, p), one), blep);

            const __m128d advanced = _mm_add_pd (p, inc[j]);
            phase[j] = _mm_sub_pd (advanced, _mm_and_pd (_mm_cmpge_pd (advanced, one), one));

            sumL = _mm_add_pd (sumL, _mm_mul_pd (saw, weightLeft[j]));
            sumR = _mm_add_pd (sumR, _mm_mul_pd (saw, weightRight[j]));
        }

        // Svf::tick(), low-pass only.
        const __m128 x =
            _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (sumL, stackScale)), _mm_cvtpd_ps (_mm_mul_pd (sumR, stackScale)));
        const __m128 d = _mm_sub_ps (x, ic2);
        const __m128 bp = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, d));
        const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, d));
        const __m128 twice = _mm_set1_ps (2.0f);
        ic1 = _mm_sub_ps (_mm_mul_ps (twice, bp), ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (twice, lp), ic2);

        outL = _mm_cvtps_pd (lp);
        outR = _mm_cvtps_pd (_mm_movehl_ps (lp, lp));
        if (saturating != 0)
        {
            const __m128 y = _mm_mul_ps (fast::tanh4 (_mm_mul_ps (lp, drives)), makeUps);
            const __m128 out = _mm_or_ps (_mm_and_ps (saturates, y), _mm_andnot_ps (saturates, lp));
            outL = _mm_cvtps_pd (out);
            outR = _mm_cvtps_pd (_mm_movehl_ps (out, out));
        }
    }

private:
    template <int>
    friend class SubtractiveFour;

    void loadCoefficients()
    {
        const auto a = notes[0]->filterLeft.lane(), b = notes[1]->filterLeft.lane();
        const auto c = notes[0]->filterRight.lane(), d = notes[1]->filterRight.lane();
        a1 = _mm_setr_ps (a.a1, b.a1, c.a1, d.a1);
        a2 = _mm_setr_ps (a.a2, b.a2, c.a2, d.a2);
        a3 = _mm_setr_ps (a.a3, b.a3, c.a3, d.a3);
    }

    static constexpr int maxTunes = maxStretch / Single::filterUpdateInterval;

    Single* notes[2];
    bool sharesOpening;
    Svf tuned[2][maxTunes][2]; // per note, the coefficients at each age it follows its envelope, left and right
    int tunes[2] {}, nextTune[2] {}; // per note, how many there are and which comes next
    int32_t tuneAges[2][maxTunes]; // per note, the ages it follows its envelope at
    double openings[2][maxTunes]; // per note, the envelope's opening at those ages
    int saturating; // whether either note saturates
    __m128 saturates, drives, makeUps; // lanes as the filters'
    __m128d phase[numSaws], inc[numSaws], wrapsBelow[numSaws], weightLeft[numSaws], weightRight[numSaws];
    __m128 ic1, ic2, a1, a2, a3;
};
#endif

#if VELMORA_ENGINE_AVX
// Four notes of the subtractive method at once: two pairs, the second's lanes above the first's in
// registers twice as wide. Every lane does the same operations in the same order as in its pair, and so
// as its note alone. The pairs keep tuning their filters; this takes over their oscillators and filter
// states until store().
template <int numSaws>
class SubtractiveFour final
{
public:
    using Pair = SubtractivePair<numSaws>;

    VELMORA_AVX_CODE SubtractiveFour (Pair& low, Pair& high) : pairs { &low, &high }
    {
        for (int j = 0; j < numSaws; ++j)
        {
            phase[j] = _mm256_set_m128d (high.phase[j], low.phase[j]);
            inc[j] = _mm256_set_m128d (high.inc[j], low.inc[j]);
            wrapsBelow[j] = _mm256_set_m128d (high.wrapsBelow[j], low.wrapsBelow[j]);
            weightLeft[j] = _mm256_set_m128d (high.weightLeft[j], low.weightLeft[j]);
            weightRight[j] = _mm256_set_m128d (high.weightRight[j], low.weightRight[j]);
        }
        stackScale = _mm256_set1_pd (low.notes[0]->stackScale);
        saturating = low.saturating | high.saturating;
        ic1 = _mm256_set_m128 (high.ic1, low.ic1);
        ic2 = _mm256_set_m128 (high.ic2, low.ic2);
        loadCoefficients();
    }

    VELMORA_AVX_CODE void store()
    {
        for (int j = 0; j < numSaws; ++j)
        {
            pairs[0]->phase[j] = _mm256_castpd256_pd128 (phase[j]);
            pairs[1]->phase[j] = _mm256_extractf128_pd (phase[j], 1);
        }
        pairs[0]->ic1 = _mm256_castps256_ps128 (ic1);
        pairs[1]->ic1 = _mm256_extractf128_ps (ic1, 1);
        pairs[0]->ic2 = _mm256_castps256_ps128 (ic2);
        pairs[1]->ic2 = _mm256_extractf128_ps (ic2, 1);
    }

    VELMORA_AVX_CODE void startSample (const int32_t* ages, const bool* sounds)
    {
        const bool low = pairs[0]->startSample (ages[0], sounds[0], ages[1], sounds[1]);
        const bool high = pairs[1]->startSample (ages[2], sounds[2], ages[3], sounds[3]);
        if (low || high)
            loadCoefficients();
    }

    // Left and right of the four notes, the first note in the lowest lane.
    VELMORA_AVX_CODE void next (__m256d& outL, __m256d& outR)
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d two = _mm256_set1_pd (2.0);

        __m256d sumL = _mm256_setzero_pd();
        __m256d sumR = _mm256_setzero_pd();
        for (int j = 0; j < numSaws; ++j)
        {
            const __m256d p = phase[j];

            __m256d blep = _mm256_setzero_pd();
            const __m256d rising = _mm256_cmp_pd (p, inc[j], _CMP_LT_OS);
            const __m256d falling = _mm256_cmp_pd (p, wrapsBelow[j], _CMP_GT_OS);
            if (_mm256_movemask_pd (_mm256_or_pd (rising, falling)) != 0)
            {
                const __m256d x = _mm256_div_pd (p, inc[j]);
                const __m256d afterWrap =
                    _mm256_sub_pd (_mm256_sub_pd (_mm256_mul_pd (two, x), _mm256_mul_pd (x, x)), one);
                const __m256d y = _mm256_div_pd (_mm256_sub_pd (p, one), inc[j]);
                const __m256d beforeWrap =
                    _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (y, y), _mm256_mul_pd (two, y)), one);
                blep = _mm256_or_pd (_mm256_and_pd (rising, afterWrap),
                                     _mm256_andnot_pd (rising, _mm256_and_pd (falling, beforeWrap)));
            }
            const __m256d saw = _mm256_sub_pd (_mm256_sub_pd (_mm256_mul_pd (two, p), one), blep);

            const __m256d advanced = _mm256_add_pd (p, inc[j]);
            phase[j] = _mm256_sub_pd (advanced, _mm256_and_pd (_mm256_cmp_pd (advanced, one, _CMP_GE_OS), one));

            sumL = _mm256_add_pd (sumL, _mm256_mul_pd (saw, weightLeft[j]));
            sumR = _mm256_add_pd (sumR, _mm256_mul_pd (saw, weightRight[j]));
        }

        // Each pair's filter lanes: its first and second note's left, then their right.
        const __m128 left = _mm256_cvtpd_ps (_mm256_mul_pd (sumL, stackScale));
        const __m128 right = _mm256_cvtpd_ps (_mm256_mul_pd (sumR, stackScale));
        const __m256 x = _mm256_set_m128 (_mm_movehl_ps (right, left), _mm_movelh_ps (left, right));
        const __m256 d = _mm256_sub_ps (x, ic2);
        const __m256 bp = _mm256_add_ps (_mm256_mul_ps (a1, ic1), _mm256_mul_ps (a2, d));
        const __m256 lp = _mm256_add_ps (_mm256_add_ps (ic2, _mm256_mul_ps (a2, ic1)), _mm256_mul_ps (a3, d));
        const __m256 twice = _mm256_set1_ps (2.0f);
        ic1 = _mm256_sub_ps (_mm256_mul_ps (twice, bp), ic1);
        ic2 = _mm256_sub_ps (_mm256_mul_ps (twice, lp), ic2);

        __m128 low = _mm256_castps256_ps128 (lp);
        __m128 high = _mm256_extractf128_ps (lp, 1);
        if (saturating != 0)
        {
            low = saturated (*pairs[0], low);
            high = saturated (*pairs[1], high);
        }
        outL = _mm256_cvtps_pd (_mm_movelh_ps (low, high));
        outR = _mm256_cvtps_pd (_mm_movehl_ps (high, low));
    }

private:
    // The pair's saturation, as its next() does it.
    VELMORA_AVX_CODE static __m128 saturated (const Pair& p, __m128 lp)
    {
        const __m128 y = _mm_mul_ps (fast::tanh4 (_mm_mul_ps (lp, p.drives)), p.makeUps);
        return _mm_or_ps (_mm_and_ps (p.saturates, y), _mm_andnot_ps (p.saturates, lp));
    }

    VELMORA_AVX_CODE void loadCoefficients()
    {
        a1 = _mm256_set_m128 (pairs[1]->a1, pairs[0]->a1);
        a2 = _mm256_set_m128 (pairs[1]->a2, pairs[0]->a2);
        a3 = _mm256_set_m128 (pairs[1]->a3, pairs[0]->a3);
    }

    Pair* pairs[2];
    int saturating; // whether any note saturates
    __m256d phase[numSaws], inc[numSaws], wrapsBelow[numSaws], weightLeft[numSaws], weightRight[numSaws];
    __m256d stackScale;
    __m256 ic1, ic2, a1, a2, a3;
};
#endif

//==============================================================================
// Formant: a vocal "ah". Two slightly detuned sawtooths through the three band-passes of a vowel.
class Formant final
{
public:
    Formant (const StabVoice::Shape& s, const StabVoice::Tone& tone, double frequency, double sampleRate)
        : phase0 (tone.phases[0]),
          phase1 (tone.phases[1]),
          inc0 (frequency / sampleRate),
          inc1 (inc0 * centsToRatio (s.detuneCents)),
          f1 (tone.formants[0]),
          f2 (tone.formants[1]),
          f3 (tone.formants[2])
    {
    }

    // Tunes the band-passes to the vowel; they keep it for the whole note.
    static void setVowel (Svf (&formants)[3], double sampleRate)
    {
        for (int i = 0; i < 3; ++i)
            formants[i].setCoefficients (vowelHz[i], vowelDamping[i], sampleRate);
    }

    void store (StabVoice::Tone& tone) const
    {
        tone.phases[0] = phase0;
        tone.phases[1] = phase1;
        tone.formants[0] = f1;
        tone.formants[1] = f2;
        tone.formants[2] = f3;
    }

    void startSample (int32_t, double) {}

    void next (double, double& outL, double& outR)
    {
        const double saw0 = sawAndAdvance (phase0, inc0);
        const double saw1 = sawAndAdvance (phase1, inc1);
        const auto x = static_cast<float> (mainSaw * saw0 + detunedSaw * saw1);
        const float b1 = f1.bandPass (x);
        const float b2 = f2.bandPass (x);
        const float b3 = f3.bandPass (x);
        outL = outR = level * (b1 + secondFormant * b2 + thirdFormant * b3);
    }

private:
    // The vowel: centre (Hz) and damping (1/Q) of its three band-passes, and how loud the upper two are.
    static constexpr double vowelHz[3] = { 800.0, 1150.0, 2900.0 };
    static constexpr double vowelDamping[3] = { 1.0 / 6.0, 1.0 / 7.0, 1.0 / 8.0 };
    static constexpr double secondFormant = 0.7;
    static constexpr double thirdFormant = 0.35;

    // The detuned saw only thickens the main one.
    static constexpr double mainSaw = 0.7;
    static constexpr double detunedSaw = 0.3;
    static constexpr double level = 1.2; // the narrow band-passes let little through

    double phase0, phase1, inc0, inc1;
    Svf f1, f2, f3;
};

//==============================================================================
// A shape of a type that does not exist plays nothing, under the envelope like any other.
class Silent final
{
public:
    Silent (const StabVoice::Shape&, const StabVoice::Tone&, double, double) {}
    void store (StabVoice::Tone&) const {}
    void startSample (int32_t, double) {}
    void next (double, double& outL, double& outR) { outL = outR = 0.0; }
};

} // namespace velmora::dsp::stab
