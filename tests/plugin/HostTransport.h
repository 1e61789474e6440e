#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::testing
{

// The transport a host reports to a plug-in it loaded: a tempo, a position and whether it plays, and
// the position in samples where the host gives one.
struct HostTransport : juce::AudioPlayHead
{
    double tempo = 128.0;
    double ppq = 0.0;
    bool isPlaying = false;
    juce::Optional<int64_t> timeInSamples;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
        info.setTimeInSamples (timeInSamples);
        return info;
    }
};

} // namespace velmora::testing
