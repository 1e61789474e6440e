#pragma once

namespace velmora
{

// The bar that ends a phrase: one per rhythm of every part, written in that part's rhythm characters
// (Rhythms in LoopBuilder.cpp), sixteen steps of one bar. Each ends the rhythm it belongs to the way a
// producer would play into the next phrase.
struct FillRow
{
    const char* name;
    const char* steps; // 16 characters
};

// The fill of a part's rhythm, the rhythm index clamped as the loop clamps it; any part other than
// kick, clap or hats is the stabs.
const FillRow& fillOf (int part, int rhythm);

} // namespace velmora
