#include "Names.h"
#include "ScratchFolder.h"
#include "export/MidiExport.h"
#include "params/FactoryLoops.h"
#include "params/ParameterTable.h"
#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora
{
namespace
{
    const juce::String renderPath = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                        .getParentDirectory()
                                        .getChildFile (VELMORA_RENDER_FROM_TESTS)
                                        .getFullPathName();

    struct Result
    {
        int status = -1;
        juce::String output; // stdout, or stderr when asked for
    };

    // Why the last start of a process failed, as the system says it.
    juce::String startError()
    {
#if JUCE_WINDOWS
        return "Windows error " + juce::String ((int) GetLastError());
#else
        return juce::String (std::strerror (errno));
#endif
    }

    // A run still going after five minutes has hung: it is killed and its status is -1. Every output
    // here fits into the pipe, so the run can end before it is read. A start that fails is tried
    // again, and the test says so; one that keeps failing fails the test, so that its status is never
    // taken for the renderer's answer.
    Result runRender (const juce::StringArray& args, bool readErrors)
    {
        juce::StringArray command { renderPath };
        command.addArray (args);

        juce::ChildProcess process;
        for (int attempt = 1;
             ! process.start (command, readErrors ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut);
             ++attempt)
        {
            const auto why = startError();
            if (attempt == 3)
            {
                ADD_FAILURE() << "velmora-render could not be started (" << why << ")";
                return { -1, "not started" };
            }
            std::printf ("velmora-render could not be started (%s); starting it again\n", why.toRawUTF8());
        }

        if (! process.waitForProcessToFinish (300000))
        {
            process.kill();
            return { -1, "hung" };
        }

        // Text written on Windows ends its lines in CR LF.
        return { (int) process.getExitCode(), process.readAllProcessOutput().replace ("\r\n", "\n") };
    }

    struct Audio
    {
        int channels = 0, bits = 0;
        juce::int64 length = 0;
        double sampleRate = 0;
    };

    Audio readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        return { (int) reader->numChannels, (int) reader->bitsPerSample, reader->lengthInSamples, reader->sampleRate };
    }

#if ! JUCE_WINDOWS
    // juce::ChildProcess takes juce::Strings, which cannot carry malformed UTF-8, so these arguments go
    // to the process as raw bytes. Its stderr is dropped; only the exit status matters here.
    int runRenderWithRawArguments (std::vector<const char*> args)
    {
        args.insert (args.begin(), renderPath.toRawUTF8());
        args.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t child = 0;
        const auto spawned = posix_spawn (&child, renderPath.toRawUTF8(), &actions, nullptr,
                                          const_cast<char* const*> (args.data()), environ);
        posix_spawn_file_actions_destroy (&actions);

        int status = 0;
        if (spawned != 0 || waitpid (child, &status, 0) != child || ! WIFEXITED (status))
            return -1;
        return WEXITSTATUS (status);
    }
#endif

    // A folder this user cannot write into, where permissions can make one: a read-only folder on
    // Windows still takes new files, and permissions do not stop root.
    bool makeUnwritableFolder (const juce::File& folder)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (folder);
        return false;
#else
        return folder.createDirectory() && chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0 && geteuid() != 0;
#endif
    }

    juce::MidiFile readMidi (const juce::File& file)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        midi.readFrom (in);
        return midi;
    }

    juce::MemoryBlock bytesOf (const juce::MidiFile& midi)
    {
        juce::MemoryOutputStream out;
        midi.writeTo (out, 1);
        return out.getMemoryBlock();
    }

    // The wrapper a host stores, built by hand so that the text inside can be anything.
    juce::MemoryBlock wrapText (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size() + 1);
        return out.getMemoryBlock();
    }

    class RenderCli : public ::testing::Test
    {
    protected:
        juce::String path (const char* name) const { return (scratch / name).getFullPathName(); }

        // Options as they are; every other argument is a path inside the scratch folder, spelt as given.
        juce::StringArray inScratch (std::initializer_list<const char*> args) const
        {
            juce::StringArray result;
            for (const auto* text : args)
            {
                const auto arg = juce::String::fromUTF8 (text);
                result.add (arg.startsWith ("--") ? arg : scratch.folder.getFullPathName() + "/" + arg);
            }
            return result;
        }

        // Runs with arguments that must be refused: exit status 2, one line on stderr that contains
        // problem, and the scratch folder as it was.
        void expectRefused (const juce::StringArray& args, const char* problem)
        {
            const auto namesBefore = scratch.fileNames().joinIntoString (", ");
            const auto result = runRender (args, true);
            const auto what = args.joinIntoString (" ");

            EXPECT_EQ (result.status, 2) << what << ": " << result.output;
            EXPECT_TRUE (result.output.contains (problem)) << what << ": " << result.output;
            EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()).size(), 1)
                << what << ": " << result.output;
            EXPECT_EQ (scratch.fileNames().joinIntoString (", "), namesBefore) << what;
        }

        juce::ScopedJuceInitialiser_GUI juceRunning;
        test::ScratchFolder scratch;
    };
} // namespace

