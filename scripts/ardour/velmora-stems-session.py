#!/usr/bin/env python3
"""Puts stem files on the audio tracks of a saved Ardour 7 session, each at sample 0.

    velmora-stems-session.py SESSION_DIR SNAPSHOT TRACK=FILE.wav...

The session's headless Lua cannot import a file, so this does what Ardour's import leaves in the
session: each stereo FILE is copied into the session's audio files, two sources read its left and
right channels, and a whole-file region of them goes on the playlist of the audio track named TRACK,
from sample 0 for the file's length. The regions have their fades switched off, so that every sample
plays at unity, as the stems are meant to sum. Plain Python 3. Run by velmora-stems-in-ardour.sh.
"""

import os
import shutil
import struct
import sys

sys.dont_write_bytecode = True  # nothing left beside the scripts
from ardour_session import SavedSession  # noqa: E402

# Ardour 7 counts time in superclock ticks: 282240000 a second.
SUPERCLOCK = 282240000


def wav_frames(path):
    """(channels, rate, frames) of a PCM or float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, pos + 8)
        elif cid == b"data":
            frames = size // fmt[4]
        pos += 8 + size + (size & 1)
    return fmt[1], fmt[2], frames


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    session = SavedSession(sys.argv[1], sys.argv[2])
    audiofiles = session.folder("audiofiles")
    session_rate = int(session.root.get("sample-rate"))

    for pair in sys.argv[3:]:
        track, _, stem = pair.partition("=")
        channels, rate, frames = wav_frames(stem)
        if channels != 2:
            sys.exit(f"{stem}: {channels} channels, not 2")
        if rate != session_rate:
            sys.exit(f"{stem}: {rate} Hz, the session runs at {session_rate} Hz")
        file_name = os.path.basename(stem)
        shutil.copyfile(stem, os.path.join(audiofiles, file_name))

        ids = [session.add_source({"name": file_name, "type": "audio", "natural-position": "a0",
                                   "channel": str(channel), "origin": stem, "gain": "1"})
               for channel in range(2)]
        length = f"a{frames * SUPERCLOCK // rate}@a0"
        session.add_region(track, os.path.splitext(file_name)[0], {
            "start": "a0", "length": length, "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": "a0@a0", "envelope-active": "0", "default-fade-in": "0",
            "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1",
            "type": "audio", "channels": "2", "source-0": ids[0], "source-1": ids[1],
            "master-source-0": ids[0], "master-source-1": ids[1]})
        print(f"{track}: {file_name}, {frames} samples at {rate} Hz from sample 0")

    session.save()


if __name__ == "__main__":
    main()
