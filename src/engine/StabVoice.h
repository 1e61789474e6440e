#pragma once

#include "FastMath.h"
#include "StabShape.h"
#include "ToneMemory.h"
#include "Voice.h"

#include <cstdint>

namespace velmora::dsp
{

// One note of a chord stab: one of four synthesis methods under an attack / decay / sustain /
// release envelope, at a fixed stereo position.
class StabVoice final : public Voice
{
public:
    using Shape = StabShape;

    static constexpr int numShapes = numStabShapes;
    static const Shape& shape (int i);

    // Seconds after its start when a note held for gateSeconds begins to die away for good: at its release,
    // or at the peak of its attack when it has no sustain and dies away before the gate ends.
    static double fadeStart (const Shape& s, double gateSeconds);

    // Seconds after its start when a note held for gateSeconds stops, 74 dB or more below its peak by then.
    static double ringSeconds (const Shape& s, double gateSeconds);

    // A shape index out of range is clamped into the table. The release begins gateSamples after the start.
    void start (int shapeIndex, int newNote, float newVelocity, int gateSamples, float newPan);

    // Enters the release now unless it is already releasing.
    void release();

    // From the next note on, keeps what the oscillator plays in the memory and reads it back for notes of the
    // same sound and pitch (see ToneMemory); null, as at first, works out every sample.
    void keepTonesIn (ToneMemory* memory) { tones = memory; }

    // Adds up to count samples; stops early when the voice ends.
    void render (float* left, float* right, int count);

    // The pool renders its sounding notes together, in its order: see StabLanes.cpp.
    static constexpr bool rendersTogether = true;
    static void renderTogether (StabVoice* const* sounding, int numSounding, float* left, float* right, int count);

    // Renders a and then b, as render() would, but two subtractive notes of as many saws side by side in
    // vector lanes, which gives every sample exactly as render() does.
    static void renderPair (StabVoice& a, StabVoice& b, float* left, float* right, int count);

    // Renders a and b, then c and d, as renderPair() would, but where the processor has AVX and all four are
    // subtractive notes of as many saws, all four side by side, which gives every sample exactly as the pairs do.
    static void renderFour (StabVoice& a, StabVoice& b, StabVoice& c, StabVoice& d, float* left, float* right,
                            int count);

    const Shape& getShape() const { return sound; }
    int32_t getNote() const { return note; }
    float getFrequency() const { return frequency; } // Hz
    float getPan() const { return pan; } // 0 left .. 1 right
    int32_t getGate() const { return gate; } // samples from the start to the release
    int32_t getReleaseStart() const { return releaseAt; } // age at which the release began, -1 before
    float getEnvelope() const { return lastEnvelope; } // the envelope's level at the last sample

private:
    class EnvelopeRun;
    class Lanes; // notes side by side in vector lanes, in StabLanes.cpp

    template <typename Method>
    void renderWith (float* left, float* right, int count);

    // renderWith() through the memory's tone of this note.
    template <typename Method>
    void renderKept (float* left, float* right, int count);

    // render() of a subtractive note: one lane of StabLanes.cpp.
    void renderSubtractive (float* left, float* right, int count);

    Shape sound {};
    int32_t note = 0;
    float frequency = 0.0f;
    float pan = 0.5f;
    int32_t gate = 1;
    int32_t releaseAt = -1;
    float releaseLevel = 0.0f;
    float lastEnvelope = 0.0f;
    fast::Fall fall; // the exponential of the decay or the release
    StabTone tone;

    ToneMemory* tones = nullptr;
    ToneMemory::Tone* kept = nullptr; // this note's tone in the memory, when it had one at the start
    int32_t toneAge = 0; // with a tone kept, the age that tone's state is at: a note that reads samples skips it
};

} // namespace velmora::dsp
