/*
 * Checks the way from loop settings to an exported file. takeSnapshot gathers settings, mix,
 * target, tempo and sample rate into one value, and renderExport turns that value into WAV or MIDI
 * bytes. An ExportJob takes a snapshot to a file and ends as saved, failed or cancelled, while an
 * ExportWorker runs such jobs one after another on a thread of its own. Rendered files are
 * compared byte for byte, and the tests that stop work put an older file at the target first to
 * show that it survives.
 */
#include "export/ExportPipeline.h"
#include "HeldRenders.h"
#include "ScratchFolder.h"
#include "export/ExportJob.h"
#include "export/WavExport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace velmora
{
namespace
{
    using test::contentsOf;
    using test::ScratchFolder;

    // The longest loop there is, at a high rate: its render takes long enough to be caught running.
    ExportSnapshot slowWav()
    {
        // The number of bars stays at its default, a loop of 16 beats: at 40 BPM that lasts 24
        // seconds, or 4,608,000 sample frames at 192 kHz.
        ExportSnapshot snapshot;
        snapshot.bpm = 40.0;
        snapshot.sampleRate = 192000.0;
        return snapshot;
    }

    void waitUntil (const std::function<bool()>& condition)
    {
        while (! condition())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
} // namespace

TEST (ExportPipeline, TheHostTempoWinsOverTheParameterAndTheHostRateOverTheDefault)
{
    // A reported tempo of zero or less counts as none, so the parameter stands in. A real one is
    // passed on unrounded, as 128.5 shows.
    const struct
    {
        double reported, parameter, expected;
    } tempos[] = { { 0.0, 124.0, 124.0 }, { -1.0, 90.0, 90.0 }, { 128.5, 90.0, 128.5 } };

    for (const auto& t : tempos)
        EXPECT_EQ (exportTempo (t.reported, t.parameter), t.expected) << t.reported << " / " << t.parameter;

    EXPECT_EQ (exportSampleRate (0.0), 48000.0);
    EXPECT_EQ (exportSampleRate (44100.0), 44100.0);
}

TEST (ExportPipeline, ASnapshotHoldsThePartAloneAndNamesTheFile)
{
    // The kick is off in the loop, so the checks can tell an export of the kick alone, which turns
    // it on, from the whole loop, which leaves it off.
    Settings settings;
    settings.on[kick] = false;
    settings.key = 1;

    const auto kickAlone = takeSnapshot (settings, {}, ExportTarget::only (kick), 124.4, 44100.0);
    EXPECT_TRUE (kickAlone.settings.on[kick]);
    EXPECT_FALSE (kickAlone.settings.on[clap] || kickAlone.settings.on[hats] || kickAlone.settings.on[stabs]);
    // The name takes the tempo as a whole number, 124.4 giving 124. The kick's name carries no
    // key, while the loop's below has C#m for key 1.
    EXPECT_EQ (exportFileName (kickAlone, ExportFormat::wav), "QLM Velmora Kick 124 BPM.wav");

    const auto loop = takeSnapshot (settings, {}, ExportTarget::wholeLoop(), 124.0, 44100.0);
    EXPECT_FALSE (loop.settings.on[kick]) << "the whole loop keeps the switches";
    EXPECT_EQ (exportFileName (loop, ExportFormat::midi), "QLM Velmora Loop C#m 124 BPM.mid");
}

// A part exported alone from a loop that pumps ducks under the loop's kick, which is heard neither in its
// WAV nor in its MIDI file nor in its name. Without the kick in the loop, or without the pump, it is the
// part alone as ever.
TEST (ExportPipeline, APartAloneStillPumpsUnderTheLoopsKick)
{
    Settings loop;
    loop.bars = 1;
    MixSettings pumping;
    pumping.pump = 0.8f;
    auto noKick = loop;
    noKick.on[kick] = false;

    // pumpedByKick needs three things: the loop's kick is on, the pump is up and the part is not
    // the kick itself. The checks take them away one by one.
    for (const auto part : { hats, stabs })
    {
        SCOPED_TRACE (part);
        const auto pumped = takeSnapshot (loop, pumping, ExportTarget::only (part), 124.0, 48000.0);
        const auto plain = takeSnapshot (loop, {}, ExportTarget::only (part), 124.0, 48000.0);
        EXPECT_TRUE (pumped.pumpedByKick);
        EXPECT_FALSE (plain.pumpedByKick);
        // Only the audio may differ: ducking changes levels, which have no place in the notes of
        // the MIDI file or in the file name.
        EXPECT_NE (renderExport (pumped, ExportFormat::wav), renderExport (plain, ExportFormat::wav));
        EXPECT_EQ (renderExport (pumped, ExportFormat::midi), renderExport (plain, ExportFormat::midi));
        EXPECT_EQ (exportFileName (pumped, ExportFormat::wav), exportFileName (plain, ExportFormat::wav));

        const auto withoutKick = takeSnapshot (noKick, pumping, ExportTarget::only (part), 124.0, 48000.0);
        EXPECT_FALSE (withoutKick.pumpedByKick);
        EXPECT_EQ (
            renderExport (withoutKick, ExportFormat::wav),
            renderExport (takeSnapshot (noKick, {}, ExportTarget::only (part), 124.0, 48000.0), ExportFormat::wav));
    }

    EXPECT_FALSE (takeSnapshot (loop, pumping, ExportTarget::only (kick), 124.0, 48000.0).pumpedByKick);
    EXPECT_FALSE (takeSnapshot (loop, pumping, ExportTarget::wholeLoop(), 124.0, 48000.0).pumpedByKick);
}

TEST (ExportPipeline, SnapshotsDifferInEveryFieldThatChangesTheFile)
{
    // Each change moves one field away from its default; a value equal to the default would fail
    // the check below. A new snapshot field that shapes the file belongs in this list, because
    // nothing else here would notice its absence from the comparison.
    const std::function<void (ExportSnapshot&)> changes[] = {
        [] (ExportSnapshot& s) { s.settings.on[hats] = false; },
        [] (ExportSnapshot& s) { s.settings.pattern[clap] = 2; },
        [] (ExportSnapshot& s) { s.settings.chords = 3; },
        [] (ExportSnapshot& s) { s.settings.key = 2; },
        [] (ExportSnapshot& s) { s.settings.bars = 2; },
        [] (ExportSnapshot& s) { s.settings.swing = 0.3f; },
        [] (ExportSnapshot& s) { s.mix.sound[stabs] = 5; },
        [] (ExportSnapshot& s) { s.mix.levelDb[kick] = -1.0f; },
        [] (ExportSnapshot& s) { s.mix.levelDb[stabs] = -9.0f; },
        [] (ExportSnapshot& s) { s.mix.space = 0.5f; },
        [] (ExportSnapshot& s) { s.mix.volumeDb = 0.0f; },
        [] (ExportSnapshot& s) { s.mix.pump = 0.5f; },
        [] (ExportSnapshot& s) { s.pumpedByKick = true; },
        [] (ExportSnapshot& s) { s.target = ExportTarget::only (hats); },
        [] (ExportSnapshot& s) { s.bpm = 125.0; },
        [] (ExportSnapshot& s) { s.sampleRate = 44100.0; },
    };

    // Two default snapshots have to be equal first, or the inequalities in the loop would prove
    // nothing.
    const ExportSnapshot original;
    EXPECT_EQ (original, ExportSnapshot {});

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        auto changed = original;
        changes[i](changed);
        EXPECT_NE (changed, original) << "change " << i;
    }
}

TEST (ExportPipeline, TheRenderedWavIsTheFileTheWavWriterWrites)
{
    ScratchFolder scratch;
    ExportSnapshot snapshot;
    snapshot.settings.bars = 1;
    snapshot.sampleRate = 44100.0;

    const auto file = scratch / "loop.wav";
    // Rendering and writing step by step with the snapshot's own values gives the reference, so
    // the in-memory export has to agree with the writer down to the loop information passed along
    // with the samples.
    ASSERT_TRUE (writeWav (file, renderLoop (snapshot.settings, snapshot.mix, snapshot.bpm, snapshot.sampleRate),
                           snapshot.sampleRate, loopInfo (snapshot.settings, snapshot.bpm)));
    EXPECT_EQ (renderExport (snapshot, ExportFormat::wav), contentsOf (file));
}

TEST (ExportPipeline, AStoppedExportWritesNothing)
{
    ScratchFolder scratch;
    const auto target = scratch / "loop.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier take"));

    ExportProgress stopped;
    stopped.cancel();

    EXPECT_TRUE (renderExport (slowWav(), ExportFormat::wav, &stopped).isEmpty());
    // The bytes handed over here are a complete MIDI file, rendered without the stopped progress,
    // so the refusal comes from the stop and not from empty data.
    EXPECT_FALSE (writeExportFile (target, renderExport (ExportSnapshot {}, ExportFormat::midi), &stopped));
    EXPECT_EQ (target.loadFileAsString(), "an earlier take");
    EXPECT_EQ (scratch.fileNames(), juce::StringArray { "loop.wav" });
}

