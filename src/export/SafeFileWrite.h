#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora
{

// Writes target through a temporary file beside it and moves that over the target only once every
// byte has reached the disk, so a failed export (full disk, yanked drive) never costs the user the
// file they exported before. Creates the target's folder when it is missing. writeContents returns
// false to abandon the write; the target is then left as it was.
bool writeFileSafely (const juce::File& target, size_t bufferSize,
                      const std::function<bool (juce::OutputStream&)>& writeContents);

// Passes everything on to a stream it does not own, and remembers whether any write failed and how
// far the stream got. Useful where a writer insists on owning its stream (the WAV writer does) but
// somebody else must still check and close it.
class BorrowedStream final : public juce::OutputStream
{
public:
    explicit BorrowedStream (juce::OutputStream& destination) : target (destination) {}

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

    // False once any write or seek has failed.
    bool allWritten() const { return ok; }

    // The end of the data written so far: where the stream stood after its furthest write.
    juce::int64 furthestPosition() const { return furthest; }

private:
    juce::OutputStream& target;
    bool ok = true;
    juce::int64 furthest = 0;
};

} // namespace velmora
