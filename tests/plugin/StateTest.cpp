/*
 * Saves a Processor's state to bytes, restores it and checks what the parameters, the settings and
 * the sound are afterwards. The helpers split the work: some set or snapshot the parameters, some
 * build whole or damaged blobs, and two render a stretch of audio in time with a pretend host.
 * Most tests move a processor away from its defaults, save it or make a blob by hand, restore that
 * into an instance and compare snapshots. Older songs are imitated by saving and then taking an
 * entry out of the XML, or by saving before the feature is used. The last tests cover the factory
 * loop, the pump and the locks that travel with a song.
 */
#include "Names.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace velmora
{
using namespace velmora::testing;

namespace
{
    using Values = std::map<juce::String, float>;

    // Keys the raw values by parameter ID, so two processors, or one before and after a restore,
    // compare exactly with a single map equality. The cast needs each parameter to be a
    // RangedAudioParameter, since its result is used at once.
    Values valuesOf (const Processor& processor)
    {
        Values values;
        for (auto* parameter : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            values[id] = rawValue (processor, id.toRawUTF8());
        }
        return values;
    }

    // A value other than the default for every parameter, so that "kept", "restored" and "reset to the
    // default" can all be told apart.
    void setEverythingAwayFromDefaults (Processor& processor)
    {
        for (int p = 0; p < numParts; ++p)
        {
            setRaw (processor, param::on[p].id, 0.0f);
            // The last sound of the part's list, so the index stays valid when sounds are added: a
            // list of 5 gives index 4.
            setRaw (processor, param::sound[p].id, static_cast<float> (names::sounds (p).size - 1));
            setRaw (processor, param::pattern[p].id, 1.0f);
            // Differs per part, -12.3 for part 0 and -13.3 for part 1, so that levels restored to
            // the wrong part show up in a comparison.
            setRaw (processor, param::level[p].id, -12.3f - static_cast<float> (p));
        }
        // The test of bad values repeats some of these numbers as literals, such as tempo 97,
        // swing 33, volume 1.5 and key 2. A change here has to be made there too.
        setRaw (processor, param::chords.id, 5.0f);
        setRaw (processor, param::key.id, 2.0f);
        setRaw (processor, param::bars.id, 1.0f);
        setRaw (processor, param::swing.id, 33.0f);
        setRaw (processor, param::space.id, 71.0f);
        setRaw (processor, param::bpm.id, 97.0f);
        setRaw (processor, param::lights.id, 1.0f);
        setRaw (processor, param::volume.id, 1.5f);
        setRaw (processor, param::pump.id, 60.0f);
        setRaw (processor, param::fill.id, 2.0f);
    }

    // Uses JUCE's own writer, so the header and length are right and just the content is under
    // test. The text must be well-formed XML, because the parsed result is used without a check;
    // wrapText takes the rest.
    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        const auto xml = juce::parseXML (xmlText);
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // The wrapper built by hand, so that the text inside need not be XML.
    juce::MemoryBlock wrapText (const char* text)
    {
        juce::MemoryOutputStream out;
        // Written in little-endian order, this number gives the bytes "VC2!", the same four
        // characters that the first test expects at the start of a saved blob.
        out.writeInt (0x21324356);
        // The length leaves out the closing zero byte that the next write adds. A text of 20 bytes
        // gives a blob of 8 + 20 + 1 = 29, which matches the length + 9 checked on a real save.
        out.writeInt (static_cast<int> (std::strlen (text)));
        out.write (text, std::strlen (text) + 1);
        return out.getMemoryBlock();
    }

    // Replaces bytes 4 to 7, the length field behind the four magic bytes, and leaves the block's
    // real size alone. The header then claims something the data does not bear out.
    juce::MemoryBlock withLength (const juce::MemoryBlock& blob, uint32_t length)
    {
        juce::MemoryBlock changed (blob);
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
        changed.copyFrom (&littleEndian, 4, 4);
        return changed;
    }

    // The blob as a host would hand it back after losing everything behind the first `marker`.
    juce::MemoryBlock cutAfter (const juce::MemoryBlock& blob, const char* marker)
    {
        // Built with an explicit size, because the binary header can hold zero bytes that would
        // end a plain C string before the XML starts.
        const std::string bytes (static_cast<const char*> (blob.getData()), blob.getSize());
        const auto at = bytes.find (marker);
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and does not
        // compile in a function that has to return one.
        EXPECT_NE (at, std::string::npos) << marker;
        return { blob.getData(), at + std::strlen (marker) };
    }

    void restore (Processor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Makes a new save on each call. Some tests take getData() from one call and getSize() from
    // another within one expression: both temporaries live until that expression ends, and the
    // size fits as long as two saves in a row are equally long.
    juce::MemoryBlock savedState (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Two seconds in sync with a host, left then right of each block.
    std::vector<float> playedInSync (Processor& processor)
    {
        FakePlayHead head;
        processor.setPlayHead (&head);
        std::vector<float> played;
        // 188 blocks of 512 samples are 96256 samples, a little over two seconds at 48000 per
        // second.
        for (int block = 0; block < 188; ++block)
        {
            // The position in beats at the block's start: samples passed, divided by the sample
            // rate, times beats per second. Block 1 gives 512 / 48000 * 128 / 60, about 0.0228
            // beats. The block size and rate here have to agree with what is rendered.
            head.set (128.0, block * 512 * 128.0 / 60.0 / 48000.0, true);
            const auto buffer = renderBlock (processor, 512);
            for (int c = 0; c < 2; ++c)
                played.insert (played.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + 512);
        }
        // The play head is a local and the processor outlives it, so it has to be detached before
        // returning or the processor would keep a dangling pointer.
        processor.setPlayHead (nullptr);
        return played;
    }

    // Plays two seconds in sync with a host and reports whether every sample stayed finite and in [-1, 1].
    bool playsCleanly (Processor& processor)
    {
        FakePlayHead head;
        processor.setPlayHead (&head);
        bool clean = true;
        for (int block = 0; block < 188; ++block)
        {
            head.set (128.0, block * 512 * 128.0 / 60.0 / 48000.0, true);
            // The rendering stands on the left of && so that it runs for each block. With `clean`
            // first, one bad block would stop the rendering of the blocks after it.
            clean = allFiniteWithinUnit (renderBlock (processor, 512)) && clean;
        }
        processor.setPlayHead (nullptr);
        return clean;
    }
} // namespace

TEST (State, SavedBlobIsTheTreeAsXmlInTheBinaryWrapper)
{
    const auto processor = makeProcessor();
    const auto block = savedState (*processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // Four magic bytes, four length bytes and the closing zero make 9, so a larger block has some
    // text in it. The reads below rely on this.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // ASSERT, because the next check reads the byte at 8 + length, which lies inside the block
    // just when this holds.
    ASSERT_EQ (length + 9u, block.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    // The limit counts characters while `length` counts bytes. The two agree for plain ASCII, and
    // otherwise the closing zero ends the string first.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QLMVelmora");
    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    const auto* bpm = xml->getChildByAttribute ("id", "vm_bpm");
    ASSERT_NE (bpm, nullptr);
    EXPECT_EQ (bpm->getTagName(), "PARAM");
    // Nothing was changed on this processor, so this is the tempo's default.
    EXPECT_EQ (bpm->getDoubleAttribute ("value"), 124.0);
}

TEST (State, RestoringIntoAFreshInstanceReproducesEveryValue)
{
    const auto original = makeProcessor();
    setEverythingAwayFromDefaults (*original);

    const auto copy = makeProcessor();
    restore (*copy, savedState (*original));

    EXPECT_EQ (valuesOf (*copy), valuesOf (*original));
    // Guards the check above: if the helper had changed nothing, two instances at their defaults
    // would compare equal without any restore having worked.
    EXPECT_NE (valuesOf (*copy), valuesOf (*makeProcessor()));
}

TEST (State, APartialStateLeavesTheMissingParametersAsTheyWere)
{
    const auto processor = makeProcessor();
    setEverythingAwayFromDefaults (*processor);
    auto expected = valuesOf (*processor);

    // Names the tempo alone. The instance being restored already holds unusual values, so a
    // parameter that was reset to its default would differ from `expected`.
    restore (*processor, wrap (R"(<QLMVelmora><PARAM id="vm_bpm" value="90"/></QLMVelmora>)"));

    expected["vm_bpm"] = 90.0f;
    // A state without the pump or the fill was saved before they came, and played without them.
    expected["vm_pump"] = 0.0f;
    expected["vm_fill"] = 0.0f;
    EXPECT_EQ (valuesOf (*processor), expected);

    // The tree is whole again, so the next save holds every parameter.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedState (*processor).getData(),
                                                             static_cast<int> (savedState (*processor).getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    // The restored state had no key in it. The 2 comes from the helper, so the save has to carry
    // the value that was kept and not the default.
    EXPECT_EQ (xml->getChildByAttribute ("id", "vm_key")->getDoubleAttribute ("value"), 2.0);
}

// A song saved before the loop could end in a fill has no entry for it: it loads with the fill off,
// playing the loop it always played.
TEST (State, ASongFromBeforeFillsLoadsWithoutOne)
{
    const auto original = makeProcessor();
    setEverythingAwayFromDefaults (*original);
    // The helper turned the fill on. It goes off before `before` is taken, because those settings
    // are what the song without a fill entry must load as.
    setRaw (*original, param::fill.id, 0.0f);
    const auto before = original->currentSettings();

    auto xml = juce::AudioProcessor::getXmlFromBinary (savedState (*original).getData(),
                                                       static_cast<int> (savedState (*original).getSize()));
    ASSERT_NE (xml, nullptr);
    // The `true` also deletes the element, which the parent no longer owns once it is removed.
    xml->removeChildElement (xml->getChildByAttribute ("id", param::fill.id), true);
    ASSERT_EQ (xml->getChildByAttribute ("id", param::fill.id), nullptr);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    const auto copy = makeProcessor();
    restore (*copy, older);
    EXPECT_EQ (rawValue (*copy, param::fill.id), 0.0f);
    EXPECT_TRUE (copy->currentSettings() == before);
}

// A song saved before the loop could be played from notes has no entry for the switch: it loads
// with it off, and the notes on its MIDI track change nothing of what it plays.
TEST (State, ASongFromBeforeMidiPlayLoadsWithItOffAndIgnoresNotes)
{
    const auto original = makeProcessor();
    setEverythingAwayFromDefaults (*original);
    // The helper does not set this switch, so it is turned on here, and the 1 then goes out of the
    // saved XML along with its entry.
    setRaw (*original, param::midiPlay.id, 1.0f);

    auto xml = juce::AudioProcessor::getXmlFromBinary (savedState (*original).getData(),
                                                       static_cast<int> (savedState (*original).getSize()));
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByAttribute ("id", param::midiPlay.id), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    const auto withNotes = makeProcessor();
    const auto without = makeProcessor();
    // Both instances get the same restore and preview setting, so the MIDI fed to one of them
    // below is the sole difference in their input.
    for (auto* song : { withNotes.get(), without.get() })
    {
        restore (*song, older);
        EXPECT_EQ (rawValue (*song, param::midiPlay.id), 0.0f);
        song->setPreview (true);
    }

    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> a (2, 480), b (2, 480);
        juce::MidiBuffer notes, none;
        // The notes run through 36 to 40 while their position moves one sample later with each
        // block, from 0 to 199. This tries many offsets, and each stays inside the 480 samples of
        // the block.
        notes.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 5, 1.0f), block % 480);
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, 1.0f), 7);
        notes.addEvent (juce::MidiMessage::programChange (1, block % 5), 9);
        withNotes->processBlock (a, notes);
        without->processBlock (b, none);
        // Comparing memory blocks demands the same bits in each sample, which is stricter than
        // comparing floats: 0.0 and -0.0 would count as different. ASSERT stops at the first block
        // that differs.
        ASSERT_EQ (juce::MemoryBlock (a.getReadPointer (0), 480 * sizeof (float)),
                   juce::MemoryBlock (b.getReadPointer (0), 480 * sizeof (float)))
            << "block " << block;
        ASSERT_EQ (juce::MemoryBlock (a.getReadPointer (1), 480 * sizeof (float)),
                   juce::MemoryBlock (b.getReadPointer (1), 480 * sizeof (float)))
            << "block " << block;
    }
}

TEST (State, BlobsThatAreNotOurStateChangeNothing)
{
    // Tempo 90 and key 5 differ from the 97 and 2 that the helper sets, so a damaged copy that is
    // taken in even partly shows up in the comparison.
    const auto good =
        wrap (R"(<QLMVelmora><PARAM id="vm_bpm" value="90"/><PARAM id="vm_key" value="5"/></QLMVelmora>)");

    juce::MemoryBlock garbage (4096);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());

    juce::MemoryBlock wrongMagic (good);
    wrongMagic[0] = 'X';

    // The same kind of content in ValueTree's own binary form, which has neither the wrapper nor
    // any XML.
    juce::MemoryOutputStream treeStream;
    juce::ValueTree tree ("QLMVelmora");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "vm_bpm" }, { "value", 90.0 } }), nullptr);
    tree.writeToStream (treeStream);

    // Each blob spoils one thing. 0xffffff00 reads as -256 when taken as a signed int. The cut
    // blobs keep their old length field, which now promises more than is there; the cut inside a
    // value leaves 9 where 90 stood. In the last row the bytes c0 b0 are an overlong spelling of
    // the character 0, so a lenient decoder would read the value as 90.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "random bytes", garbage },
        { "wrong magic", wrongMagic },
        { "length beyond the data", withLength (good, 1u << 30) },
        { "negative length", withLength (good, 0xffffff00u) },
        { "zero length", withLength (good, 0) },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "cut inside the first child", cutAfter (good, "<PARAM id=\"vm_") },
        { "cut inside a value", cutAfter (good, "value=\"9") },
        { "cut before the closing tag", cutAfter (good, "value=\"5\"/>") },
        { "foreign root tag", wrap (R"(<OtherSynth><PARAM id="vm_bpm" value="90"/></OtherSynth>)") },
        { "a parameter as the root", wrap (R"(<PARAM id="vm_bpm" value="90"/>)") },
        { "a value tree, not XML", treeStream.getMemoryBlock() },
        { "text that is not XML", wrapText ("QLMVelmora vm_bpm=90") },
        { "text ending in a cut-off multi-byte character", wrapText ("<\xb4\xcb") },
        { "a comment inside the tree",
          wrapText (R"(<QLMVelmora><PARAM id="vm_bpm" value="90"/><!-- x -->y</QLMVelmora>)") },
        { "an instruction inside the tree",
          wrapText (R"(<QLMVelmora><PARAM id="vm_bpm" value="90"/><?x?>y</QLMVelmora>)") },
        { "a state whose text is not UTF-8",
          wrapText ("<QLMVelmora><PARAM id=\"vm_bpm\" value=\"90\"/>\xff</QLMVelmora>") },
        { "a value spelt with an overlong character",
          wrapText ("<QLMVelmora><PARAM id=\"vm_bpm\" value=\"9\xc0\xb0\"/></QLMVelmora>") },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        // A new processor for each blob, so that one case cannot hide or cause a failure in the
        // next.
        const auto processor = makeProcessor();
        setEverythingAwayFromDefaults (*processor);
        const auto before = valuesOf (*processor);

        restore (*processor, blob);
        EXPECT_EQ (valuesOf (*processor), before);
        // Values that stayed put do not show that the sound did too, so the processor also has to
        // play on after the refused blob.
        EXPECT_TRUE (playsCleanly (*processor));
    }

    const auto processor = makeProcessor();
    setEverythingAwayFromDefaults (*processor);
    const auto before = valuesOf (*processor);
    // These calls go round `restore`, which could not produce them: a null pointer with a positive
    // size, then good data with a size of zero and with a negative one.
    processor->setStateInformation (nullptr, 64);
    processor->setStateInformation (good.getData(), 0);
    processor->setStateInformation (good.getData(), -5);
    EXPECT_EQ (valuesOf (*processor), before);
}

