#include "export/Stems.h"

#include "export/MidiExport.h"
#include "export/PlainRename.h"
#include "export/UniqueFolder.h"
#include "export/WavExport.h"

#include <algorithm>
#include <future>

namespace velmora
{

namespace
{
    // Anything in that place, a dangling link included, which exists() would not see.
    bool occupied (const juce::File& file) { return file.exists() || file.isSymbolicLink(); }
} // namespace

juce::String stemFolderName (const ExportSnapshot& snapshot)
{
    return exportBaseName (snapshot.settings, snapshot.target, snapshot.bpm);
}

std::vector<StemFile> renderStems (const ExportSnapshot& snapshot, ExportProgress* progress)
{
    // Stems of a part alone would be that part twice over, under the same name.
    jassert (snapshot.target == ExportTarget::wholeLoop());

    const auto& settings = snapshot.settings;
    auto rendered = renderLoopParts (settings, snapshot.mix, snapshot.bpm, snapshot.sampleRate, progress);

    if (progress != nullptr && progress->shouldStop())
        return {};

    struct Wav
    {
        juce::String name;
        juce::AudioBuffer<float>* buffer;
    };

    std::vector<Wav> wavs { { exportFileName (snapshot, ExportFormat::wav), &rendered.loop } };
    for (int part = 0; part < numParts; ++part)
        if (auto& stem = rendered.parts[(size_t) part]; stem.getNumChannels() > 0)
            wavs.push_back (
                { exportBaseName (settings, ExportTarget::only ((PartIndex) part), snapshot.bpm) + ".wav", &stem });
    if (rendered.space.getNumChannels() > 0)
        wavs.push_back ({ spaceBaseName (settings, snapshot.bpm) + ".wav", &rendered.space });

    // One after another, the files would take a fifth as long again as the render; so each is encoded on
    // a thread of its own, where the system has one to give. A buffer goes as soon as it is encoded.
    const auto info = loopInfo (settings, snapshot.bpm);
    std::vector<std::future<juce::MemoryBlock>> encoding;
    for (const auto& wav : wavs)
        encoding.push_back (std::async (
            [buffer = wav.buffer, &snapshot, &info]
            {
                auto bytes = encodeWav (*buffer, snapshot.sampleRate, info);
                *buffer = {};
                return bytes;
            }));

    std::vector<StemFile> files;
    for (size_t i = 0; i < wavs.size(); ++i)
    {
        files.push_back ({ wavs[i].name, encoding[i].get() });
        if (files.back().bytes.isEmpty())
            return {};
    }

    files.push_back ({ exportFileName (snapshot, ExportFormat::midi), renderExport (snapshot, ExportFormat::midi) });
    return files;
}

bool writeStemFiles (const juce::File& folder, const std::vector<StemFile>& files, ExportProgress* progress)
{
    // Side by side, for the same reason as they are encoded so.
    std::vector<std::future<bool>> writing;
    for (const auto& file : files)
        writing.push_back (
            std::async ([&folder, &file, progress]
                        { return writeExportFile (folder.getChildFile (file.name), file.bytes, progress); }));

    return std::all_of (writing.begin(), writing.end(), [] (std::future<bool>& written) { return written.get(); });
}

bool writeStemFolder (const juce::File& folder, const std::vector<StemFile>& files, ExportProgress* progress)
{
    if (files.empty() || occupied (folder) || folder.getParentDirectory().createDirectory().failed())
        return false;

    const auto staging = makeStagingFolder (folder);
    if (staging == juce::File())
        return false;

    // Looked at again just before the rename, which on POSIX systems would replace an empty folder
    // made there in the meantime.
    const auto written =
        writeStemFiles (staging, files, progress) && ! occupied (folder) && renameWhole (staging, folder);
    if (! written)
        staging.deleteRecursively();

    return written;
}

bool replaceStemFolder (const juce::File& folder, const std::vector<StemFile>& files, ExportProgress* progress)
{
    if (! folder.isDirectory())
        return writeStemFolder (folder, files, progress);

    if (files.empty())
        return false;

    const auto staging = makeStagingFolder (folder);
    if (staging == juce::File())
        return false;

    if (! writeStemFiles (staging, files, progress))
    {
        staging.deleteRecursively();
        return false;
    }

    // The old folder steps aside under a hidden name of its own before the new one takes its place, as a
    // rename never replaces a folder that holds anything. The name is made as a folder, so that it is
    // surely ours, and freed again for the rename.
    const auto retired = makeStagingFolder (folder);
    const auto steppedAside = retired != juce::File() && retired.deleteFile() && renameWhole (folder, retired);
    const auto replaced = steppedAside && renameWhole (staging, folder);

    if (steppedAside && ! replaced)
        renameWhole (retired, folder);

    (replaced ? retired : staging).deleteRecursively();
    return replaced;
}

//==============================================================================
StemJob::StemJob (const ExportSnapshot& from, const juce::File& folder, bool replace)
    : RenderJob (from, folder), replacing (replace)
{
}

void StemJob::run (const std::function<void (const StemJob&)>& atEachStep)
{
    runSteps (atEachStep ? [this, atEachStep] { atEachStep (*this); } : std::function<void()>());
}

bool StemJob::renderAndWrite (ExportProgress& steps)
{
    const auto stems = renderStems (getSnapshot(), &steps);
    const auto saved =
        replacing ? replaceStemFolder (getFolder(), stems, &steps) : writeStemFolder (getFolder(), stems, &steps);

    if (saved)
        for (const auto& stem : stems)
            files.add (getFolder().getChildFile (stem.name));

    return saved;
}

} // namespace velmora
