/*
 * Turns the current settings into a fixed snapshot, the snapshot into bytes in memory, and the
 * bytes into a file. Rendering and writing are separate calls joined by one rule: an empty block
 * means there is nothing to write. A cancel is noticed once a WAV's loop has been rendered and
 * again before each slice is written.
 */
#include "export/ExportPipeline.h"

#include "export/MidiExport.h"
#include "export/SafeFileWrite.h"
#include "export/WavExport.h"

#include <algorithm>

namespace velmora
{

namespace
{
    constexpr double fallbackSampleRate = 48000.0;

    // Bytes go to the disk in slices, so that a cancelled export stops within one slice.
    constexpr size_t writeSlice = 1 << 20;

} // namespace

bool ExportSnapshot::operator== (const ExportSnapshot& other) const
{
    // RenderedAhead relies on this to decide whether a finished render still fits, so a new field
    // that affects the output must be compared here too.
    return settings == other.settings && mix == other.mix && pumpedByKick == other.pumpedByKick
           && target == other.target && bpm == other.bpm && sampleRate == other.sampleRate;
}

double exportTempo (double reportedBpm, double tempoParameter)
{
    // A reported tempo of 0 or below counts as none: 0 with a parameter of 124 gives 124.
    return reportedBpm > 0.0 ? reportedBpm : tempoParameter;
}

double exportSampleRate (double hostSampleRate) { return hostSampleRate > 0.0 ? hostSampleRate : fallbackSampleRate; }

ExportSnapshot takeSnapshot (const Settings& current, const MixSettings& mix, ExportTarget target, double bpm,
                             double sampleRate)
{
    const bool partAlone = target.part.has_value() && *target.part != kick;
    // The kick is read from the current settings, because exportSettings switches it off when
    // another part is exported alone. The clap alone with the kick on and pump at 0.3 gives true;
    // the kick alone, the whole loop or a pump of 0 gives false.
    return {
        exportSettings (current, target), mix, partAlone && current.on[kick] && mix.pump > 0.0f, target, bpm, sampleRate
    };
}

juce::String exportFileName (const ExportSnapshot& snapshot, ExportFormat format)
{
    return exportBaseName (snapshot.settings, snapshot.target, snapshot.bpm)
           + (format == ExportFormat::wav ? ".wav" : ".mid");
}

juce::MemoryBlock renderExport (const ExportSnapshot& snapshot, ExportFormat format, ExportProgress* progress)
{
    if (format == ExportFormat::midi)
        return encodeMidi (buildMidi (snapshot.settings, snapshot.bpm));

    auto played = snapshot.settings;
    // The kick goes back on in a copy only, so the loop info below is still built from settings
    // without it.
    played.on[kick] = played.on[kick] || snapshot.pumpedByKick;
    const auto loop = renderLoop (played, snapshot.mix, snapshot.bpm, snapshot.sampleRate, progress,
                                  snapshot.pumpedByKick && ! snapshot.settings.on[kick]);

    // The empty block returned here makes writeExportFile give up before it touches the file.
    if (progress != nullptr && progress->shouldStop())
        return {};

    return encodeWav (loop, snapshot.sampleRate, loopInfo (snapshot.settings, snapshot.bpm));
}

bool writeExportFile (const juce::File& file, const juce::MemoryBlock& bytes, ExportProgress* progress)
{
    if (bytes.isEmpty())
        return false;

    return writeFileSafely (file, writeSlice,
                            [&] (juce::OutputStream& out)
                            {
                                for (size_t done = 0; done < bytes.getSize(); done += writeSlice)
                                {
                                    if (progress != nullptr && progress->shouldStop())
                                        return false;

                                    // The last slice may be shorter: 2,621,440 bytes go out as
                                    // 1,048,576, 1,048,576 and 524,288.
                                    const auto size = std::min (writeSlice, bytes.getSize() - done);
                                    if (! out.write (static_cast<const char*> (bytes.getData()) + done, size))
                                        return false;
                                }
                                return true;
                            });
}

} // namespace velmora
