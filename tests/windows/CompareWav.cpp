// velmora-compare-wav REFERENCE CANDIDATE TOLERANCE: compares two WAV files sample by sample.
// Exits 0 when both have the same rate, channels, bit depth and length and no sample differs by more
// than TOLERANCE (full scale is 1); otherwise prints what differs and exits 1.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
std::unique_ptr<juce::AudioFormatReader> open (const juce::String& path)
{
    auto stream = juce::File (path).createInputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
}

juce::AudioBuffer<float> samplesOf (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

juce::String shapeOf (const juce::AudioFormatReader& r)
{
    return juce::String (r.sampleRate) + " Hz, " + juce::String (r.numChannels) + " channels, "
           + juce::String (r.bitsPerSample) + " bits, " + juce::String (r.lengthInSamples) + " samples";
}

int fail (const juce::String& problem)
{
    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: velmora-compare-wav REFERENCE CANDIDATE TOLERANCE");

    const juce::String referencePath (argv[1]), candidatePath (argv[2]), tolerance (argv[3]);
    const auto reference = open (referencePath), candidate = open (candidatePath);
    if (reference == nullptr || candidate == nullptr)
        return fail ("not a readable WAV file: " + (reference == nullptr ? referencePath : candidatePath));

    if (shapeOf (*reference) != shapeOf (*candidate))
        return fail ("the files differ in shape: " + shapeOf (*reference) + " against " + shapeOf (*candidate));

    const auto expected = samplesOf (*reference), actual = samplesOf (*candidate);

    // A silent reference would pass any candidate of its length.
    if (expected.getMagnitude (0, expected.getNumSamples()) == 0.0f)
        return fail ("the reference is silent: " + referencePath);

    auto largest = 0.0f;
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (expected.getSample (channel, i) - actual.getSample (channel, i)));

    std::printf ("largest difference %.3g (%g steps of 24 bits)\n", (double) largest, (double) largest * 8388608.0);
    return largest <= tolerance.getFloatValue() ? 0 : fail ("more than " + tolerance + " apart");
}
