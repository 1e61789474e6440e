#include "WavExport.h"

#include "SafeFileWrite.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora
{

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
  return writeFileSafely (file, 32768,
                          [&] (juce::OutputStream& out)
                          {
                            // The writer deletes its stream when done, so it gets a borrowed view of the checked one.
                            auto borrowed = std::make_unique<BorrowedStream> (out);

                            juce::WavAudioFormat wav;
                            std::unique_ptr<juce::AudioFormatWriter> writer (
                                wav.createWriterFor (borrowed.get(), sampleRate, 2, 24, {}, 0));

                            if (writer == nullptr)
                              return false;

                            borrowed.release();
                            const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());

                            // Destroying the writer completes the header; a failure there shows in the outer stream's checks.
                            writer.reset();
                            return written;
                          });
}

} // namespace velmora
