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
import xml.etree.ElementTree as ET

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
    session_dir, snapshot = sys.argv[1], sys.argv[2]
    path = os.path.join(session_dir, snapshot + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()

    # Ardour hands out object ids from the session's id-counter; new ones start above it.
    next_id = int(root.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    name = os.path.basename(os.path.normpath(session_dir))
    audiofiles = os.path.join(session_dir, "interchange", name, "audiofiles")
    os.makedirs(audiofiles, exist_ok=True)
    sources, regions = root.find("Sources"), root.find("Regions")
    playlists = {p.get("name"): p for p in root.find("Playlists").iter("Playlist")}

    for pair in sys.argv[3:]:
        track, _, stem = pair.partition("=")
        channels, rate, frames = wav_frames(stem)
        if channels != 2:
            sys.exit(f"{stem}: {channels} channels, not 2")
        if rate != int(root.get("sample-rate")):
            sys.exit(f"{stem}: {rate} Hz, the session runs at {root.get('sample-rate')} Hz")
        file_name = os.path.basename(stem)
        shutil.copyfile(stem, os.path.join(audiofiles, file_name))

        ids = [new_id(), new_id()]
        for channel, source_id in enumerate(ids):
            ET.SubElement(sources, "Source", {
                "name": file_name, "type": "audio", "flags": "", "id": source_id, "natural-position": "a0",
                "captured-for": "", "channel": str(channel), "origin": stem, "gain": "1"})

        length = f"a{frames * SUPERCLOCK // rate}@a0"
        common = {
            "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0", "import": "1",
            "external": "0", "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": length,
            "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1",
            "shift": "1", "layering-index": "0", "tags": "", "contents": "0", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
            "scale-amplitude": "1", "type": "audio", "first-edit": "nothing", "channels": "2",
            "source-0": ids[0], "source-1": ids[1], "master-source-0": ids[0], "master-source-1": ids[1]}
        base = os.path.splitext(file_name)[0]
        ET.SubElement(regions, "Region", dict(common, name=base, id=new_id(), **{"whole-file": "1"}))
        if track not in playlists:
            sys.exit(f"the session has no playlist {track}")
        ET.SubElement(playlists[track], "Region", dict(common, name=base + ".1", id=new_id(), **{"whole-file": "0"}))
        print(f"{track}: {file_name}, {frames} samples at {rate} Hz from sample 0")

    root.set("id-counter", str(next_id + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
