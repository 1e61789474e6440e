#include "SafeFileWrite.h"

#include <algorithm>

namespace velmora
{

void BorrowedStream::flush() { target.flush(); }

bool BorrowedStream::setPosition (juce::int64 newPosition)
{
    const auto moved = target.setPosition (newPosition);
    ok = ok && moved;
    return moved;
}

juce::int64 BorrowedStream::getPosition() { return target.getPosition(); }

bool BorrowedStream::write (const void* data, size_t numBytes)
{
    const auto written = target.write (data, numBytes);
    ok = ok && written;
    furthest = std::max (furthest, target.getPosition());
    return written;
}

bool writeFileSafely (const juce::File& target, size_t bufferSize,
                      const std::function<bool (juce::OutputStream&)>& writeContents)
{
    target.getParentDirectory().createDirectory();

    // Moving the temporary file over a folder would delete the folder if it happens to be empty.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target);
    const auto& file = temporary.getFile();

    {
        juce::FileOutputStream stream (file, bufferSize);

        if (! stream.openedOk())
            return false;

        BorrowedStream checked (stream);

        if (! writeContents (checked))
            return false;

        stream.flush();

        // A buffered write that only partly reached the disk sets no error, so the size is checked too.
        if (stream.getStatus().failed() || ! checked.allWritten())
            return false;

        if (file.getSize() != checked.furthestPosition())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace velmora
