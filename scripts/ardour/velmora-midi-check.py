#!/usr/bin/env python3
"""Checks what Ardour made of the plug-in's MIDI output against the loop's MIDI file.

    velmora-midi-check.py events LOOP.mid BPM SECONDS EVENTS TAP [CHANNEL]
    velmora-midi-check.py notes  LOOP.mid BPM SECONDS NOTES
    velmora-midi-check.py onsets LOOP.mid BPM SECONDS WAV [CHANNEL]
    velmora-midi-check.py same   A.wav B.wav

LOOP.mid is velmora-render --midi at BPM (one pass of the loop, 960 ticks a beat); the host played
the loop from song sample 0, so it should hold the file's notes repeated every pass, each on
tick * 60 / (BPM * 960) * 48000 rounded to a sample.
events: the MIDI events tap TAP caught (velmora-midi-out.lua's EVENTS file, "TAP TRACK SAMPLE STATUS
  D1 D2"): every note-on and note-off of the file (on CHANNEL only, if given) whose time is within
  SECONDS is looked for with its channel and key; prints how many arrived, on which sample against
  the file's, and any extra.
notes: the same for the notes of a recorded MIDI region ("NOTE SAMPLE CHANNEL KEY VELOCITY LENGTH
  TICK", ticks of 1920 a beat): Ardour keeps a note's time in ticks, so it can be half a tick off.
onsets: the first sample of each sound in WAV that follows at least 1000 silent samples, against the
  note-on times of the file (on CHANNEL only, if given: the chord stabs leave gaps between chords).
  A sound may start on the first sample of the host's cycle (1024 samples) when its note-on lies
  less than 128 samples into it: ACE Reasonable Synth renders in chunks and starts such a note with
  its chunk. Such starts are counted apart.
same: the largest difference between two WAV files and the RMS of each (exit status 0 always).
Exit status 0 when every note was found where it belongs (within half a tick for notes), 1 if not.
Plain Python 3; reads WAV files with velmora-compare.py's reader.
"""

import importlib.util
import math
import os
import struct
import sys

RATE = 48000

_spec = importlib.util.spec_from_file_location(
    "velmora_compare", os.path.join(os.path.dirname(os.path.abspath(__file__)), "velmora-compare.py"))
velmora_compare = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(velmora_compare)


def read_midi(path):
    """(loop length in ticks, division, [(tick, kind 'on'/'off', channel 1-16, key, velocity)])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"MThd":
        sys.exit(f"{path}: not a MIDI file")
    division = struct.unpack_from(">H", data, 12)[0]
    events, length, pos = [], 0, 8 + struct.unpack_from(">I", data, 4)[0]
    while pos + 8 <= len(data):
        size = struct.unpack_from(">I", data, pos + 4)[0]
        if data[pos:pos + 4] == b"MTrk":
            i, end, tick, status = pos + 8, pos + 8 + size, 0, 0
            while i < end:
                delta, i = velmora_compare.read_vlq(data, i)
                tick += delta
                if data[i] in (0xFF, 0xF0, 0xF7):
                    meta = data[i] == 0xFF
                    kind = data[i + 1] if meta else None
                    n, i = velmora_compare.read_vlq(data, i + (2 if meta else 1))
                    i += n
                    if kind == 0x2F:
                        length = max(length, tick)
                    continue
                if data[i] & 0x80:
                    status = data[i]
                    i += 1
                high = status & 0xF0
                width = 1 if high in (0xC0, 0xD0) else 2
                d = data[i:i + width]
                i += width
                if high == 0x90 and d[1] > 0:
                    events.append((tick, "on", (status & 0x0F) + 1, d[0], d[1]))
                elif high == 0x80 or (high == 0x90 and d[1] == 0):
                    events.append((tick, "off", (status & 0x0F) + 1, d[0], 0))
        pos += 8 + size
    return length, division, events


def expected(midi_path, bpm, seconds, channel=None):
    """The file's events repeated from sample 0 for `seconds`: (exact sample, tick, kind, channel, key, velocity)."""
    length, division, events = read_midi(midi_path)
    if channel is not None:
        events = [e for e in events if e[2] == channel]
    if length <= 0:
        sys.exit(f"{midi_path}: no end of track")
    per_tick = 60.0 * RATE / (bpm * division)
    out, k = [], 0
    while k * length * per_tick < seconds * RATE:
        for tick, kind, channel, key, velocity in events:
            t = tick + k * length
            exact = t * per_tick
            if exact < seconds * RATE:
                out.append((exact, t, kind, channel, key, velocity))
        k += 1
    return sorted(out), per_tick