// Tells apart three outcomes for a value in a state that is otherwise well formed. Numbers that
// are not finite leave the parameter where it was, finite ones outside the range go to its nearest
// end, and an entry without a value gives the default. The line runs between 1e39, which is too
// large for a float and so keeps -12.3, and 1e30, which still fits and becomes 100.
TEST (State, BadValuesAreClampedOrKeptAndNeverReachTheSound)
{
    struct Case
    {
        const char* child;
        const char* id; // the parameter the child names, if any
        float expected; // its value after the restore
    };

    // Before each restore every parameter sits away from its default (tempo 97, key 2, ...).
    const Case cases[] = {
        { R"(<PARAM id="vm_bpm" value="nan"/>)", "vm_bpm", 97.0f },
        { R"(<PARAM id="vm_volume" value="inf"/>)", "vm_volume", 1.5f },
        { R"(<PARAM id="vm_swing" value="-inf"/>)", "vm_swing", 33.0f },
        { R"(<PARAM id="vm_key" value="NaN"/>)", "vm_key", 2.0f },
        { R"(<PARAM id="vm_kick_level" value="1e39"/>)", "vm_kick_level", -12.3f },
        { R"(<PARAM id="vm_space" value="1e30"/>)", "vm_space", 100.0f },
        { R"(<PARAM id="vm_key" value="999"/>)", "vm_key", 11.0f },
        { R"(<PARAM id="vm_chords" value="-5"/>)", "vm_chords", 0.0f },
        { R"(<PARAM id="vm_bars" value="2.6"/>)", "vm_bars", 2.0f },
        { R"(<PARAM id="vm_hats_on" value="7"/>)", "vm_hats_on", 1.0f },
        { R"(<PARAM id="vm_bpm" value="20"/>)", "vm_bpm", 80.0f },
        { R"(<PARAM id="vm_volume" value="-1000"/>)", "vm_volume", -24.0f },
        { R"(<PARAM id="vm_bpm"/>)", "vm_bpm", 124.0f },
        { R"(<PARAM id="vm_nothing" value="3"/>)", nullptr, 0.0f },
        { R"(<PARAM value="3"/>)", nullptr, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        const auto processor = makeProcessor();
        setEverythingAwayFromDefaults (*processor);
        auto expected = valuesOf (*processor);
        // None of these states names the pump or the fill: they are older than both.
        expected[param::pump.id] = 0.0f;
        expected[param::fill.id] = 0.0f;
        // Set after the pump and the fill, so that a row naming one of those would override the 0.
        // Rows with a null id expect no further change: an unknown or missing ID must not disturb
        // the others.
        if (c.id != nullptr)
            expected[c.id] = c.expected;

        restore (*processor, wrap (juce::String ("<QLMVelmora>") + c.child + "</QLMVelmora>"));

        const auto after = valuesOf (*processor);
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (after.at (id), value, 1e-4f) << id;

        EXPECT_TRUE (playsCleanly (*processor));
    }
}

} // namespace velmora