TEST_F (RenderCli, DefaultLoopGoesUnderTheExportNames)
{
    const auto result = runRender ({ "--out", path ("out") }, false);
    ASSERT_EQ (result.status, 0) << result.output;

    const auto folder = scratch / "out";
    const auto wav = readWav (folder.getChildFile ("QLM Velmora Loop Am 124 BPM.wav"));
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.sampleRate, 48000.0);
    EXPECT_EQ (wav.length, 371613);

    const auto midi = readMidi (folder.getChildFile ("QLM Velmora Loop Am 124 BPM.mid"));
    EXPECT_EQ (midi.getNumTracks(), 5);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (RenderCli, ParametersByIdIndexOrCaseInsensitiveName)
{
    const auto result = runRender ({ "--set", "vm_stab_sound=warm pad", "--set", "vm_key=c#", "--set", "vm_bars=1",
                                     "--set=vm_clap_on=0", "--part", "clap", "--bpm", "120", "--rate", "44100", "--out",
                                     path ("out"), "--midi", path ("clap.mid") },
                                   false);
    ASSERT_EQ (result.status, 0) << result.output;

    // A name wins over an index: "1" is the one-bar entry of vm_bars.
    EXPECT_EQ (readWav ((scratch / "out").getChildFile ("QLM Velmora Clap 120 BPM.wav")).length, 88200);

    const auto midi = readMidi (scratch / "clap.mid");
    ASSERT_EQ (midi.getNumTracks(), 2);
    EXPECT_EQ (midi.getTrack (1)->getEventPointer (0)->message.getTextFromTextMetaEvent(), "Clap");
    EXPECT_EQ (midi.getLastTimestamp(), 3840.0);

    const auto stabs = runRender (
        { "--set", "vm_key=1", "--set", "vm_stab_sound=6", "--part", "stabs", "--bpm", "124.5", "--out", path ("out") },
        false);
    ASSERT_EQ (stabs.status, 0) << stabs.output;
    EXPECT_TRUE ((scratch / "out").getChildFile ("QLM Velmora Stabs C#m 124 BPM.mid").existsAsFile());
}

