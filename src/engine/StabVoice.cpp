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
    { T::Subtractive, 2, 9.0f, 550.0f, 3.3f, 0.24f, 0.0f, 0.9f, 0.003f, 0.4f, 0.5f, 0.14f, 0.1f, 1.0f }, // Deep Chord
    { T::Subtractive, 3, 18.0f, 900.0f, 4.0f, 0.14f, 0.0f, 3.0f, 0.001f, 0.25f, 0.3f, 0.1f, 0.45f, 0.8f }, // Rave
    { T::Subtractive, 1, 0.0f, 380.0f, 5.2f, 0.08f, 0.0f, 1.5f, 0.001f, 0.28f, 0.0f, 0.1f, 0.15f, 1.15f }, // Pluck
    { T::Subtractive, 2, 6.0f, 520.0f, 2.6f, 0.3f, 0.045f, 1.0f, 0.02f, 0.5f, 0.7f, 0.12f, 0.2f, 0.85f }, // Brass
    { T::Subtractive, 3, 12.0f, 1300.0f, 1.0f, 0.6f, 0.0f, 0.8f, 0.03f, 1.0f, 0.8f, 0.4f, 0.0f, 0.7f }, // Warm Pad
    { T::Formant, 1, 5.0f, 9000.0f, 0.0f, 0.3f, 0.0f, 0.7f, 0.006f, 0.5f, 0.6f, 0.15f, 0.1f, 1.1f }, // Vocal
  };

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
} // namespace

const StabVoice::Shape& StabVoice::shape (int i) { return shapes[i]; }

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

