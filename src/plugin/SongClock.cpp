#include "plugin/SongClock.h"

#include <cmath>

namespace velmora
{

void SongClock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    following = false;
}

double SongClock::startBlock (const HostPosition& host, int numSamples) noexcept
{
    const auto expected = anchorBeat + beatsIn (samplesSinceAnchor, tempo);
    const bool sampleContinues = ! host.sample || ! nextHostSample || *host.sample == *nextHostSample;
    const bool continues = following && sampleContinues && std::abs (host.beat - expected) <= sameBeatTolerance;

    if (continues)
    {
        if (host.tempo != tempo)
        {
            anchorBeat = expected;
            samplesSinceAnchor = 0;
        }
    }
    else
    {
        anchorBeat = takeHostBeat (host);
        samplesSinceAnchor = 0;
    }

    tempo = host.tempo;
    following = true;
    lastContinued = continues;
    const auto start = anchorBeat + beatsIn (samplesSinceAnchor, tempo);
    samplesSinceAnchor += numSamples;
    nextHostSample = host.sample ? std::optional<int64_t> (*host.sample + numSamples) : std::nullopt;
    return start;
}

double SongClock::takeHostBeat (const HostPosition& host) const noexcept
{
    // A song at one tempo from its start has its beat in its sample position too, exactly; where
    // that agrees with the host's rounded beat, it is the one to take.
    if (host.sample)
    {
        const auto fromSample = beatsIn (*host.sample, host.tempo);
        if (std::abs (fromSample - host.beat) <= sameBeatTolerance)
            return fromSample;
    }
    return host.beat;
}

} // namespace velmora
