#pragma once

#include "StabShape.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::dsp
{

// What a stab note's oscillator played at each age, kept for the notes of the same sound and pitch that
// follow it. Every method but the subtractive one (whose filter opens with the velocity) plays, at a given
// age, a sample that depends only on the sound, the pitch and the rate: the velocity, gate and pan only
// shape the envelope that scales it. A loop strikes the same few pitches over and over, so an offline
// render works each such sample out once, for the first note to reach its age, and every later note reads
// it: a piano's five sines and two exponentials a sample become two loads. The samples read are the very
// ones the oscillator would have worked out, so the render is the same to the bit.
//
// One render at one rate uses one memory, on one thread; it must be given to the voices before they play.
class ToneMemory final
{
public:
    // Keeps at most maxBytes of samples in all; past that, the tones kept stop growing and the notes work
    // out what lies beyond them.
    explicit ToneMemory (size_t maxBytes);

    // One pitch of one sound: its samples from age 0, and the oscillator's state after the last of them.
    // They are held in pieces of a size the system maps on its own (a mebibyte), which go straight back
    // to it when the render ends: a vector grown by copying would leave freed blocks of every size in the
    // heap of the thread, which a pack's next loops on that thread could not all reuse.
    class Tone
    {
    public:
        explicit Tone (ToneMemory& owner) : memory (owner) {}

        int32_t length() const { return count; }
        double left (int32_t age) const { return frame (age).left; }
        double right (int32_t age) const { return frame (age).right; }

        // Keeps the sample of age length(), unless the memory's budget is spent: then false.
        bool add (double left, double right);

        StabTone end;

    private:
        struct Frame
        {
            double left, right;
        };
        static constexpr int32_t framesPerPiece = (1 << 20) / sizeof (Frame);

        const Frame& frame (int32_t age) const { return pieces[(size_t) (age / framesPerPiece)][age % framesPerPiece]; }

        ToneMemory& memory;
        std::vector<std::unique_ptr<Frame[]>> pieces;
        int32_t count = 0;
    };

    // The tone of a note of the sound (StabVoice::start's shapeIndex), empty at first.
    Tone& of (int shapeIndex, int note);

    // Bytes of samples kept so far.
    size_t bytesKept() const { return kept * bytesPerSample; }

private:
    // Whether one more sample of a tone may be kept within the budget; counts it when it may.
    bool mayKeep();

    static constexpr size_t bytesPerSample = 2 * sizeof (double);
    static constexpr int numNotes = 128;

    std::array<std::unique_ptr<Tone>, static_cast<size_t> (numStabShapes* numNotes)> tones;
    size_t kept = 0;
    const size_t maxSamples;
};

} // namespace velmora::dsp