TEST (ExportJob, RunsToASavedFileAndReportsItsProgress)
{
    ScratchFolder scratch;
    ExportSnapshot snapshot;
    snapshot.settings.bars = 1;

    ExportJob job (snapshot, ExportFormat::wav, (scratch / "sub").getChildFile ("loop.wav"));
    EXPECT_EQ (job.getState(), ExportJob::State::queued);
    EXPECT_EQ (job.getProgress(), 0.0f);

    job.run();
    EXPECT_TRUE (job.isSaved());
    EXPECT_EQ (job.getProgress(), 1.0f);
    EXPECT_EQ (contentsOf (job.getFile()), renderExport (snapshot, ExportFormat::wav));

    job.cancel();
    EXPECT_TRUE (job.isSaved()) << "a finished job stays finished";
}

TEST (ExportJob, AJobThatCannotWriteFailsAndOneCancelledFirstNeverRuns)
{
    ScratchFolder scratch;
    const auto notAFolder = scratch / "plain file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    ExportJob failing ({}, ExportFormat::midi, notAFolder.getChildFile ("loop.mid"));
    failing.run();
    EXPECT_EQ (failing.getState(), ExportJob::State::failed);

    ExportJob cancelled ({}, ExportFormat::midi, scratch / "loop.mid");
    cancelled.cancel();
    // A job cancelled while queued can still reach run, which has to leave both its state and the
    // disk alone.
    cancelled.run();
    EXPECT_EQ (cancelled.getState(), ExportJob::State::cancelled);
    EXPECT_FALSE ((scratch / "loop.mid").exists());
}