def match(wanted, got, tolerance, end):
    """Pairs each wanted (exact sample, tick, kind, channel, key) with the nearest unused got
    (sample, kind, channel, key) of the same kind, channel and key within `tolerance` samples; got
    events from sample `end` on (the host played on a little) are left out. Returns (pairs,
    missing, extra)."""
    late = sum(1 for g in got if g[0] >= end)
    if late:
        print(f"({late} events from sample {end} on left out)")
    pool = {}
    for g in got:
        if g[0] >= end:
            continue
        pool.setdefault(g[1:], []).append(g[0])
    pairs, missing = [], []
    for w in wanted:
        candidates = pool.get(w[2:], [])
        best = min(candidates, key=lambda s: abs(s - w[0]), default=None)
        if best is None or abs(best - w[0]) > tolerance:
            missing.append(w)
            continue
        candidates.remove(best)
        pairs.append((w, best))
    extra = sorted((s,) + key for key, samples in pool.items() for s in samples)
    return pairs, missing, extra


def report(title, pairs, missing, extra, per_tick, limit):
    """Prints the figures; True when nothing is missing or extra and every offset is within limit."""
    ons = [p for p in pairs if p[0][2] == "on"]
    offs = [p for p in pairs if p[0][2] == "off"]
    print(f"{title}: {len(ons)} note-ons and {len(offs)} note-offs found, {len(missing)} missing, "
          f"{len(extra)} extra")
    ok = not missing and not extra
    for label, group in (("note-ons", ons), ("note-offs", offs)):
        if not group:
            continue
        rounded = [got - round(w[0]) for w, got in group]
        exact = [got - w[0] for w, got in group]
        on_grid = sum(1 for d in rounded if d == 0)
        print(f"  {label}: against the file's time rounded to a sample {min(rounded):+d} to {max(rounded):+d} "
              f"samples ({on_grid} of {len(group)} on it); against the exact time {min(exact):+.3f} to "
              f"{max(exact):+.3f} samples")
        ok = ok and max(abs(d) for d in exact) <= limit
    for w in missing[:8]:
        print(f"  missing: {w[2]} ch {w[3]} key {w[4]} at tick {w[1]}, sample {w[0]:.1f}")
    for e in extra[:8]:
        print(f"  extra: {e[1]} ch {e[2]} key {e[3]} at sample {e[0]}")
    return ok


