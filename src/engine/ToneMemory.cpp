/*
 * Finds or creates the tone for a shape and note, and appends samples to it while a budget shared
 * by all tones lasts.
 */
#include "ToneMemory.h"

#include <algorithm>

namespace velmora::dsp
{

ToneMemory::ToneMemory (size_t maxBytes) : maxSamples (maxBytes / bytesPerSample) {}

ToneMemory::Tone& ToneMemory::of (int shapeIndex, int note)
{
    // Each shape has a row of 128 notes: shape 1, note 60 is slot 188.
    const auto index = static_cast<size_t> (std::clamp (shapeIndex, 0, numStabShapes - 1) * numNotes
                                            + std::clamp (note, 0, numNotes - 1));
    auto& tone = tones[index];
    if (tone == nullptr)
        tone = std::make_unique<Tone> (*this);
    return *tone;
}

bool ToneMemory::Tone::add (double left, double right)
{
    if (! memory.mayKeep())
        return false;

    // True at count 0 and whenever the last piece is full, so back() below has room.
    if (count % framesPerPiece == 0)
        pieces.emplace_back (new Frame[framesPerPiece]); // left unset: the system maps its pages as they are written
    pieces.back()[count % framesPerPiece] = { left, right };
    ++count;
    return true;
}

bool ToneMemory::mayKeep()
{
    if (kept >= maxSamples)
        return false;
    ++kept;
    return true;
}

} // namespace velmora::dsp
