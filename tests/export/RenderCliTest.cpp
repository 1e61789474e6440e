#include "Names.h"
#include "ScratchFolder.h"
#include "export/MidiExport.h"
#include "params/FactoryLoops.h"
#include "params/ParameterTable.h"
#include "params/SeededRandom.h"
#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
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
#include <cstdlib>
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

    // Runs with stderr on a terminal of its own, a pseudo-terminal, and gives what it showed there; none
    // when no terminal could be had. Its stdout is dropped.
    std::optional<Result> runRenderOnTerminal (std::vector<const char*> args)
    {
        args.insert (args.begin(), renderPath.toRawUTF8());
        args.push_back (nullptr);

        const auto terminal = posix_openpt (O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt (terminal) != 0 || unlockpt (terminal) != 0)
            return std::nullopt;

        const auto screen = open (ptsname (terminal), O_RDWR | O_NOCTTY);
        if (screen < 0)
        {
            close (terminal);
            return std::nullopt;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, screen, 2);

        pid_t child = 0;
        const auto spawned = posix_spawn (&child, renderPath.toRawUTF8(), &actions, nullptr,
                                          const_cast<char* const*> (args.data()), environ);
        posix_spawn_file_actions_destroy (&actions);

        // Now the child holds the terminal's only other end: reading ends when it is gone.
        close (screen);

        std::string shown;
        for (char buffer[256]; spawned == 0;)
        {
            const auto got = read (terminal, buffer, sizeof buffer);
            if (got > 0)
                shown.append (buffer, (size_t) got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        close (terminal);

        int status = 0;
        if (spawned != 0 || waitpid (child, &status, 0) != child || ! WIFEXITED (status))
            return Result {};
        return Result { WEXITSTATUS (status), juce::String::fromUTF8 (shown.data(), (int) shown.size()) };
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

    // Every file under a folder, by its path there, with its bytes.
    std::map<juce::String, juce::MemoryBlock> filesUnder (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            files[file.getRelativePathFrom (folder)] = test::contentsOf (file);
        return files;
    }

    void expectSameFiles (const juce::File& folder, const juce::File& other, const juce::String& what)
    {
        const auto files = filesUnder (folder), otherFiles = filesUnder (other);
        ASSERT_FALSE (files.empty()) << what;

        juce::StringArray names, otherNames;
        for (const auto& [name, bytes] : files)
            names.add (name);
        for (const auto& [name, bytes] : otherFiles)
            otherNames.add (name);
        ASSERT_EQ (names, otherNames) << what;

        for (const auto& [name, bytes] : files)
            EXPECT_TRUE (bytes == otherFiles.at (name)) << what << ": " << name;
    }

    // The rows of a CSV file whose fields hold no commas nor quotes, split into fields; none when a line
    // does not end in CR LF.
    std::vector<juce::StringArray> csvRows (const juce::File& file)
    {
        const auto text = file.loadFileAsString();
        if (! text.endsWith ("\r\n") || text.replace ("\r\n", "").containsAnyOf ("\r\n"))
            return {};

        std::vector<juce::StringArray> rows;
        for (const auto& line : juce::StringArray::fromLines (text.dropLastCharacters (2)))
            rows.push_back (juce::StringArray::fromTokens (line, ",", ""));
        return rows;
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

// The pump is part of the render: the loop ducks under its kick, and the kick switched off leaves
// nothing to pump to.
TEST_F (RenderCli, ThePumpIsSetLikeAnyParameter)
{
    auto render = [&] (const juce::StringArray& args, const char* name)
    {
        auto all = args;
        all.addArray ({ "--set", "vm_bars=1", "--wav", path (name) });
        const auto result = runRender (all, false);
        EXPECT_EQ (result.status, 0) << result.output;
        juce::MemoryBlock bytes;
        EXPECT_TRUE ((scratch / name).loadFileAsData (bytes)) << name;
        return bytes;
    };

    const auto plain = render ({}, "plain.wav");
    EXPECT_NE (render ({ "--set", "vm_pump=60" }, "pumped.wav"), plain);
    EXPECT_EQ (render ({ "--set", "vm_pump=0" }, "zero.wav"), plain);
    EXPECT_EQ (render ({ "--set", "vm_kick_on=0", "--set", "vm_pump=100" }, "nokick-pumped.wav"),
               render ({ "--set", "vm_kick_on=0" }, "nokick.wav"));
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

// With a fill the file is the whole phrase, and says so: a 2-bar loop grown into 8 bars is 32 beats.
TEST_F (RenderCli, AFillRendersTheWholePhrase)
{
    const auto result = runRender ({ "--set", "vm_bars=2", "--set", "vm_fill=Every 8 bars", "--bpm", "120", "--rate",
                                     "48000", "--wav", path ("phrase.wav") },
                                   false);
    ASSERT_EQ (result.status, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor ((scratch / "phrase.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 32 * 24000);
    EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::acidBeats], "32");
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

        auto random = randomForSeed (7);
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
        // Seed 4 draws other rhythms and chords than the defaults for every item locked here but the key,
        // which RANDOM never draws.
        juce::StringArray args { "--random", "4", "--midi", path ("locked.mid") };
        for (const auto* a : c.args)
            args.add (juce::String (a) == "STATE" ? path ("locked.state") : juce::String (a));

        const auto result = runRender (args, false);
        ASSERT_EQ (result.status, 0) << result.output;

        Locks locks;
        for (const auto item : c.kept)
            locks.set (item, true);
        auto random = randomForSeed (4), unlocked = randomForSeed (4);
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

// A pack's index has a row per folder, in order, with the seed that loop was drawn from and what it was
// drawn into: the factory loop it started from, the chords its lock kept and the bars and fill set
// after the draw. Each loop's files are, byte for byte, those of its seed rendered alone with the same options.
TEST_F (RenderCli, APacksIndexNamesItsFoldersAndEachSeedRendersAloneTheSame)
{
    const auto& preset = factoryLoops()[(size_t) factoryLoopIndex ("Deep Night")];
    Locks chordsLocked;
    chordsLocked.set (Lockable::chords, true);

    const juce::StringArray alike { "--preset", "deep night", "--lock", "chords", "--set",
                                    "vm_bars=1",  "--set",      "vm_fill=every 4 bars" };

    for (const auto* output : { "--out", "--stems" })
    {
        const auto pack = scratch / (juce::String ("pack") + output).toRawUTF8();
        juce::StringArray args { "--pack", "3", "--random", "41", "--jobs", "2", output, pack.getFullPathName() };
        args.addArray (alike);

        const auto result = runRender (args, false);
        ASSERT_EQ (result.status, 0) << result.output;
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()).size(), 4)
            << "a line for each folder and the index";

        const auto rows = csvRows (pack.getChildFile ("index.csv"));
        ASSERT_EQ (rows.size(), 4u) << output;
        EXPECT_EQ (rows[0].joinIntoString (","),
                   "folder,seed,bpm,key,bars,fill,kick_on,kick_sound,kick_rhythm,kick_level,clap_on,clap_sound,clap_rhythm,"
                   "clap_level,hats_on,hats_sound,hats_rhythm,hats_level,stabs_on,stabs_sound,stabs_rhythm,stabs_level,"
                   "chords");

        juce::StringArray folders { "index.csv" };
        for (int i = 0; i < 3; ++i)
        {
            const auto seed = 41 + i;
            auto random = randomForSeed (seed);
            auto values = randomLoop (preset.applyTo (ParameterValues()), random, chordsLocked);
            values.set (param::bars.slot, 0.0f);
            values.set (param::fill.slot, 1.0f);
            const auto settings = values.settings();
            const auto mix = values.mix();

            const auto name = juce::String ("QLM Velmora Loop ") + names::key[(size_t) settings.key] + "m 121 BPM";
            juce::StringArray expected { juce::String (i + 1) + " " + name, juce::String (seed), "121",
                                         juce::String (names::key[(size_t) settings.key]) + "m", "1", "Every 4 bars" };
            for (int part = 0; part < numParts; ++part)
                expected.addArray ({ "On", names::sounds (part)[mix.sound[part]],
                                     names::patterns (part)[settings.pattern[part]],
                                     juce::String (mix.levelDb[part], 1) + " dB" });
            expected.add (names::chords[(size_t) preset.chords]);
            EXPECT_EQ (rows[(size_t) i + 1], expected) << output;
            folders.add (expected[0]);

            // The same seed alone, into a folder of its own.
            const auto alone = scratch / ("alone-" + juce::String (seed)).toRawUTF8();
            juce::StringArray aloneArgs { "--random", juce::String (seed), output, alone.getFullPathName() };
            aloneArgs.addArray (alike);
            ASSERT_EQ (runRender (aloneArgs, true).status, 0);

            expectSameFiles (pack.getChildFile (expected[0]),
                             juce::String (output) == "--out" ? alone : alone.getChildFile (name),
                             juce::String (output) + " seed " + juce::String (seed));
            alone.deleteRecursively();
        }

        juce::StringArray found;
        for (const auto& file : pack.findChildFiles (juce::File::findFilesAndDirectories, false))
            found.add (file.getFileName());
        found.sort (false);
        folders.sort (false);
        EXPECT_EQ (found, folders) << output;
    }
}

// The loops are rendered side by side, but each on its own: the pack is the same, byte for byte, on one
// thread or on several, and run after run. Its folders sort in its order, their numbers padded to one
// width.
TEST_F (RenderCli, APackIsTheSameWhateverTheThreadsAndRunAfterRun)
{
    const juce::StringArray runs[] = { { "--jobs", "1" }, { "--jobs", "4" }, { "--jobs", "4" }, {} };

    for (int i = 0; i < (int) std::size (runs); ++i)
    {
        juce::StringArray args { "--pack", "10",        "--random", "3",
                                 "--set",  "vm_bars=1", "--out",    path (("pack" + juce::String (i)).toRawUTF8()) };
        args.addArray (runs[i]);
        const auto result = runRender (args, true);
        ASSERT_EQ (result.status, 0) << result.output;

        if (i > 0)
            expectSameFiles (scratch / "pack0", scratch / ("pack" + juce::String (i)).toRawUTF8(),
                             runs[i].joinIntoString (" "));
    }

    const auto rows = csvRows (scratch / "pack0/index.csv");
    ASSERT_EQ (rows.size(), 11u);
    juce::StringArray inOrder, sorted;
    for (size_t i = 1; i < rows.size(); ++i)
        inOrder.add (rows[i][0]);
    for (const auto& folder : (scratch / "pack0").findChildFiles (juce::File::findDirectories, false))
        sorted.add (folder.getFileName());
    sorted.sort (false);
    EXPECT_EQ (sorted, inOrder);
    EXPECT_TRUE (inOrder[0].startsWith ("01 QLM Velmora Loop ")) << inOrder[0];
    EXPECT_TRUE (inOrder[9].startsWith ("10 QLM Velmora Loop ")) << inOrder[9];
}

#if ! JUCE_WINDOWS
// A disk that fills up once the index and the first small files are in: the run fails with the reason,
// and no trace of the pack is left, neither its hidden folder nor the folders made for it.
TEST_F (RenderCli, APackOnAFullDiskLeavesNothingBehind)
{
    for (const auto* output : { "--out", "--stems" })
    {
        Result result;
        {
            const test::FileSizeLimit full (1 << 20); // a loop's WAV file is twice as long
            result = runRender ({ "--pack", "4", "--jobs", "2", output, path ("new/pack") }, true);
        }

        EXPECT_EQ (result.status, 2) << output;
        EXPECT_TRUE (result.output.contains ("cannot write")) << result.output;
        EXPECT_EQ (scratch.fileNames(), juce::StringArray()) << output;
    }
}
#endif

TEST_F (RenderCli, BadPacksAreRefusedBeforeAnythingIsRendered)
{
    const auto taken = scratch / "taken";
    ASSERT_TRUE (taken.createDirectory());
    ASSERT_TRUE (taken.getChildFile ("mine.wav").replaceWithText ("somebody's file"));
    ASSERT_TRUE ((scratch / "plain-file").replaceWithText ("not a folder"));

    struct Case
    {
        std::initializer_list<const char*> args; // "@name" stands for the path of name in the scratch folder
        const char* problem;
    };

    const Case cases[] = {
        { { "--pack", "0", "--out", "@pack" }, "from 1 to 10000, got '0'" },
        { { "--pack", "-2", "--out", "@pack" }, "from 1 to 10000" },
        { { "--pack", "2.5", "--out", "@pack" }, "whole number of loops" },
        { { "--pack", "many", "--out", "@pack" }, "whole number of loops" },
        { { "--pack", "10001", "--out", "@pack" }, "from 1 to 10000" },
        { { "--pack", "2", "--jobs", "0", "--out", "@pack" }, "--jobs needs" },
        { { "--pack", "2", "--jobs", "1.5", "--out", "@pack" }, "--jobs needs" },
        { { "--pack", "2", "--jobs", "1025", "--out", "@pack" }, "from 1 to 1024" },
        { { "--jobs", "2", "--out", "@pack" }, "goes with --pack" },
        { { "--pack", "2", "--out", "@pack", "--wav", "@loop.wav" }, "not --wav or --midi" },
        { { "--pack", "2", "--out", "@pack", "--midi", "@loop.mid" }, "not --wav or --midi" },
        { { "--pack", "2" }, "--pack needs the folder" },
        { { "--pack", "2", "--random", "7" }, "--pack needs the folder" },
        { { "--pack", "2", "--out", "@pack", "--stems", "@stems" }, "not both" },
        { { "--pack", "2", "--part", "kick", "--out", "@pack" }, "no --part" },
        { { "--pack", "2", "--random", "1", "--random", "2", "--out", "@pack" }, "--random is given twice" },
        { { "--pack", "2", "--pack", "3", "--out", "@pack" }, "--pack is given twice" },
        { { "--pack", "2", "--out", "@pack", "--out", "@other" }, "--out is given twice" },
        { { "--pack", "2", "--set", "vm_nope=1", "--out", "@pack" }, "vm_nope" },
        { { "--pack", "2", "--preset", "Nowhere Special", "--out", "@pack" }, "unknown factory loop" },
        { { "--pack", "2", "--out", "@taken" }, "exists already" },
        { { "--pack", "2", "--stems", "@taken" }, "exists already" },
        { { "--pack", "2", "--out", "@plain-file/pack" }, "is not a folder" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (a[0] == '@' ? path (a + 1) : juce::String (a));

        expectRefused (args, c.problem);
        EXPECT_EQ (taken.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (taken.getChildFile ("mine.wav").loadFileAsString(), "somebody's file");
    }
}

// The progress line is for a person watching a terminal; a script reading stderr gets only problems.
TEST_F (RenderCli, APackShowsItsProgressOnlyOnATerminal)
{
    const auto piped = runRender ({ "--pack", "3", "--set", "vm_bars=1", "--out", path ("piped") }, true);
    ASSERT_EQ (piped.status, 0);
    EXPECT_EQ (piped.output, "");

#if ! JUCE_WINDOWS
    const auto pack = path ("shown");
    const auto shown = runRenderOnTerminal ({ "--pack", "3", "--set", "vm_bars=1", "--out", pack.toRawUTF8() });
    if (! shown)
        GTEST_SKIP() << "no pseudo-terminal to be had";

    ASSERT_EQ (shown->status, 0) << shown->output;
    // Each count overwrites the last in place; the last line stays, ended as the terminal ends lines.
    EXPECT_TRUE (shown->output.startsWith ("\rRendering the pack: 0 of 3 loops, 1 files")) << shown->output;
    EXPECT_TRUE (shown->output.contains ("\rRendering the pack: 3 of 3 loops, 7 files")) << shown->output;
    const auto last = shown->output.fromLastOccurrenceOf ("\r", false, false);
    EXPECT_EQ (last, "\n");
    EXPECT_TRUE (shown->output.trimEnd()
                     .fromLastOccurrenceOf ("\r", false, false)
                     .matchesWildcard ("Rendered the pack: 3 loops, 7 files in *.* s", false))
        << shown->output;
#endif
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