namespace velmora
{

TEST (FactoryLoopState, TheLoopASongCameFromIsSavedWithItAndOlderSongsCameFromTheFirst)
{
    const auto original = testing::makeProcessor();
    juce::MemoryBlock older;
    // Taken before the program changes, so it can serve below as the song that names no factory
    // loop.
    original->getStateInformation (older);

    original->setCurrentProgram (3);
    // Choosing a loop must not itself count as a change to it; moving the swing afterwards must.
    EXPECT_FALSE (original->isFactoryLoopChanged());
    testing::setRaw (*original, param::swing.id, 61.0f);
    EXPECT_TRUE (original->isFactoryLoopChanged());

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    const auto copy = testing::makeProcessor();
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (copy->getCurrentProgram(), 3);
    EXPECT_TRUE (copy->isFactoryLoopChanged());
    EXPECT_EQ (testing::rawValue (*copy, param::swing.id), 61.0f);

    // A song saved before there were factory loops names none: it loads as it always did.
    EXPECT_FALSE (older.toString().contains ("factoryLoop"));
    // Goes into the copy that still stands at loop 3 with changes, so the 0 and the unchanged
    // state below have to come from this restore and not from a new instance's defaults.
    copy->setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (copy->getCurrentProgram(), 0);
    EXPECT_FALSE (copy->isFactoryLoopChanged());
}

// The pump is saved with the song. A song saved before there was a pump does not name it: it loads with
// the pump at 0 and plays as it always did, also into an instance whose pump was up.
TEST (PumpState, SavedWithTheSongAndOlderSongsPlayWithoutIt)
{
    const auto original = testing::makeProcessor();
    testing::setRaw (*original, param::pump.id, 60.0f);
    juce::MemoryBlock saved;
    original->getStateInformation (saved);

    const auto copy = testing::makeProcessor();
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (testing::rawValue (*copy, param::pump.id), 60.0f);

    // Its pump stays at the default, so the comparison at the end holds as long as that default
    // sounds the same as a pump of 0.
    const auto before = testing::makeProcessor();
    testing::setRaw (*before, param::space.id, 40.0f);
    juce::MemoryBlock today;
    before->getStateInformation (today);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (today.getData(), (int) today.getSize());
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByAttribute ("id", param::pump.id), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    // The copy's pump is at 60 from the first restore. A missing entry has to bring it down to 0
    // and not leave it there, unlike the parameters that keep their value when a state lacks them.
    copy->setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (testing::rawValue (*copy, param::pump.id), 0.0f);
    EXPECT_EQ (testing::rawValue (*copy, param::space.id), 40.0f);
    // Neither instance has rendered before this, so both start at beat 0 with nothing left over
    // from earlier sound. Playing one of them sooner could make the exact comparison fail.
    EXPECT_EQ (playedInSync (*copy), playedInSync (*before));
}

TEST (LockState, WhatIsLockedIsSavedWithTheSongAndOlderSongsLockNothing)
{
    const auto original = testing::makeProcessor();
    // Saved before anything is locked, to be restored at the end over a copy that has locks.
    juce::MemoryBlock older;
    original->getStateInformation (older);
    EXPECT_FALSE (older.toString().contains ("locks"));

    original->setLocked (Lockable::hats, true);
    original->setLocked (Lockable::key, true);
    juce::MemoryBlock saved;
    original->getStateInformation (saved);

    const auto copy = testing::makeProcessor();
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    // Goes through the whole range of items, so a lock that lands on the wrong one fails as well
    // as one that is lost.
    for (int i = 0; i < numLockables; ++i)
    {
        const auto item = static_cast<Lockable> (i);
        EXPECT_EQ (copy->isLocked (item), item == Lockable::hats || item == Lockable::key) << lockableName (item);
    }

    // The hats and the key are still locked in this copy, so the restore has to clear them and not
    // merely add none.
    copy->setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_FALSE (copy->locks().any());
}

} // namespace velmora