TEST (ExportWorker, RunsJobsInTheBackgroundInTheirOrder)
{
    ScratchFolder scratch;
    ExportWorker worker ("test exports", juce::Thread::Priority::normal);

    auto wav = worker.submit ({}, ExportFormat::wav, scratch / "loop.wav");
    auto midi = worker.submit ({}, ExportFormat::midi, scratch / "loop.mid");
    EXPECT_FALSE ((scratch / "loop.wav").exists()) << "submitting renders nothing on the caller's thread";

    // Waiting for the second job is enough, because the worker takes them in order: once the MIDI
    // file is finished, the WAV must be too.
    waitUntil ([&] { return midi->isFinished(); });
    EXPECT_TRUE (wav->isSaved()) << "the WAV came first";
    EXPECT_TRUE (midi->isSaved());
}

// Cancelling a running job, or destroying its worker, stops the render: the target keeps what it
// had and no temporary file is left beside it.
TEST (ExportWorker, ARunningJobStopsWithoutLeavingAnything)
{
    for (const auto destroyWorker : { false, true })
    {
        SCOPED_TRACE (destroyWorker ? "worker destroyed" : "job cancelled");
        ScratchFolder scratch;
        const auto target = scratch / "loop.wav";
        ASSERT_TRUE (target.replaceWithText ("an earlier take"));

        auto worker = std::make_unique<ExportWorker> ("test exports", juce::Thread::Priority::normal);
        // The hold has to be in place before the first job is submitted. It keeps the WAV render
        // waiting partway until a cancel is requested, so the job cannot finish before the test
        // acts.
        const auto held = test::holdRendersMidway (*worker);
        auto job = worker->submit (slowWav(), ExportFormat::wav, target);
        auto queued = worker->submit ({}, ExportFormat::midi, scratch / "next.mid");
        waitUntil ([&] { return held->load(); });

        if (destroyWorker)
        {
            // Nothing waits after this: the destructor has to return with both jobs settled, since
            // their states are read straight away.
            worker.reset();
        }
        else
        {
            job->cancel();
            waitUntil ([&] { return queued->isFinished(); });
        }

        EXPECT_EQ (job->getState(), ExportJob::State::cancelled);
        EXPECT_LT (job->getProgress(), 1.0f);
        EXPECT_EQ (target.loadFileAsString(), "an earlier take");
        EXPECT_EQ (queued->isSaved(), ! destroyWorker) << "a worker that goes cancels what waits too";
        // With the worker destroyed only the old loop.wav remains; after a cancelled job next.mid
        // has joined it. A leftover temporary file would raise either count.
        EXPECT_EQ (scratch.fileNames().size(), destroyWorker ? 1 : 2);
    }
}

} // namespace velmora
