/*
 * Decodes raw MIDI bytes into the parts, key and program number that arrange the loop.
 * BlockNotes::read copies the relevant messages of a block, NotePlay::take applies one message and
 * reports its effect, and withKey lays the last key note over the parameters' settings. Held notes
 * persist between calls until their note-offs or a reset.
 */
#include "plugin/NotePlay.h"

#include <algorithm>

namespace velmora
{
namespace
{
    constexpr uint8_t noteOffStatus = 0x80;
    constexpr uint8_t noteOnStatus = 0x90;
    constexpr uint8_t programChangeStatus = 0xc0;

    bool isOurs (uint8_t status) noexcept
    {
        const auto kind = status & 0xf0;
        return kind == noteOffStatus || kind == noteOnStatus || kind == programChangeStatus;
    }
} // namespace

NotePlay::Change NotePlay::take (const uint8_t* data, int size)
{
    if (size < 2)
        return Change::none;

    const auto kind = data[0] & 0xf0;
    const auto channelBit = static_cast<uint16_t> (1u << (data[0] & 0x0f));
    const int number = data[1] & 0x7f;

    if (kind == programChangeStatus)
    {
        programNumber = number;
        return Change::program;
    }

    if (size < 3 || (kind != noteOnStatus && kind != noteOffStatus))
        return Change::none;

    // A note-on of velocity 0 is a note-off, as running status sends it.
    const bool on = kind == noteOnStatus && (data[2] & 0x7f) > 0;

    if (number >= kickNote && number <= allPartsNote)
    {
        auto& held = heldOn[static_cast<size_t> (number - kickNote)];
        // Compares the combined mask, not the single note: with 40 held, pressing 36 leaves it at
        // 15 and reports none; releasing 40 then drops it to 1 and reports parts.
        const auto before = heldParts();
        held = static_cast<uint16_t> (on ? held | channelBit : held & ~channelBit);
        return heldParts() != before ? Change::parts : Change::none;
    }

    if (on && number >= lowestKeyNote && number <= highestKeyNote)
    {
        keyNote = number - lowestKeyNote;
        keyParameterAtNote = -1;
        return Change::key;
    }

    return Change::none;
}

uint32_t NotePlay::heldParts() const noexcept
{
    constexpr uint32_t allParts = (1u << numParts) - 1;
    uint32_t parts = heldOn[numParts] != 0 ? allParts : 0;
    for (size_t p = 0; p < numParts; ++p)
        if (heldOn[p] != 0)
            parts |= 1u << p;
    return parts;
}

Settings NotePlay::withKey (Settings fromParameters)
{
    if (keyNote >= 0)
    {
        // take cannot see the parameters, so the first call after a key note records the value to
        // compare with.
        if (keyParameterAtNote < 0)
            keyParameterAtNote = fromParameters.key;

        // With the parameter at 3, note 50 gives key 2 until the parameter leaves 3; returning to
        // 3 does not revive it.
        if (fromParameters.key == keyParameterAtNote)
            fromParameters.key = keyNote;
        else
            keyNote = keyParameterAtNote = -1;
    }
    return fromParameters;
}

void BlockNotes::read (const juce::MidiBuffer& midi, int numSamples)
{
    count = 0;
    for (const auto metadata : midi)
    {
        if (count == capacity)
            break;
        // Skipped messages use no capacity, and the size limit keeps the copy below within
        // data[3].
        if (metadata.numBytes < 2 || metadata.numBytes > 3 || ! isOurs (metadata.data[0]))
            continue;

        auto& message = messages[static_cast<size_t> (count++)];
        message.sample = std::clamp (metadata.samplePosition, 0, std::max (numSamples - 1, 0));
        message.size = static_cast<uint8_t> (metadata.numBytes);
        std::copy (metadata.data, metadata.data + metadata.numBytes, message.data);
    }
}

} // namespace velmora
