#!/usr/bin/env python3
"""Puts a MIDI region of notes on MIDI tracks of a saved Ardour 7 session, from bar 1.

    velmora-notes-session.py SESSION_DIR SNAPSHOT BEATS TRACK=NOTES...

NOTES is a comma-separated list of KEY@BEAT+LENGTH (beats from the song's start, 4 a bar), e.g.
36@16+32 holds the kick from bar 5 for eight bars. The session's headless Lua cannot make a MIDI
region, so this does what Ardour's import of a MIDI file leaves in the session: a Standard MIDI File
(1920 ticks a beat, channel 1, velocity 100) in the session's MIDI files, a source reading it and a
whole-file region of it, BEATS long, on the playlist of the MIDI track named TRACK from beat 0. Plain
Python 3. Run by velmora-notes-in-ardour.sh.
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing left beside the scripts
from ardour_session import SavedSession  # noqa: E402

TICKS = 1920  # a beat, in Ardour's Temporal::Beats and in the file


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def smf(notes):
    """A format 0 file holding notes [(key, start_beat, length_beats)]."""
    events = []
    for key, start, length in notes:
        events.append((round(start * TICKS), 1, bytes([0x90, key, 100])))
        events.append((round((start + length) * TICKS), 0, bytes([0x80, key, 0])))
    events.sort()  # at one tick, note-offs first
    body, now = b"", 0
    for tick, _, msg in events:
        body += vlq(tick - now) + msg
        now = tick
    body += vlq(0) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(body)) + body


def parse(text):
    notes = []
    for item in text.split(","):
        key, _, rest = item.partition("@")
        start, _, length = rest.partition("+")
        notes.append((int(key), float(start), float(length)))
    return notes


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    session = SavedSession(sys.argv[1], sys.argv[2])
    midifiles = session.folder("midifiles")
    length = f"b{round(float(sys.argv[3]) * TICKS)}@b0"

    for pair in sys.argv[4:]:
        track, _, notes_text = pair.partition("=")
        if track not in session.playlists:
            sys.exit(f"the session has no playlist {track}")
        notes = parse(notes_text)
        file_name = f"{track}-notes.mid"
        with open(os.path.join(midifiles, file_name), "wb") as f:
            f.write(smf(notes))
        source_id = session.add_source({"name": file_name, "type": "midi", "natural-position": "b0", "origin": ""})
        session.add_region(track, os.path.splitext(file_name)[0], {
            "start": "b0", "length": length, "sync-position": "b0", "ancestral-start": "b0",
            "ancestral-length": "b0@b0", "type": "midi", "channels": "1", "source-0": source_id,
            "master-source-0": source_id})
        print(f"{track}: {file_name}, " + ", ".join(f"note {k} at beat {s:g} for {l:g}" for k, s, l in notes))

    session.save()


if __name__ == "__main__":
    main()
