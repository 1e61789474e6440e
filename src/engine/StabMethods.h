#pragma once

// The synthesis methods of the stab voice but the subtractive one, which plays several notes at once and
// has a file of its own. Each is an oscillator that takes its state from the voice's StabTone at the start
// of a block, keeps it in locals while it runs and stores it back at the end; the voice's envelope loop
// (StabVoice.cpp) drives all of them alike:
//
//     Method method (shape, tone, frequency, sampleRate);
//     for every sample at time t: method.next (t, left, right);
//     method.store (tone);

#include "FastMath.h"
#include "StabShape.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp::stab
{

constexpr double twoPi = 6.283185307179586476925;

inline double centsToRatio (double cents) { return std::exp2 (cents / 1200.0); }

// Moves a phase or phases side by side in lanes on by inc, wrapped into 0..1.
template <typename D>
VELMORA_ALWAYS_INLINE void advance (D& phase, const D& inc)
{
    phase = phase + inc;
    phase = phase - simd::select (phase >= 1.0, D (1.0), D (0.0));
}

// The correction that band-limits a sawtooth's jump near its wrap; worked out only where a lane needs it.
template <typename D>
VELMORA_ALWAYS_INLINE D polyBlep (const D& p, const D& inc)
{
    const auto afterWrap = p < inc;
    const auto beforeWrap = p > 1.0 - inc;
    // Both tested before one branch: a second branch between them costs more than it saves.
    if ((static_cast<int> (simd::any (afterWrap)) | static_cast<int> (simd::any (beforeWrap))) == 0)
        return 0.0;

    const D x = p / inc;
    const D y = (p - 1.0) / inc;
    return simd::select (afterWrap, 2.0 * x - x * x - 1.0, simd::select (beforeWrap, y * y + 2.0 * y + 1.0, D (0.0)));
}

// Band-limited sawtooth of the phase before it advances; then advances and wraps the phase.
template <typename D>
VELMORA_ALWAYS_INLINE D sawAndAdvance (D& p, const D& inc)
{
    const D saw = (2.0 * p - 1.0) - polyBlep (p, inc);
    advance (p, inc);
    return saw;
}

//==============================================================================
// Additive: an organ. Sine partials at drawbar-like levels, plus a short key click on the twelfth.
class Additive final
{
public:
    Additive (const StabShape&, const StabTone& tone, double frequency, double sampleRate)
        : phase (tone.phases[0]), inc (frequency / sampleRate)
    {
    }

    void store (StabTone& tone) const { tone.phases[0] = phase; }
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
    Fm (const StabShape& s, const StabTone& tone, double frequency, double sampleRate)
        : carrier (tone.phases[0]),
          detuned (tone.phases[1]),
          tine (tone.phases[3]),
          carrierInc (frequency / sampleRate),
          detunedInc (centsToRatio (s.detuneCents) * frequency / sampleRate),
          tineInc (tineRatio * frequency / sampleRate)
    {
    }

    void store (StabTone& tone) const
    {
        tone.phases[0] = carrier;
        tone.phases[1] = detuned;
        tone.phases[3] = tine;
    }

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
// Formant: a vocal "ah". Two slightly detuned sawtooths through the three band-passes of a vowel.
class Formant final
{
public:
    Formant (const StabShape& s, const StabTone& tone, double frequency, double sampleRate)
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

    void store (StabTone& tone) const
    {
        tone.phases[0] = phase0;
        tone.phases[1] = phase1;
        tone.formants[0] = f1;
        tone.formants[1] = f2;
        tone.formants[2] = f3;
    }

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
    Silent (const StabShape&, const StabTone&, double, double) {}
    void store (StabTone&) const {}
    void next (double, double& outL, double& outR) { outL = outR = 0.0; }
};

} // namespace velmora::dsp::stab