// Hosts and samplers read the loop's tempo, length and key from the file itself.
TEST_F (RenderCli, TheWavTellsItsTempoBeatsAndKey)
{
    const auto result = runRender (
        { "--set", "vm_key=D", "--set", "vm_bars=2", "--bpm", "87.5", "--rate", "44100", "--wav", path ("loop.wav") },
        false);
    ASSERT_EQ (result.status, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor ((scratch / "loop.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    const auto& tags = reader->metadataValues;
    EXPECT_EQ (tags[juce::WavAudioFormat::acidOneShot], "0");
    EXPECT_EQ (tags[juce::WavAudioFormat::acidBeats], "8");
    EXPECT_EQ (tags[juce::WavAudioFormat::acidTempo].getDoubleValue(), 87.5);
    EXPECT_EQ (tags[juce::WavAudioFormat::acidRootNote], "62");
    EXPECT_EQ (tags["MidiUnityNote"], "62");
    EXPECT_EQ (tags["Loop0Start"], "0");
    EXPECT_EQ (tags["Loop0End"], juce::String (reader->lengthInSamples - 1));
}

// The state restores first, RANDOM draws next and --set applies last, like a user who opens a song,
// presses RANDOM and then turns a knob.
TEST_F (RenderCli, StateThenRandomThenSet)
{
    Processor saved;
    saved.parameters()
        .getParameter (param::key.id)
        ->setValueNotifyingHost (saved.parameters().getParameter (param::key.id)->convertTo0to1 (0));
    saved.parameters()
        .getParameter (param::bpm.id)
        ->setValueNotifyingHost (saved.parameters().getParameter (param::bpm.id)->convertTo0to1 (100));

    juce::MemoryBlock state;
    saved.getStateInformation (state);
    ASSERT_TRUE ((scratch / "song.state").replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE ((scratch / "song.xml").replaceWithText (saved.parameters().copyState().createXml()->toString()));

    for (const auto* stateFile : { "song.state", "song.xml" })
    {
        const auto folder = juce::String ("from-") + stateFile;
        const auto result = runRender ({ "--state", path (stateFile), "--random", "7", "--set", "vm_chords=Soulful",
                                         "--out", path (folder.toRawUTF8()) },
                                       false);
        ASSERT_EQ (result.status, 0) << result.output;

        juce::Random random (7);
        saved.randomize (random);
        saved.setChoice (param::chords.id, 3);
        const auto expected = bytesOf (buildMidi (saved.currentSettings(), 100.0));

        juce::MemoryBlock written;
        (scratch / folder.toRawUTF8()).getChildFile ("QLM Velmora Loop Cm 100 BPM.mid").loadFileAsData (written);
        EXPECT_EQ (written, expected) << stateFile;

        saved.setStateInformation (state.getData(), (int) state.getSize());
    }
}

// What a lock names keeps its values through --random, the rest is what the seed gives without
// locks, and a state's own locks count as well.
TEST_F (RenderCli, LocksKeepWhatTheyNameThroughRandom)
{
    Processor saved;
    saved.setLocked (Lockable::chords, true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    ASSERT_TRUE ((scratch / "locked.state").replaceWithData (state.getData(), state.getSize()));

    const struct
    {
        std::vector<const char*> args;
        std::vector<Lockable> kept;
    } cases[] = {
        { { "--lock", "kick" }, { Lockable::kick } },
        { { "--lock", "HATS", "--lock", "chords" }, { Lockable::hats, Lockable::chords } },
        { { "--lock", "stabs", "--lock", "key" }, { Lockable::stabs, Lockable::key } },
        { { "--state", "STATE" }, { Lockable::chords } },
        { { "--state", "STATE", "--lock", "clap" }, { Lockable::chords, Lockable::clap } },
    };

    for (const auto& c : cases)
    {
        // Seed 30 draws other rhythms and chords than the defaults for every item locked here but the key,
        // which RANDOM never draws.
        juce::StringArray args { "--random", "30", "--midi", path ("locked.mid") };
        for (const auto* a : c.args)
            args.add (juce::String (a) == "STATE" ? path ("locked.state") : juce::String (a));

        const auto result = runRender (args, false);
        ASSERT_EQ (result.status, 0) << result.output;

        Locks locks;
        for (const auto item : c.kept)
            locks.set (item, true);
        juce::Random random (30), unlocked (30);
        const auto expected = randomLoop (ParameterValues(), random, locks);
        ASSERT_NE (bytesOf (buildMidi (expected.settings(), 124.0)),
                   bytesOf (buildMidi (randomLoop (ParameterValues(), unlocked, {}).settings(), 124.0)))
            << "the locks must show in the notes: " << args.joinIntoString (" ");

        juce::MemoryBlock written;
        (scratch / "locked.mid").loadFileAsData (written);
        EXPECT_EQ (written, bytesOf (buildMidi (expected.settings(), 124.0))) << args.joinIntoString (" ");
    }
}

TEST_F (RenderCli, APresetStartsFromItsFactoryLoopAndTheListNamesThemAll)
{
    const auto result = runRender ({ "--preset", "gArAgE sHuFfLe", "--set", "vm_key=C", "--out", path ("out") }, false);
    ASSERT_EQ (result.status, 0) << result.output;

    auto values = factoryLoops()[(size_t) factoryLoopIndex ("Garage Shuffle")].applyTo (ParameterValues());
    values.set (param::key.slot, 0.0f);
    juce::MemoryBlock written;
    (scratch / "out").getChildFile ("QLM Velmora Loop Cm 130 BPM.mid").loadFileAsData (written);
    EXPECT_EQ (written, bytesOf (buildMidi (values.settings(), 130.0)));

    const auto list = runRender ({ "--list" }, false);
    ASSERT_EQ (list.status, 0);
    for (const auto& loop : factoryLoops())
        EXPECT_TRUE (list.output.contains (juce::String ("\n  ") + loop.name + "\n")) << loop.name;
}

TEST_F (RenderCli, BadInputExitsWithTwoAndWritesNothing)
{
    ASSERT_TRUE ((scratch / "keep.mid").replaceWithText ("an earlier export"));
    ASSERT_TRUE ((scratch / "folder").createDirectory());
    ASSERT_TRUE ((scratch / "junk.state").replaceWithText ("<SomethingElse/>"));

    struct Case
    {
        std::initializer_list<const char*> args;
        const char* problem; // a word the message must contain
    };

    const auto out = path ("out");
    const auto keep = path ("keep.mid");

    const Case cases[] = {
        { { "--bogus" }, "unknown option" },
        { { "--set", "vm_nope=1" }, "vm_nope" },
        { { "--set", "vm_key=H" }, "unknown choice" },
        { { "--set", "vm_chords=6" }, "out of range" },
        { { "--set", "vm_kick_level=6.5" }, "out of range" },
        { { "--set", "vm_bpm=79" }, "out of range" },
        { { "--set", "vm_swing=lots" }, "not a number" },
        { { "--set", "vm_kick_on=2" }, "vm_kick_on" },
        { { "--set", "vm_key" }, "ID=VALUE" },
        { { "--bpm", "20" }, "--bpm" },
        { { "--bpm", "400" }, "--bpm" },
        { { "--bpm", "fast" }, "--bpm" },
        { { "--rate", "7999" }, "--rate" },
        { { "--rate", "384001" }, "--rate" },
        { { "--part", "drums" }, "--part" },
        { { "--random", "x" }, "--random" },
        { { "--state", "/nonexistent/song.state" }, "cannot read" },
        { { "--state", "JUNK" }, "not a state" },
        { { "--bpm" }, "needs a value" },
        { { "--preset", "Nowhere Special" }, "unknown factory loop" },
        { { "--preset", "Deep Night", "--state", "JUNK" }, "--preset and --state" },
        { { "--random", "3", "--lock", "bass" }, "--lock must be" },
        { { "--lock", "kick" }, "give a seed too" },
    };

    auto check = [&] (juce::StringArray args, const char* problem, bool withOutputs)
    {
        if (withOutputs)
            args.addArray ({ "--out", out, "--midi", keep });

        const auto result = runRender (args, true);
        const auto what = args.joinIntoString (" ");

        EXPECT_EQ (result.status, 2) << what;
        EXPECT_TRUE (result.output.contains (problem)) << what << ": " << result.output;
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()).size(), 1) << what << ": " << result.output;
        EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "folder", "junk.state", "keep.mid" })) << what;
        EXPECT_EQ ((scratch / "keep.mid").loadFileAsString(), "an earlier export") << what;
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (juce::String (a) == "JUNK" ? path ("junk.state") : juce::String (a));
        check (args, c.problem, true);
    }

    check ({ "--part", "kick" }, "no output", false);
    check ({ "--wav", path ("keep.mid") + "/loop.wav" }, "cannot write", false);
    // The first output is fine, the second is not: neither is written.
    check ({ "--wav", path ("new.wav"), "--midi", path ("folder") }, "cannot write", false);
    check ({ "--out", out, "--wav", path ("folder") }, "cannot write", false);
}

