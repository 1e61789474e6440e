#pragma once

#include "Loop.h"

#include <array>

namespace velmora
{

// Fills the list with the events of the loop's phrase (the loop itself when it has no fill); its
// previous contents do not matter.
void buildLoop (const Settings& settings, EventList& list);

// MIDI notes of chord (chordIndex mod 4) of the settings' progression, voiced around middle C.
// Entries past count are 0.
std::array<int, 6> chordNotes (const Settings& settings, int chordIndex, int& count);

// Which of the four chords (one per bar of the loop) sounds at a beat of the phrase repeating from
// beat 0; negative beats wrap too.
int chordIndexAt (const Settings& settings, double beat);

} // namespace velmora
