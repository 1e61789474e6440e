/*
 * Covers note input on its own, with no plug-in loaded and no audio rendered. NotePlay takes raw
 * MIDI one message at a time and turns it into held parts, a key or a program, while BlockNotes
 * picks from one block's MidiBuffer the messages to act on and the sample each belongs to. The
 * tests check the Change that take() returns for a message, then read back the state gathered so
 * far. That state carries over from message to message, so the order of calls within a test
 * matters and each scenario starts from a fresh object.
 */
#include "plugin/NotePlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora
{
namespace
{
    // The cast picks JUCE's overload with velocities from 0 to 127; a plain int would be ambiguous
    // between that one and the float one from 0 to 1. Velocity 0 keeps the note-on status byte,
    // which is how the table below sends a release in disguise.
    juce::MidiMessage on (int note, int channel = 1, int velocity = 100)
    {
        return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
    }
    juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

    NotePlay::Change take (NotePlay& play, const juce::MidiMessage& message)
    {
        return play.take (message.getRawData(), message.getRawDataSize());
    }

    // One bit per part, in the order of notes 36 to 39. Note 40 holds all of them: 1 + 2 + 4 + 8 =
    // 15.
    constexpr uint32_t kickHeld = 1u, clapHeld = 2u, hatsHeld = 4u, stabsHeld = 8u, all = 15u;
} // namespace

TEST (NotePlay, HoldsPartsWhileTheirNotesAreDown)
{
    using C = NotePlay::Change;
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> messages;
        std::vector<C> changes; // one per message
        // The mask once the last message is in, not after each one.
        uint32_t held;
    };

    // A message reports parts only when the mask itself changes. With 40 down, pressing 39 adds a
    // second holder to the stabs and gives none; letting 40 go then clears 1, 2 and 4 but leaves
    // 8.
    const Case cases[] = {
        { "nothing held at first", {}, {}, 0 },
        { "each part its note",
          { on (36), on (37), on (38), on (39) },
          { C::parts, C::parts, C::parts, C::parts },
          all },
        { "40 holds all four", { on (40) }, { C::parts }, all },
        { "a release lets go", { on (36), on (38), off (36) }, { C::parts, C::parts, C::parts }, hatsHeld },
        { "velocity 0 is a release", { on (37), on (37, 1, 0) }, { C::parts, C::parts }, 0 },
        { "a part held twice stays held when one lets go",
          { on (40), on (39), off (40) },
          { C::parts, C::none, C::parts },
          stabsHeld },
        { "a note on two channels is held until both let go",
          { on (36, 1), on (36, 2), off (36, 1) },
          { C::parts, C::none, C::none },
          kickHeld },
        { "a release of a note never held changes nothing",
          { on (37), off (36), off (39, 2) },
          { C::parts, C::none, C::none },
          clapHeld },
        { "notes outside the map are ignored",
          { on (35), on (41), on (47), on (60), off (35) },
          { C::none, C::none, C::none, C::none, C::none },
          0 },
        { "a second press of a held note changes nothing",
          { on (38), on (38, 1, 5) },
          { C::parts, C::none },
          hatsHeld },
        { "controllers and pitch bend are ignored",
          { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::pitchWheel (1, 0) },
          { C::none, C::none },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NotePlay play;
        // Stops a row with lists of unequal length before the loop indexes changes by message.
        ASSERT_EQ (c.messages.size(), c.changes.size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ (take (play, c.messages[i]), c.changes[i]) << "message " << i;
        EXPECT_EQ (play.heldParts(), c.held);
    }
}

// Notes 48 to 59 are C to B; the key they set holds until another key note or until the key
// parameter itself is moved, which takes over again.
TEST (NotePlay, KeyNotesSetTheKeyUntilTheParameterMoves)
{
    Settings parameters;
    parameters.key = 9;

    NotePlay play;
    EXPECT_EQ (play.withKey (parameters).key, 9);

    // The parameter stays at 9 throughout, so the key read back comes from the note: 50 gives 50 -
    // 48 = 2.
    for (int note = NotePlay::lowestKeyNote; note <= NotePlay::highestKeyNote; ++note)
    {
        EXPECT_EQ (take (play, on (note)), NotePlay::Change::key);
        EXPECT_EQ (play.withKey (parameters).key, note - NotePlay::lowestKeyNote);
    }

    // Releasing a key note keeps its key.
    take (play, on (50));
    EXPECT_EQ (take (play, off (50)), NotePlay::Change::none);
    EXPECT_EQ (play.withKey (parameters).key, 2);

    // NotePlay sees the parameter only through withKey(), so that call has to come before key()
    // reads -1, no note's key in force. Moving back to 9, the value that stood while the notes
    // were played, does not revive the note's key.
    parameters.key = 4;
    EXPECT_EQ (play.withKey (parameters).key, 4);
    EXPECT_EQ (play.key(), -1);
    parameters.key = 9;
    EXPECT_EQ (play.withKey (parameters).key, 9);
}

TEST (NotePlay, AProgramChangeNamesTheFactoryLoop)
{
    NotePlay play;
    // Program numbers count from 0, so 5 arrives as 5, here on channel 3.
    EXPECT_EQ (take (play, juce::MidiMessage::programChange (3, 5)), NotePlay::Change::program);
    EXPECT_EQ (play.program(), 5);
    EXPECT_EQ (play.heldParts(), 0u);
}

// The block's messages arrive in the host's order on their own samples; one past the block's end
// counts on its last sample, and the rest of the stream is left out.
TEST (BlockNotes, KeepsNotesAndProgramChangesOnTheirSamples)
{
    juce::MidiBuffer midi;
    midi.addEvent (on (36), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 11);
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 12);
    midi.addEvent (juce::MidiMessage::createSysExMessage ("\x01\x02\x03\x04", 4), 13);
    midi.addEvent (off (36), 900);

    BlockNotes notes;
    notes.read (midi, 64);
    ASSERT_EQ (notes.size(), 3);
    // Pairs of sample and status byte, whose low four bits are 0 for channel 1. The controller at
    // 11 and the SysEx at 13 drop out, and the release at 900 lands on 64 - 1 = 63.
    const std::vector<std::pair<int, int>> expected { { 10, 0x90 }, { 12, 0xc0 }, { 63, 0x80 } };
    int i = 0;
    for (const auto& message : notes)
    {
        EXPECT_EQ (message.sample, expected[(size_t) i].first);
        EXPECT_EQ (message.data[0], expected[(size_t) i].second);
        ++i;
    }
}

} // namespace velmora
