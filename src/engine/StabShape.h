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

// A stab sound: its synthesis method, that method's settings and the envelope.
struct StabShape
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

constexpr int numStabShapes = 8;

// type, voices, detuneCents, cutoffHz, envOctaves, envDecay, envAttack, resonance,
// attack, decay, sustain, release, drive, gain
inline constexpr StabShape stabShapes[numStabShapes] = {
    { StabType::Additive, 1, 0.0f, 9000.0f, 0.0f, 0.3f, 0.0f, 0.7f, 0.002f, 0.3f, 0.75f, 0.06f, 0.1f, 0.85f }, // Organ
    { StabType::Fm, 1, 4.0f, 7000.0f, 0.6f, 0.4f, 0.0f, 0.7f, 0.001f, 1.3f, 0.0f, 0.25f, 0.0f, 1.0f }, // Piano
    { StabType::Subtractive, 2, 9.0f, 550.0f, 3.3f, 0.24f, 0.0f, 0.9f, 0.003f, 0.4f, 0.5f, 0.14f, 0.1f,
      1.0f }, // Deep Chord
    { StabType::Subtractive, 3, 18.0f, 900.0f, 4.0f, 0.14f, 0.0f, 3.0f, 0.001f, 0.25f, 0.3f, 0.1f, 0.45f,
      0.8f }, // Rave
    { StabType::Subtractive, 1, 0.0f, 380.0f, 5.2f, 0.08f, 0.0f, 1.5f, 0.001f, 0.28f, 0.0f, 0.1f, 0.15f,
      1.15f }, // Pluck
    { StabType::Subtractive, 2, 6.0f, 520.0f, 2.6f, 0.3f, 0.045f, 1.0f, 0.02f, 0.5f, 0.7f, 0.12f, 0.2f,
      0.85f }, // Brass
    { StabType::Subtractive, 3, 12.0f, 1300.0f, 1.0f, 0.6f, 0.0f, 0.8f, 0.03f, 1.0f, 0.8f, 0.4f, 0.0f,
      0.7f }, // Warm Pad
    { StabType::Formant, 1, 5.0f, 9000.0f, 0.0f, 0.3f, 0.0f, 0.7f, 0.006f, 0.5f, 0.6f, 0.15f, 0.1f, 1.1f }, // Vocal
};

// What the synthesis methods carry from one block to the next; each uses the part it needs.
struct StabTone
{
    double phases[4] {}; // 0..1
    Svf filterLeft;
    Svf filterRight;
    Svf formants[3];
};

} // namespace velmora::dsp
