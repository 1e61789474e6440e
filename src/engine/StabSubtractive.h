#pragma once

// The subtractive method of the stab voice: a stack of numSaws detuned sawtooths, spread from left to
// right, through a low-pass per side whose cutoff follows its own envelope, then optionally saturated.
// It plays n notes at once, one to a vector lane, for n = 1, 2 or 4: every lane goes through the same
// operations in the same order, so a note comes out to the bit as it would alone. The sawtooths run in
// doubles, one note to a lane; the filters in floats, the notes' left sides in the lower lanes and their
// right sides in the upper ones.

#include "StabMethods.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace velmora::dsp::stab
{

// Where the subtractive method's filters start before their envelope opens them: higher notes open the
// filter, by the square root of their pitch relative to middle C.
inline double subtractiveCutoff (const StabShape& s, double frequency)
{
    constexpr double middleCHz = 261.6;
    return s.cutoffHz * std::sqrt (frequency / middleCHz);
}

// How far the subtractive method's filter envelope has opened the cutoff t seconds after the start, as a
// factor to the note's own cutoff.
inline double subtractiveOpening (const StabShape& s, double t)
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

    SubtractiveTuning (const StabShape& s, double noteCutoffHz, double opening)
    {
        // The right filter sits a little higher than the left: the two sides never quite agree, which widens
        // the chord.
        constexpr double rightCutoffRatio = 1.02;

        left = noteCutoffHz * opening;
        right = left * rightCutoffRatio;
        damping = 1.0 / std::max (s.resonance, 0.3f);
    }
};

inline void setSubtractiveFilters (const StabShape& s, double noteCutoffHz, double sampleRate, double opening,
                                   Svf& left, Svf& right)
{
    const SubtractiveTuning tuning (s, noteCutoffHz, opening);
    Svf* const filters[] = { &left, &right };
    const double cutoffs[] = { tuning.left, tuning.right };
    const double damping[] = { tuning.damping, tuning.damping };
    Svf::setCoefficients<1> (filters, cutoffs, damping, 2, sampleRate);
}

// A note for the subtractive method: its sound, the state it carries between blocks and its pitch.
struct SubtractiveNote
{
    const StabShape* shape;
    StabTone* tone;
    double frequency;
    double sampleRate;
};

// The filter envelopes of n subtractive notes: every filterUpdateInterval samples of its age, a note's
// cutoffs follow its envelope. Worked out a stretch of samples ahead, for all the notes at once: their
// chains of exp, exp2 and tan then overlap in the CPU. Kept apart from the sound, which the compiler can
// then keep in registers.
template <int n>
class SubtractiveEnvelopes final
{
public:
    // The longest stretch of samples planAhead() plans.
    static constexpr int maxStretch = 64;

    explicit SubtractiveEnvelopes (const SubtractiveNote* notes)
    {
        for (int k = 0; k < n; ++k)
        {
            shapes[k] = notes[k].shape;
            tones[k] = notes[k].tone;
            rates[k] = notes[k].sampleRate;
            noteCutoffHz[k] = subtractiveCutoff (*shapes[k], notes[k].frequency);
        }
        for (int k = 0; k < n; ++k)
            for (int m = 0; m < k; ++m)
                opensAlike[k][m] = rates[m] == rates[k] && shapes[m]->envDecay == shapes[k]->envDecay
                                   && shapes[m]->envAttack == shapes[k]->envAttack
                                   && shapes[m]->envOctaves == shapes[k]->envOctaves;
    }