// A state file is read exactly as the plug-in reads a host's state: texts on which JUCE's XML reader
// would hang or read past its buffer are refused before it sees them, bare or in the binary wrapper.
TEST_F (RenderCli, StateFilesAreCheckedBeforeTheyAreParsed)
{
    const std::string harmful[] = {
        R"(<QLMVelmora><PARAM id="vm_bpm" value="90"/><?x?>y</QLMVelmora>)", // an instruction, then text
        R"(<?xml version="1.0"?><QLMVelmora><PARAM id="vm_bpm" value="90"/><!-- x -->y</QLMVelmora>)",
        "<\xb4\xcb", // ends in a cut-off multi-byte character
        "<QLMVelmora><PARAM id=\"vm_bpm\" value=\"9\xc0\xb0\"/></QLMVelmora>", // an overlong form
    };

    for (const auto& text : harmful)
    {
        const auto wrapped = wrapText (text);
        ASSERT_TRUE ((scratch / "bare.xml").replaceWithData (text.data(), text.size()));
        ASSERT_TRUE ((scratch / "wrapped.state").replaceWithData (wrapped.getData(), wrapped.getSize()));

        for (const auto* file : { "bare.xml", "wrapped.state" })
            expectRefused ({ "--state", path (file), "--out", path ("out") }, "not a state saved by QLM Velmora");
    }

    // A state without the declaration, as a person might write it, is still one.
    const std::string plain =
        R"(<QLMVelmora><PARAM id="vm_key" value="0"/><PARAM id="vm_bpm" value="100"/></QLMVelmora>)";
    ASSERT_TRUE ((scratch / "plain.xml").replaceWithData (plain.data(), plain.size()));
    const auto result = runRender ({ "--state", path ("plain.xml"), "--out", path ("out") }, false);
    ASSERT_EQ (result.status, 0) << result.output;
    EXPECT_TRUE ((scratch / "out").getChildFile ("QLM Velmora Loop Cm 100 BPM.mid").existsAsFile());
}

