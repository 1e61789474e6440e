#pragma once

#include "loop/Loop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmora
{

// The loop arranged from a keyboard or a MIDI clip: which parts the notes hold, the key a note set and
// the factory loop a Program Change chose. A part that is not held is left out of the loop rather
// than switched off, so that the parts it plays sound exactly as they do with every part on. The note map:
//   36 kick, 37 clap, 38 hats, 39 stabs: the part plays while its note is held; 40 holds all four;
//   48 to 59: the key, C to B minor;
//   a Program Change: the factory loop of that number, 0 the first.
// Any channel, any velocity (velocity does not change the sound). Other notes and messages are
// ignored, and so is a note-off for a note that is not held. Audio thread only; allocates nothing.
class NotePlay
{
public:
    static constexpr int kickNote = 36;
    static constexpr int allPartsNote = kickNote + numParts;
    static constexpr int lowestKeyNote = 48;
    static constexpr int highestKeyNote = lowestKeyNote + 11;

    enum class Change
    {
        none,
        parts, // a part was taken or let go
        key,
        program
    };

    // Takes one MIDI message and says what it changed.
    Change take (const uint8_t* data, int size);

    // Bit p for every part p a note holds.
    uint32_t heldParts() const noexcept;
    bool holdsAnyPart() const noexcept { return heldParts() != 0; }

    // 0 to 11 from the last key note, -1 before one came or after the key parameter moved on.
    int key() const noexcept { return keyNote; }

    // The number of the last Program Change.
    int program() const noexcept { return programNumber; }

    // The parameters' loop in the key a note set. A key note holds until the key parameter itself
    // changes, which then counts again.
    Settings withKey (Settings fromParameters);

    // Nothing held and no key: the state of a fresh instance.
    void reset() noexcept { *this = {}; }

private:
    static constexpr int numHoldingNotes = numParts + 1;

    // Per holding note, a bit for each channel it is held on, so that one channel's note-off does not
    // let go of the same note held on another.
    std::array<uint16_t, numHoldingNotes> heldOn {};
    int keyNote = -1;
    int keyParameterAtNote = -1; // the key parameter when the key note first applied
    int programNumber = -1;
};

// The messages of one block that NotePlay takes, read from the host's buffer before it is cleared
// for our own MIDI out, each with the sample it came on. A block with more than `capacity` of them
// keeps the first; nothing is allocated.
class BlockNotes
{
public:
    static constexpr int capacity = 512;

    struct Message
    {
        int32_t sample;
        uint8_t size;
        uint8_t data[3];
    };

    // The notes and program changes of `midi`, in order, their samples limited to the block.
    void read (const juce::MidiBuffer& midi, int numSamples);
    void clear() noexcept { count = 0; }

    const Message* begin() const noexcept { return messages.data(); }
    const Message* end() const noexcept { return messages.data() + count; }
    int size() const noexcept { return count; }

private:
    std::array<Message, capacity> messages {};
    int count = 0;
};

} // namespace velmora