def check_events(midi_path, bpm, seconds, events_path, tap, channel=None):
    want, per_tick = expected(midi_path, bpm, seconds, channel)
    got = []
    with open(events_path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 6 or fields[0] != "TAP" or fields[1] != tap:
                continue
            sample, status, d1, d2 = (int(v) for v in fields[2:])
            high = status & 0xF0
            if high == 0x90 and d2 > 0:
                got.append((sample, "on", (status & 0x0F) + 1, d1))
            elif high == 0x80 or high == 0x90:
                got.append((sample, "off", (status & 0x0F) + 1, d1))
            else:
                got.append((sample, f"status {status}", 0, d1))
    wanted = [w[:5] for w in want]
    pairs, missing, extra = match(wanted, got, per_tick * 120, seconds * RATE)
    return report(f"tap {tap} ({events_path})", pairs, missing, extra, per_tick, 0.5)


def check_notes(midi_path, bpm, seconds, notes_path):
    want, per_tick = expected(midi_path, bpm, seconds)
    division = read_midi(midi_path)[1]
    got, ticks = [], {}
    with open(notes_path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 7 or fields[0] != "NOTE":
                continue
            sample, channel, key, _velocity, length, tick = (int(v) for v in fields[1:])
            got.append((sample, "on", channel, key))
            ticks[(sample, channel, key)] = (tick, length)
    wanted = [w[:5] for w in want if w[2] == "on"]
    pairs, missing, extra = match(wanted, got, per_tick * 120, seconds * RATE)
    # Ardour keeps 1920 ticks a beat: half a tick of it, plus the rounding to a sample.
    ok = report(f"recorded notes ({notes_path})", pairs, missing, extra, per_tick, per_tick * division / 1920 / 2 + 0.5)
    off = [ticks[(s, w[3], w[4])][0] * division / 1920.0 - w[1] for w, s in pairs]
    if off:
        print(f"  note times against the file's, in its ticks: {min(off):+.2f} to {max(off):+.2f}")
    # Each note's length in the file: from its note-on to the next note-off of its key.
    loop, _, events = read_midi(midi_path)
    lengths = {}
    for tick, kind, channel, key, _ in events:
        if kind == "on":
            ends = [t for t, k, c, n, _ in events if k == "off" and c == channel and n == key and t > tick]
            lengths[(tick, channel, key)] = (min(ends) if ends else loop) - tick
    same = sum(1 for w, s in pairs
               if ticks[(s, w[3], w[4])][1] * division / 1920.0 == lengths.get((w[1] % loop, w[3], w[4])))
    print(f"  note lengths equal to the file's: {same} of {len(pairs)} (a note still sounding when the "
          f"recording stopped is cut there)")
    return ok


def onsets(path, quiet=1000, threshold=1e-5):
    rate, channels = velmora_compare.read_wav(path)
    mono = [sum(v) for v in zip(*channels)]
    found, silent = [], quiet
    for i, v in enumerate(mono):
        if abs(v) > threshold:
            if silent >= quiet:
                found.append(i)
            silent = 0
        else:
            silent += 1
    return found, len(mono), max((abs(v) for v in mono), default=0.0)


def check_onsets(midi_path, bpm, seconds, wav_path, channel=None, block=1024):
    want, per_tick = expected(midi_path, bpm, seconds, channel)
    times = sorted({w[0] for w in want if w[2] == "on"})
    found, frames, peak = onsets(wav_path)
    print(f"onsets in {wav_path}: {len(found)} sounds after silence, peak {peak:.4f}; the file has "
          f"{len(times)} note-on times within {seconds} s")
    if not found:
        return False
    diffs, chunk_starts, wrong = [], [], []
    for s in found:
        nearest = round(min(times, key=lambda t: abs(t - s)))
        d = s - nearest
        diffs.append(d)
        if d != 0:
            (chunk_starts if s % block == 0 and -128 < d < 0 else wrong).append((s, nearest))
    unmatched = [t for t in times if all(abs(s - t) > per_tick * 120 for s in found)]
    on_grid = sum(1 for d in diffs if d == 0)
    print(f"  first sample of each sound against the nearest note-on rounded to a sample: "
          f"{min(diffs):+d} to {max(diffs):+d} samples; {on_grid} of {len(found)} on it, "
          f"{len(chunk_starts)} on the start of the cycle their note-on lies in, {len(wrong)} elsewhere; "
          f"note-on times with no sound: {len(unmatched)}")
    for s, t in chunk_starts + wrong:
        print(f"    sound at sample {s} (cycle {s // block} + {s % block}) for the note-on at {t} "
              f"(cycle {t // block} + {t % block})")
    return len(found) == len(times) and not unmatched and not wrong


def check_same(a_path, b_path):
    _, a = velmora_compare.read_wav(a_path)
    _, b = velmora_compare.read_wav(b_path)
    frames = min(len(a[0]), len(b[0]))
    worst = max((abs(x[i] - y[i]) for x, y in zip(a, b) for i in range(frames)), default=0.0)

    def rms(chs):
        n = sum(len(c) for c in chs)
        return math.sqrt(sum(v * v for c in chs for v in c) / n) if n else 0.0

    print(f"{os.path.basename(a_path)} against {os.path.basename(b_path)}: max |diff| {worst:.3g} over "
          f"{frames} samples; RMS {rms(a):.4f} and {rms(b):.4f}")
    return True


def main(argv):
    if len(argv) >= 6 and argv[0] == "events":
        return check_events(argv[1], float(argv[2]), float(argv[3]), argv[4], argv[5],
                            int(argv[6]) if len(argv) > 6 else None)
    if len(argv) >= 5 and argv[0] == "notes":
        return check_notes(argv[1], float(argv[2]), float(argv[3]), argv[4])
    if len(argv) >= 5 and argv[0] == "onsets":
        return check_onsets(argv[1], float(argv[2]), float(argv[3]), argv[4],
                            int(argv[5]) if len(argv) > 5 else None)
    if len(argv) >= 3 and argv[0] == "same":
        return check_same(argv[1], argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(0 if main(sys.argv[1:]) else 1)
