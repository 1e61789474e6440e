#pragma once

#include "export/ExportProgress.h"
#include "export/ExportTarget.h"
#include "loop/Loop.h"

#include <juce_core/juce_core.h>

namespace velmora
{

enum class ExportFormat
{
    wav,
    midi
};

// Everything one export is made from, taken at one moment, so that a knob turned while the export
// renders (or while the save dialog is open) can change neither the file's name nor its contents.
struct ExportSnapshot
{
    Settings settings; // already narrowed to `target`
    MixSettings mix;

    // A part exported alone still ducks under the loop's kick when the loop pumps: the kick's notes are
    // then played to the pump only, heard by nothing else and left out of the names and the MIDI file.
    bool pumpedByKick = false;
    ExportTarget target;
    double bpm = 124.0;
    double sampleRate = 48000.0;

    bool operator== (const ExportSnapshot& other) const;
    bool operator!= (const ExportSnapshot& other) const { return ! (*this == other); }
};

// The export tempo: the tempo the host reports (or the one asked for on the command line) when there
// is one, else the plug-in's own tempo parameter.
double exportTempo (double reportedBpm, double tempoParameter);

// The WAV file's rate: the host's current rate, or 48 kHz before a host has prepared the plug-in.
double exportSampleRate (double hostSampleRate);

ExportSnapshot takeSnapshot (const Settings& current, const MixSettings& mix, ExportTarget target, double bpm,
                             double sampleRate);

// The offered file name: the base name and ".wav" or ".mid".
juce::String exportFileName (const ExportSnapshot& snapshot, ExportFormat format);

// The file's bytes: the rendered loop as WAV, tagged with its beats, tempo and key (see encodeWav), or
// the loop as MIDI. Empty when progress asked it to stop or the WAV could not be encoded. Throws
// std::bad_alloc when memory runs out.
juce::MemoryBlock renderExport (const ExportSnapshot& snapshot, ExportFormat format,
                                ExportProgress* progress = nullptr);

// Writes the bytes through a temporary file that replaces `file` only when all of it was written;
// on failure or when asked to stop, `file` stays as it was and nothing is left beside it.
bool writeExportFile (const juce::File& file, const juce::MemoryBlock& bytes, ExportProgress* progress = nullptr);

} // namespace velmora
