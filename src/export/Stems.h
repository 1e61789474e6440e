#pragma once

#include "export/ExportJob.h"
#include "export/ExportPipeline.h"
#include "export/RenderJob.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora
{

// Stems: the loop taken apart, each part a loop-ready WAV file of its own that plays in step with the
// loop, for a producer to remix. One render gives them all, together with the loop's WAV and MIDI
// files, into one folder.

// A file of the stem folder: its name there, and its bytes.
struct StemFile
{
    juce::String name;
    juce::MemoryBlock bytes;
};

// The folder's name: the loop's export base name, e.g. "QLM Velmora Loop Am 124 BPM".
juce::String stemFolderName (const ExportSnapshot& snapshot);

// The stem folder's files for a snapshot of the whole loop, from one render of it (renderLoopParts), in
// this order:
//  - the loop's WAV file, byte for byte as renderExport makes it, under exportFileName;
//  - for each part that is switched on, its stem under the part's own export name ("QLM Velmora Kick
//    124 BPM.wav"): the part dry, after its level, the pump and the volume. A part switched off has no stem,
//    rather than a silent one. A part that only plays MIDI in the host still has its stem, as it still
//    sounds in the loop's WAV: no export knows of MIDI only;
//  - the reverb's return after the space amount, the pump and the volume, "QLM Velmora Space Am 124 BPM.wav",
//    when there is one: with space above 0 (strictly, above Engine::leastSpace, where the reverb starts
//    to run) and the clap or the stabs, which the reverb hears, switched on;
//  - the loop's MIDI file, as renderExport makes it, under exportFileName.
// Each WAV is tagged with the loop's tempo, beats and key (loopInfo) and loops as seamlessly as the
// loop does, since all come from the same second pass of the same warmed-up render.
//
// The stems are not soft-clipped. Wherever the loop's soft clip is idle (below 0.9) they add up to the
// loop, to float rounding; where it bends the loop's peaks, the loop is clipped and the sum of the
// stems is not, and the difference between them is exactly the clip's work. Clipping each stem instead
// would make their sum differ from the loop wherever the clip acts, and whoever remixes the stems
// wants the parts as they are, to turn down before anything is bent. A 24-bit file holds nothing beyond
// full scale, though: a part that is itself louder than that, with levels and volume far up, is cut
// there in its file.
//
// Empty when progress asked it to stop or a file could not be encoded. Throws std::bad_alloc when
// memory runs out.
std::vector<StemFile> renderStems (const ExportSnapshot& snapshot, ExportProgress* progress = nullptr);

// Writes the files into `folder`, which exists, each through writeExportFile. False when any fails or
// progress asked it to stop; the files already written then stay.
bool writeStemFiles (const juce::File& folder, const std::vector<StemFile>& files, ExportProgress* progress = nullptr);

// Makes `folder` holding the files, all or nothing: they go into a hidden folder beside it that is
// renamed to `folder` once every one is complete. On failure, or when asked to stop, nothing is left.
// A `folder` that exists already is never replaced nor written into: that is a failure.
bool writeStemFolder (const juce::File& folder, const std::vector<StemFile>& files, ExportProgress* progress = nullptr);

// Puts a folder holding the files where `folder` is, replacing the folder there: the new one is made
// complete beside it first (as writeStemFolder makes it), and only then takes the old one's place, which
// goes with everything in it. On failure, or when asked to stop, the old folder stays as it was and
// nothing new is left. A file in that place is never replaced: that is a failure.
bool replaceStemFolder (const juce::File& folder, const std::vector<StemFile>& files,
                        ExportProgress* progress = nullptr);

// One stem export on its way to its folder, as an ExportJob is for one file. Cancelled, it leaves the
// place as it was.
class StemJob final : public RenderJob
{
public:
    // `replacing`: a folder already at `folder` is replaced (replaceStemFolder); otherwise the job
    // never touches one and fails (writeStemFolder).
    StemJob (const ExportSnapshot& snapshot, const juce::File& folder, bool replacing);

    const juce::File& getFolder() const noexcept { return getTarget(); }

    // The files in the folder, in the order of renderStems; only once the job is saved.
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

    // Renders and writes; runs on the worker thread. atEachStep is called there as the job begins
    // and at every step of its render, not once it has finished.
    void run (const std::function<void (const StemJob&)>& atEachStep = {});

private:
    bool renderAndWrite (ExportProgress& steps) override;

    const bool replacing;
    juce::Array<juce::File> files; // written by the worker before the job turns saved
};

using StemWorker = RenderWorker<StemJob>;

} // namespace velmora