    // Works out the coefficients at every age of the notes' coming stretches (counts[k] samples from
    // ages[k], at most maxStretch) where they follow their envelope. Notes that open alike at the same age
    // share the envelope's opening. Kept out of the code of the sample loop, which runs faster without it.
    VELMORA_NEVER_INLINE void planAhead (const int32_t* ages, const int* counts)
    {
        Svf* filters[2 * n * maxTunes];
        double cutoffs[2 * n * maxTunes], damping[2 * n * maxTunes];
        int count = 0;
        std::fill (std::begin (retunes), std::end (retunes), false);
        for (int k = 0; k < n; ++k)
        {
            stretchAges[k] = ages[k];
            stretchCounts[k] = counts[k];
            nextTune[k] = 0;
            tunes[k] = 0;
            const int32_t first = (ages[k] + filterUpdateInterval - 1) / filterUpdateInterval * filterUpdateInterval;
            for (int32_t a = first; a < ages[k] + counts[k]; a += filterUpdateInterval)
            {
                retunes[a - ages[k]] = true;
                tuneAges[k][tunes[k]++] = a;
            }

            for (int i = 0; i < tunes[k]; ++i)
            {
                openings[k][i] = openingAt (k, i);
                const SubtractiveTuning tuning (*shapes[k], noteCutoffHz[k], openings[k][i]);
                filters[count] = &tuned[k][i][0];
                cutoffs[count] = tuning.left;
                damping[count++] = tuning.damping;
                filters[count] = &tuned[k][i][1];
                cutoffs[count] = tuning.right;
                damping[count++] = tuning.damping;
            }
        }
        if (count > 0)
            Svf::setCoefficients<n * maxTunes> (filters, cutoffs, damping, count, rates[0]);
    }

    // Before the stretch's sample i: the notes that follow their envelope there take the coefficients
    // planAhead() worked out, each only while it sounds. Returns whether any did.
    bool retune (int i)
    {
        if (! retunes[i])
            return false;

        for (int k = 0; k < n; ++k)
        {
            if (i < stretchCounts[k] && (stretchAges[k] + i) % filterUpdateInterval == 0)
            {
                tones[k]->filterLeft.setCoefficientsOf (tuned[k][nextTune[k]][0]);
                tones[k]->filterRight.setCoefficientsOf (tuned[k][nextTune[k]][1]);
                ++nextTune[k];
            }
        }
        return true;
    }

private:
    // The envelope's opening for note k at its tune i, from an earlier note that opens alike at that age.
    double openingAt (int k, int i) const
    {
        for (int m = 0; m < k; ++m)
            if (opensAlike[k][m] && i < tunes[m] && tuneAges[m][i] == tuneAges[k][i])
                return openings[m][i];
        return subtractiveOpening (*shapes[k], tuneAges[k][i] / rates[k]);
    }

    // The filter follows its envelope every this many samples, which is smooth enough and saves the tan().
    static constexpr int filterUpdateInterval = 16;
    static constexpr int maxTunes = maxStretch / filterUpdateInterval;

    // Per note.
    const StabShape* shapes[n];
    StabTone* tones[n];
    double rates[n], noteCutoffHz[n];
    bool opensAlike[n][n] {}; // whether note k's filter envelope opens its cutoff as an earlier note m's does
    int32_t stretchAges[n];
    int stretchCounts[n];
    Svf tuned[n][maxTunes][2]; // the coefficients at each age the note follows its envelope, left and right
    int tunes[n], nextTune[n]; // how many there are and which comes next
    int32_t tuneAges[n][maxTunes]; // the ages it follows its envelope at
    double openings[n][maxTunes]; // the envelope's opening at those ages

    bool retunes[maxStretch]; // per sample of the stretch, whether any note follows its envelope there
};

// The sound of n subtractive notes, as their tones hold it.
template <int n, int numSaws>
class Subtractive final
{
public:
    using Doubles = simd::Doubles<n>;
    using Floats = simd::Floats<2 * n>;

    // Takes over the n notes' oscillators and filters until store().
    explicit Subtractive (const SubtractiveNote* notes)
    {
        double phases[numSaws][n], incs[numSaws][n];
        float state1[2 * n], state2[2 * n], drive[2 * n], makeUp[2 * n], saturating[2 * n];
        for (int k = 0; k < n; ++k)
        {
            const StabShape& s = *notes[k].shape;
            tones[k] = notes[k].tone;
            for (int j = 0; j < numSaws; ++j)
            {
                const double half = (numSaws - 1) / 2.0;
                const double detune = numSaws == 1 ? 0.0 : s.detuneCents * (j - half) / half;
                phases[j][k] = tones[k]->phases[j];
                incs[j][k] = centsToRatio (detune) * notes[k].frequency / notes[k].sampleRate;
            }

            const auto left = tones[k]->filterLeft.lane(), right = tones[k]->filterRight.lane();
            state1[k] = left.ic1;
            state2[k] = left.ic2;
            state1[n + k] = right.ic1;
            state2[n + k] = right.ic2;
            drive[k] = drive[n + k] = static_cast<float> (driveRange * s.drive + 1.0);
            makeUp[k] = makeUp[n + k] = static_cast<float> (saturatedGain / (driveRange * s.drive + 1.0));
            saturating[k] = saturating[n + k] = s.drive > 0.0f ? 1.0f : 0.0f;
        }

        for (int j = 0; j < numSaws; ++j)
        {
            const double w = numSaws == 1 ? 0.5 : static_cast<double> (j) / (numSaws - 1);
            phase[j] = simd::load<Doubles> (phases[j]);
            inc[j] = simd::load<Doubles> (incs[j]);
            weightLeft[j] = 1.0 - spread * w;
            weightRight[j] = farShare + spread * w;
        }
        ic1 = simd::load<Floats> (state1);
        ic2 = simd::load<Floats> (state2);
        drives = simd::load<Floats> (drive);
        makeUps = simd::load<Floats> (makeUp);
        saturates = simd::load<Floats> (saturating) > 0.0f;
        anySaturates = simd::any (saturates);
        loadCoefficients();
    }

