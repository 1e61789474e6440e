#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::testing
{

// The transport a host reports to a plug-in it loaded: a tempo, a position and whether it plays.
struct HostTransport : juce::AudioPlayHead
{
    double tempo = 128.0;
    double ppq = 0.0;
    bool isPlaying = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
        return info;
    }
};

} // namespace velmora::testing