// The outputs of one run are written all or nothing: when any of them cannot be written, every
// target keeps what it held, and no temporary file, backup or new folder is left behind.
TEST_F (RenderCli, OutputsAreWrittenAllOrNothing)
{
    const char* const earlier = "an earlier export";
    ASSERT_TRUE ((scratch / "keep.wav").replaceWithText (earlier));
    ASSERT_TRUE ((scratch / "plain-file").replaceWithText ("not a folder"));
    ASSERT_TRUE ((scratch / "full").createDirectory());
    ASSERT_TRUE ((scratch / "full").getChildFile ("song.mid").replaceWithText ("somebody's file"));
    const auto locked = makeUnwritableFolder (scratch / "locked");

    struct Case
    {
        std::initializer_list<const char*> args;
        const char* problem;
    };

    const Case cases[] = {
        { { "--wav", "keep.wav", "--midi", "plain-file/loop.mid" }, "is not a folder" },
        { { "--wav", "keep.wav", "--midi", "full" }, "it is a folder" },
        { { "--wav", "keep.wav", "--midi", "locked/loop.mid" }, "no permission" },
        // Only at the last step does "made" turn out to be in the way: the --out files created it.
        { { "--wav", "keep.wav", "--midi", "made", "--out", "made" }, "cannot move" },
    };

    for (const auto& c : cases)
    {
        const auto args = inScratch (c.args);
        if (! locked && args.joinIntoString (" ").contains ("locked"))
            continue;

        expectRefused (args, c.problem);
        EXPECT_EQ ((scratch / "keep.wav").loadFileAsString(), earlier);
        EXPECT_EQ ((scratch / "full").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// --stems makes one folder under the loop's export name, with the loop's two files and a stem of every
// part that is on and of the reverb's return; a part switched off, or no space, gives no stem.
TEST_F (RenderCli, StemsGoIntoOneFolderUnderTheLoopsName)
{
    const auto result = runRender ({ "--stems", path ("out"), "--wav", path ("loop.wav") }, false);
    ASSERT_EQ (result.status, 0) << result.output;

    EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "loop.wav", "out" }));
    const auto folder = (scratch / "out").getChildFile ("QLM Velmora Loop Am 124 BPM");
    juce::StringArray found;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        found.add (file.getFileName());
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "QLM Velmora Clap 124 BPM.wav", "QLM Velmora Hats 124 BPM.wav",
                                           "QLM Velmora Kick 124 BPM.wav", "QLM Velmora Loop Am 124 BPM.mid",
                                           "QLM Velmora Loop Am 124 BPM.wav", "QLM Velmora Space Am 124 BPM.wav",
                                           "QLM Velmora Stabs Am 124 BPM.wav" }));

    for (const auto& file : found)
    {
        if (! file.endsWith (".wav"))
            continue;
        const auto wav = readWav (folder.getChildFile (file));
        EXPECT_EQ (wav.channels, 2) << file;
        EXPECT_EQ (wav.bits, 24) << file;
        EXPECT_EQ (wav.length, 371613) << file;
    }
    EXPECT_EQ (test::contentsOf (folder.getChildFile ("QLM Velmora Loop Am 124 BPM.wav")),
               test::contentsOf (scratch / "loop.wav"));
    EXPECT_EQ (readMidi (folder.getChildFile ("QLM Velmora Loop Am 124 BPM.mid")).getNumTracks(), 5);
    EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()).size(), 8) << "one line for each file saved";

    const auto fewer =
        runRender ({ "--set", "vm_clap_on=0", "--set", "vm_space=0", "--bpm", "120", "--stems", path ("out") }, false);
    ASSERT_EQ (fewer.status, 0) << fewer.output;
    EXPECT_EQ (
        (scratch / "out").getChildFile ("QLM Velmora Loop Am 120 BPM").getNumberOfChildFiles (juce::File::findFiles),
        5);
    EXPECT_FALSE ((scratch / "out/QLM Velmora Loop Am 120 BPM/QLM Velmora Clap 120 BPM.wav").exists());
}

