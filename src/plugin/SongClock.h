#pragma once

#include <cstdint>
#include <optional>

namespace velmora
{

// Where a host says its song is at the start of a block it plays.
struct HostPosition
{
    double beat = 0.0; // quarter notes from the song's start, as the host reports them
    double tempo = 120.0; // beats per minute the block plays at
    std::optional<int64_t> sample; // samples from the song's start, where the host gives them
};

// The song position the loop is placed by while a host plays. Hosts report their position rounded
// (Ardour to 1/1920 of a beat, some to whole samples of another clock), and placing hits by the
// rounded value moves them a few samples from block to block. So the clock counts samples itself
// from the last point it took from the host, and only takes the host's word again when the host is
// not where the count says: a locate, a loop or cycle wrap, or a restart. A new tempo continues
// from where the old one got to.
class SongClock
{
public:
    // A host that puts its song this close to where the clock expects it has only rounded: half a
    // tick at 480 ticks per beat, more than hosts round by, far less than a jump.
    static constexpr double sameBeatTolerance = 1.0 / 960.0;

    void prepare (double newSampleRate) noexcept;

    // The beat at the start of a block of `numSamples` the host plays from `host`.
    double startBlock (const HostPosition& host, int numSamples) noexcept;

    // The host stopped (or the clock is not following it): the next block starts from the host's word.
    void stop() noexcept { following = false; }

    // The last block started where the one before it ended, rather than where the host jumped to.
    bool continued() const noexcept { return lastContinued; }

private:
    double beatsIn (int64_t samples, double beatsPerMinute) const noexcept
    {
        return samples * beatsPerMinute / 60.0 / sampleRate;
    }
    double takeHostBeat (const HostPosition& host) const noexcept;

    double sampleRate = 48000.0;
    bool following = false;
    bool lastContinued = false;

    // The last point taken from the host, and the samples played since at `tempo`. Counting from a
    // point rather than adding block lengths keeps the position exact over hours.
    double anchorBeat = 0.0;
    double tempo = 120.0;
    int64_t samplesSinceAnchor = 0;
    std::optional<int64_t> nextHostSample;
};

} // namespace velmora