    void store() const
    {
        double phases[n];
        float state1[2 * n], state2[2 * n];
        simd::store (ic1, state1);
        simd::store (ic2, state2);
        for (int j = 0; j < numSaws; ++j)
        {
            simd::store (phase[j], phases);
            for (int k = 0; k < n; ++k)
                tones[k]->phases[j] = phases[k];
        }
        for (int k = 0; k < n; ++k)
        {
            tones[k]->filterLeft.setIntegrators (state1[k], state2[k]);
            tones[k]->filterRight.setIntegrators (state1[n + k], state2[n + k]);
        }
    }

    // Takes the filters' coefficients from the tones, after their envelopes have moved them.
    void loadCoefficients()
    {
        float c1[2 * n], c2[2 * n], c3[2 * n];
        for (int k = 0; k < n; ++k)
        {
            const auto left = tones[k]->filterLeft.lane(), right = tones[k]->filterRight.lane();
            c1[k] = left.a1;
            c2[k] = left.a2;
            c3[k] = left.a3;
            c1[n + k] = right.a1;
            c2[n + k] = right.a2;
            c3[n + k] = right.a3;
        }
        a1 = simd::load<Floats> (c1);
        a2 = simd::load<Floats> (c2);
        a3 = simd::load<Floats> (c3);
    }

    // Left and right of every note, the first note in the lowest lane.
    void next (Doubles& outL, Doubles& outR)
    {
        Doubles sumL = 0.0;
        Doubles sumR = 0.0;
        for (int j = 0; j < numSaws; ++j)
        {
            const Doubles saw = sawAndAdvance (phase[j], inc[j]);
            sumL = sumL + saw * weightLeft[j];
            sumR = sumR + saw * weightRight[j];
        }

        // Svf::tick(), low-pass only.
        const Floats x = simd::toFloats (sumL * stackScale, sumR * stackScale);
        const Floats d = x - ic2;
        const Floats bp = a1 * ic1 + a2 * d;
        const Floats lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;

        Floats out = lp;
        if (anySaturates)
            out = simd::select (saturates, fast::tanhFloat (lp * drives) * makeUps, lp);
        outL = simd::toDoubles (simd::lowHalf (out));
        outR = simd::toDoubles (simd::highHalf (out));
    }

private:
    // How far the stack spreads: each outer saw plays fully on its own side and at 40 % on the other.
    static constexpr double farShare = 0.4;
    static constexpr double spread = 0.6;

    // Drive 0..1 maps to a tanh pre-gain of 1..4; the gain after it makes up for the loss in level.
    static constexpr double driveRange = 3.0;
    static constexpr double saturatedGain = 1.6;

    StabTone* tones[n];

    // The stack, alike for every note.
    const Doubles stackScale = 1.0 / std::sqrt (static_cast<double> (numSaws));
    Doubles weightLeft[numSaws], weightRight[numSaws];

    // A note to a lane.
    Doubles phase[numSaws], inc[numSaws];

    // The notes' left sides in the lower lanes, their right sides in the upper ones.
    Floats ic1, ic2, a1, a2, a3; // the filters' integrators and coefficients
    Floats drives, makeUps; // the saturation's pre-gain and the gain after it
    simd::Mask<float, 2 * n> saturates; // which lanes saturate
    bool anySaturates;
};

} // namespace velmora::dsp::stab
