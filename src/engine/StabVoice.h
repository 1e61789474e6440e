#pragma once

#include "Svf.h"

#include <cstdint>

namespace velmora::dsp
{

enum class StabType : int32_t
{
    Additive = 0,
    Fm = 1,
    Subtractive = 2,
    Formant = 3
};

// One note of a chord stab: one of four synthesis methods under an attack / decay / sustain /
// release envelope, at a fixed stereo position.
struct StabVoice
{
    struct Shape
    {
        StabType type;
        int32_t voices; // oscillators of the subtractive stack, 1..4
        float detuneCents;
        float cutoffHz;
        float envOctaves; // filter envelope depth
        float envDecay; // seconds
        float envAttack; // seconds, 0 = none
        float resonance; // filter Q
        float attack;
        float decay;
        float sustain; // 0..1
        float release; // seconds
        float drive;
        float gain;
    };

    static constexpr int numShapes = 8;
    static const Shape& shape (int i);

    // Seconds after its start when a note held for gateSeconds begins to die away for good: at its release,
    // or at the peak of its attack when it has no sustain and dies away before the gate ends.
    static double fadeStart (const Shape& s, double gateSeconds);

    // Seconds after its start when a note held for gateSeconds stops, 74 dB or more below its peak by then.
    static double ringSeconds (const Shape& s, double gateSeconds);

    bool active = false;
    double sampleRate = 48000.0;
    int32_t age = 0;
    int32_t gate = 1; // samples until the release begins
    int32_t releaseAt = -1; // age at which the release began
    float velocity = 0.0f;
    float frequency = 0.0f; // Hz
    float releaseLevel = 0.0f;
    float lastEnvelope = 0.0f;
    double phases[4] {}; // 0..1
    Shape sound {};
    Svf filterLeft;
    Svf filterRight;
    Svf formants[3];
    int32_t note = 0;
    float pan = 0.5f; // 0 left .. 1 right

    void start (int shapeIndex, int newNote, float newVelocity, int gateSamples, float newPan);

    // Sets the low-pass filters of the subtractive method for t seconds after the start.
    void updateFilter (double t);

    // The filter envelope's coefficients at time t, written into the given pair of filters.
    void setFilterCoefficients (double t, Svf& left, Svf& right) const;

    // Enters the release now unless it is already releasing.
    void release();

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);
};

} // namespace velmora::dsp