// A stem folder is made new or not at all: one already there is refused and kept as it is, as is every
// other output of the run, with the reason, exit status 2 and nothing written.
TEST_F (RenderCli, StemsThatCannotBeMadeAreRefused)
{
    const auto existing = (scratch / "out").getChildFile ("QLM Velmora Loop Am 124 BPM");
    ASSERT_TRUE (existing.createDirectory());
    ASSERT_TRUE (existing.getChildFile ("mine.wav").replaceWithText ("somebody's file"));
    ASSERT_TRUE ((scratch / "keep.wav").replaceWithText ("an earlier export"));
    ASSERT_TRUE ((scratch / "plain-file").replaceWithText ("not a folder"));
    const auto locked = makeUnwritableFolder (scratch / "locked");

    struct Case
    {
        std::initializer_list<const char*> args;
        const char* problem;
    };

    const Case cases[] = {
        { { "--wav", "keep.wav", "--stems", "out" }, "exists already" },
        { { "--wav", "keep.wav", "--stems", "elsewhere", "--part", "kick" }, "--part" },
        { { "--stems=" }, "needs a path" },
        { { "--wav", "keep.wav", "--stems", "plain-file" }, "is not a folder" },
        { { "--stems", "new", "--wav", "new/QLM Velmora Loop Am 124 BPM/loop.wav" }, "same place" },
        { { "--stems", "new", "--out", "new/QLM Velmora Loop Am 124 BPM" }, "same place" },
        { { "--stems", "new", "--midi", "new/QLM Velmora Loop Am 124 BPM" }, "same place" },
        { { "--wav", "keep.wav", "--stems", "locked" }, "no permission" },
    };

    for (const auto& c : cases)
    {
        const auto args = inScratch (c.args);
        if (! locked && args.joinIntoString (" ").contains ("locked"))
            continue;

        expectRefused (args, c.problem);
        EXPECT_EQ ((scratch / "keep.wav").loadFileAsString(), "an earlier export");
        EXPECT_EQ (existing.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (existing.getChildFile ("mine.wav").loadFileAsString(), "somebody's file");
    }
}

TEST_F (RenderCli, TwoOutputsInOneFileAreBadInput)
{
    ASSERT_TRUE ((scratch / "real").createDirectory());
#if ! JUCE_WINDOWS // where making a symbolic link takes an administrator
    ASSERT_TRUE ((scratch / "real").createSymbolicLink (scratch / "link", true));
#endif

    const char* const outMidi = "out/QLM Velmora Loop Am 124 BPM.mid";
    const std::initializer_list<const char*> cases[] = {
        { "--wav", "loop", "--midi", "loop" },
        { "--wav", "loop.wav", "--midi", "real/../loop.wav" },
#if ! JUCE_WINDOWS
        { "--wav", "link/loop", "--midi", "real/loop" },
#endif
        { "--out", "out", "--midi", "out/QLM Velmora Loop Am 124 BPM.wav" },
        { "--out", "out", "--wav", outMidi },
        { "--out", "out", "--midi", outMidi },
    };

    for (const auto& args : cases)
        expectRefused (inScratch (args), "same file");
}

TEST_F (RenderCli, NamesOutsideAsciiAreWrittenAsGiven)
{
    const auto result = runRender (inScratch ({ "--wav", "Müsik Ω/夜 loop.wav", "--midi", "Café.mid" }), false);

    ASSERT_EQ (result.status, 0) << result.output;
    EXPECT_EQ (readWav (scratch.folder.getChildFile (juce::String::fromUTF8 ("Müsik Ω/夜 loop.wav"))).bits, 24);
    EXPECT_TRUE (scratch.folder.getChildFile (juce::String::fromUTF8 ("Café.mid")).existsAsFile());
}

#if JUCE_WINDOWS
// Names with characters Windows keeps for itself, or a device's name, cannot be files: such an
// output is refused before anything is rendered, with the reason, and nothing is written anywhere.
TEST_F (RenderCli, NamesWindowsRefusesAreNotWritten)
{
    const struct
    {
        const char* name;
        const char* problem;
    } cases[] = {
        { "a:b.wav", "no :" },
        { "what?.wav", "no ?" },
        { "star*.wav", "no *" },
        { "less<more.wav", "no <" },
        { "pipe|.wav", "no |" },
        { "quote\".wav", "no \"" },
        { "CON.wav", "CON for a device" },
        { "nul.mid", "NUL for a device" },
        { "COM1.wav", "COM1 for a device" },
        { "lpt9 .wav", "LPT9 for a device" },
    };

    for (const auto& c : cases)
        expectRefused (inScratch ({ "--wav", c.name }), c.problem);

    // Names that only look like those are fine.
    for (const auto* name : { "CONSOLE.wav", "COM10.wav", "null.mid" })
        EXPECT_EQ (runRender (inScratch ({ "--wav", name }), true).status, 0) << name;
}
#endif

#if ! JUCE_WINDOWS // where arguments arrive as UTF-16 and so are never malformed UTF-8
TEST_F (RenderCli, ArgumentsThatAreNotWellFormedUtf8AreRefused)
{
    const auto out = path ("out");
    const char* const arguments[] = {
        "\xff", // never part of UTF-8
        "--bpm=12\xe2\x82", // cut off
        "--set=vm_stab_sound=w\xc1\xa1rm pad", // JUCE would read the overlong form as an 'a'
        "--~s-s=e\xf0\x89\x92\xa0swinc=out", // an overlong form inside an option's value
        "\xed\xa0\x80", // a surrogate
    };

    for (const auto* argument : arguments)
    {
        EXPECT_EQ (runRenderWithRawArguments ({ argument, "--out", out.toRawUTF8() }), 2)
            << testing::PrintToString (std::string (argument));
        EXPECT_TRUE (scratch.fileNames().isEmpty());
    }
}
#endif

} // namespace velmora