void StabVoice::updateFilter (double t)
{
  if (sound.type != StabType::Subtractive)
    return;

  double e = std::exp (-t / sound.envDecay);
  if (sound.envAttack > 0.0f)
    e *= std::min (t / sound.envAttack, 1.0);

  // The base cutoff follows the square root of the pitch relative to middle C.
  const double fc = sound.cutoffHz * std::sqrt (frequency / 261.6) * std::exp2 (sound.envOctaves * e);
  const double k = 1.0 / std::max (sound.resonance, 0.3f);
  filterLeft.setCoefficients (fc, k, sampleRate);
  filterRight.setCoefficients (fc * 1.02, k, sampleRate);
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

  const Shape s = sound;
  const double sr = sampleRate;
  const double gL = std::sqrt (1.0 - pan) * 1.4142;
  const double gR = std::sqrt (pan) * 1.4142;
  const double inc = frequency / sr;
  const double noSustainEnd = s.attack + 3.0 * s.decay;
  const double releaseEnd = 3.0 * s.release;
  const double decayTime = 0.35 * s.decay;
  const double releaseTime = 0.3 * s.release;

  // Subtractive stack: per-oscillator increments and pan weights are fixed for the note's life.
  const int numOscillators = std::clamp (static_cast<int> (s.voices), 1, 4);
  double oscInc[4] {};
  double weightLeft[4] {};
  double weightRight[4] {};
  for (int j = 0; j < numOscillators; ++j)
  {
    const double half = (numOscillators - 1) / 2.0;
    const double detune = numOscillators == 1 ? 0.0 : s.detuneCents * (j - half) / half;
    oscInc[j] = std::exp2 (detune / 1200.0) * frequency / sr;
    const double w = numOscillators == 1 ? 0.5 : static_cast<double> (j) / (numOscillators - 1);
    weightLeft[j] = 1.0 - 0.6 * w;
    weightRight[j] = 0.4 + 0.6 * w;
  }
  const double stackScale = 1.0 / std::sqrt (static_cast<double> (numOscillators));
  const double driveAmount = 3.0 * s.drive + 1.0;

  const double detuneRatio = std::exp2 (s.detuneCents / 1200.0);

  double ph[4] = { phases[0], phases[1], phases[2], phases[3] };
  int32_t n = age;
  int32_t releaseStart = releaseAt;
  float relLevel = releaseLevel;
  float lastEnv = lastEnvelope;
  bool ended = false;

  for (int i = 0; i < count; ++i)
  {
    const double t = n / sr;
    if (n % filterUpdateInterval == 0)
      updateFilter (t);

    if (releaseStart == -1 && n >= gate)
      releaseStart = n;

    double env = t < s.attack ? t / s.attack : s.sustain + (1.0f - s.sustain) * std::exp (-(t - s.attack) / decayTime);

    if (releaseStart >= 0)
    {
      const int32_t r = n - releaseStart;
      if (r == 0)
        relLevel = lastEnv;
      const double rt = r / sr;
      if (rt > releaseEnd)
      {
        ended = true;
        break;
      }
      env = relLevel * std::exp (-rt / releaseTime);
    }
    else if (s.sustain <= 0.0f && t > noSustainEnd)
    {
      ended = true;
      break;
    }

    lastEnv = static_cast<float> (env);

    double sampleL = 0.0;
    double sampleR = 0.0;

    switch (s.type)
    {
      case StabType::Additive:
      {
        advance (ph[0], inc);
        const double x = twoPi * ph[0];
        const double v = 0.33
                         * (std::sin (x) + 0.8 * std::sin (2.0 * x) + 0.55 * std::sin (3.0 * x)
                            + 0.4 * std::sin (4.0 * x) + 0.25 * std::sin (6.0 * x) + 0.18 * std::sin (8.0 * x)
                            + 0.6 * std::exp (-t / 0.006) * std::sin (12.0 * x));
        sampleL = sampleR = v;
        break;
      }

      case StabType::Fm:
      {
        advance (ph[0], inc);
        advance (ph[1], detuneRatio * frequency / sr);
        advance (ph[3], 14.0 * frequency / sr);
        const double index = 3.0 * std::exp (-t / 0.35) + 0.5;
        const double tine = 0.25 * std::sin (twoPi * ph[3]) * std::exp (-t / 0.05);
        const double a = std::sin (twoPi * ph[0] + index * std::sin (twoPi * ph[0]) + tine);
        const double b = std::sin (twoPi * ph[1] + index * std::sin (twoPi * ph[1]));
        sampleL = 0.6 * a + 0.4 * b;
        sampleR = 0.4 * a + 0.6 * b;
        break;
      }

      case StabType::Subtractive:
      {
        double sumL = 0.0;
        double sumR = 0.0;
        for (int j = 0; j < numOscillators; ++j)
        {
          const double saw = sawAndAdvance (ph[j], oscInc[j]);
          sumL += saw * weightLeft[j];
          sumR += saw * weightRight[j];
        }
        sampleL = filterLeft.lowPass (static_cast<float> (sumL * stackScale));
        sampleR = filterRight.lowPass (static_cast<float> (sumR * stackScale));
        if (s.drive > 0.0f)
        {
          sampleL = std::tanh (sampleL * driveAmount) / driveAmount * 1.6;
          sampleR = std::tanh (sampleR * driveAmount) / driveAmount * 1.6;
        }
        break;
      }

      case StabType::Formant:
      {
        const double saw0 = sawAndAdvance (ph[0], inc);
        const double saw1 = sawAndAdvance (ph[1], inc * detuneRatio);
        const auto x = static_cast<float> (0.7 * saw0 + 0.3 * saw1);
        const float f1 = formants[0].bandPass (x);
        const float f2 = formants[1].bandPass (x);
        const float f3 = formants[2].bandPass (x);
        sampleL = sampleR = 1.2 * (f1 + 0.7 * f2 + 0.35 * f3);
        break;
      }

      default: break;
    }

    const double amp = env * velocity * s.gain * 0.22;
    left[i] += sampleL * amp * gL;
    right[i] += sampleR * amp * gR;

    ++n;
  }

  for (int j = 0; j < 4; ++j)
    phases[j] = ph[j];

  age = n;
  releaseAt = releaseStart;
  releaseLevel = relLevel;
  lastEnvelope = lastEnv;
  active = ! ended;
}

} // namespace velmora::dsp
