#!/usr/bin/env python3
"""Compares what a host recorded of the plug-in with velmora-render's offline render of one loop.

    velmora-compare.py --ref REF.wav --bpm BPM [--kick-midi KICK.mid [--kick-only]] [--max-lag N] TRACK.wav

REF.wav is exactly one pass of the loop; TRACK.wav is the host's audio from song sample 0, which
should be REF repeated, shifted by whatever latency the host adds. Prints the best alignment offset
(positive: the track is late), the largest per-sample difference and the correlation of the
track's second pass against REF, and, with the kick's MIDI export (velmora-render --part kick
--midi), where each kick from the second pass on lands relative to the exact beat grid, in samples.
With --kick-only, TRACK and REF hold the kick alone (the other parts switched off) and each kick's
first sample is found on its own, as the first sample that breaks the smooth ring of the kick before
it (see kick_onsets); every kick is listed against the exact grid.
TRACK.wav may be the left file of an Ardour take ("...%L.wav"); its "%R.wav" twin is read with it.
Plain Python 3, no third-party modules; reads 16/24/32-bit PCM and 32-bit float WAV.
"""

import argparse
import math
import struct
import sys
from array import array


def read_wav(path):
    """Returns (rate, [channel lists of floats])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a RIFF/WAVE file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
            if fmt[0] == 0xFFFE:  # extensible: the real format is the sub-format's first two bytes
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    width = bits // 8
    frames = len(payload) // (width * channels)
    if tag == 3 and bits == 32:
        flat = array("f")
        flat.frombytes(payload[:frames * 4 * channels])
    elif tag == 1 and bits in (16, 32):
        flat = array("h" if bits == 16 else "i")
        flat.frombytes(payload[:frames * width * channels])
        scale = 1.0 / (1 << (bits - 1))
        flat = [v * scale for v in flat]
    elif tag == 1 and bits == 24:
        scale = 1.0 / (1 << 23)
        flat = [int.from_bytes(payload[i:i + 3], "little", signed=True) * scale
                for i in range(0, frames * 3 * channels, 3)]
    else:
        sys.exit(f"{path}: unsupported WAV format tag {tag}, {bits} bits")
    return rate, [list(flat[c::channels]) for c in range(channels)]


def read_vlq(data, i):
    """The MIDI variable-length quantity at data[i]: (its value, the index just past it)."""
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def read_midi_note_beats(path):
    """Start of every note-on (velocity > 0) in the file, in beats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"MThd":
        sys.exit(f"{path}: not a MIDI file")
    division = struct.unpack_from(">H", data, 12)[0]
    if division & 0x8000:
        sys.exit(f"{path}: SMPTE time division is not supported")
    beats, pos = [], 8 + struct.unpack_from(">I", data, 4)[0]
    while pos + 8 <= len(data):
        size = struct.unpack_from(">I", data, pos + 4)[0]
        if data[pos:pos + 4] == b"MTrk":
            i, end, tick, status = pos + 8, pos + 8 + size, 0, 0
            while i < end:
                delta, i = read_vlq(data, i)
                tick += delta
                if data[i] & 0x80:
                    status = data[i]; i += 1
                if status == 0xFF:
                    length, i = read_vlq(data, i + 1)  # past the meta type
                    i += length
                elif status in (0xF0, 0xF7):
                    length, i = read_vlq(data, i)
                    i += length
                else:
                    kind = status & 0xF0
                    args = data[i:i + (1 if kind in (0xC0, 0xD0) else 2)]
                    i += len(args)
                    if kind == 0x90 and args[1] > 0:
                        beats.append(tick / division)
        pos += 8 + size
    return sorted(set(beats))


def mono(channels):
    if len(channels) == 1:
        return channels[0]
    return [sum(v) * (1.0 / len(channels)) for v in zip(*channels)]


def correlation(x, y):
    n = min(len(x), len(y))
    if n == 0:
        return float("nan")
    mx, my = sum(x[:n]) / n, sum(y[:n]) / n
    sxy = sxx = syy = 0.0
    for a, b in zip(x[:n], y[:n]):
        a -= mx; b -= my
        sxy += a * b; sxx += a * a; syy += b * b
    return sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else float("nan")


def best_lag(track, ref_at, start, length, lags):
    """Lag d (from lags) that best matches track[start + d + i] with ref_at(start + i)."""
    ref = [ref_at(start + i) for i in range(length)]
    best, best_score = None, -float("inf")
    for d in lags:
        lo = start + d
        if lo < 0 or lo + length > len(track):
            continue
        seg = track[lo:lo + length]
        dot = sum(a * b for a, b in zip(seg, ref))
        energy = sum(a * a for a in seg)
        score = dot / math.sqrt(energy) if energy > 0 else -float("inf")
        if score > best_score:
            best, best_score = d, score
    return best


def extrapolation_error(at, n):
    """What sample n adds to the cubic through the three samples before it (a third difference)."""
    return at(n) - 3.0 * at(n - 1) + 3.0 * at(n - 2) - at(n - 3)


def first_step(at, lo, hi, threshold):
    """First n in [lo, hi) whose extrapolation error exceeds threshold, or None."""
    for n in range(lo, hi):
        if abs(extrapolation_error(at, n)) > threshold:
            return n
    return None


def kick_onsets(track, ref, kicks, loop_beats, samples_per_beat, offset, threshold, search=64, quiet=256):
    """Every kick's first sample in a kick-only track.

    Before a kick starts, a kick-only track is the ring of the kick before it: a decaying sine near
    50 Hz, which a cubic through three samples predicts to a few 1e-7. A kick's first sample is its
    noise click alone (its body fades in from exactly zero), a step of 1e-2 or more off that
    prediction. So the first sample whose extrapolation error passes a threshold between the two
    is the kick's first sample: the sample before it carries none of the new kick, and the only way
    to land one late would be a first sample too small to see, which the step printed with each hit
    rules out. The reference, which plays the same kick with the same click at each beat, is run
    through the same search: its step at that beat must be the same number, which tells the kick's
    first sample from its second. Returns (pass, beat, exact grid, onset or None, floor, step,
    reference step) for every kick whose search window lies inside the track, offset removed
    from onset; floor is the largest extrapolation error from 320 samples before the expected hit to
    the sample before the onset.
    """
    loop = len(ref)
    at_track = lambda n: track[n] if 0 <= n < len(track) else 0.0
    at_ref = lambda n: ref[n % loop]
    ref_steps = {}
    for b in kicks:
        here = round(b * samples_per_beat)
        r = first_step(at_ref, here - search, here + search + 1, threshold)
        ref_steps[b] = (r, extrapolation_error(at_ref, r) if r is not None else float("nan"))
    results = []
    p = 0
    while True:
        added = False
        for b in kicks:
            exact = (p * loop_beats + b) * samples_per_beat
            guess = round(exact) + offset
            if guess + search + 1 > len(track):
                continue
            added = True
            n = first_step(at_track, guess - search, guess + search + 1, threshold)
            # The largest error over the quiet stretch before the hit, up to the sample before it.
            floor = max((abs(extrapolation_error(at_track, k)) for k in range(max(guess - search - quiet, 3),
                                                                            guess - search if n is None else n)),
                        default=0.0)
            step = extrapolation_error(at_track, n) if n is not None else float("nan")
            results.append((p, b, exact, None if n is None else n - offset, floor, step, ref_steps[b]))
        if not added:
            return results
        p += 1


def envelope(x, block):
    return [sum(v * v for v in x[i:i + block]) for i in range(0, len(x) - block + 1, block)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("track")
    parser.add_argument("--ref", required=True)
    parser.add_argument("--bpm", type=float, required=True)
    parser.add_argument("--kick-midi", help="the kick's MIDI export, to place each kick against the grid")
    parser.add_argument("--all-hits", action="store_true", help="list every kick, not only those off the grid")
    parser.add_argument("--kick-only", action="store_true",
                        help="TRACK and REF hold the kick alone: find each kick's first sample itself")
    parser.add_argument("--onset-threshold", type=float, default=1e-4,
                        help="with --kick-only, the extrapolation error that marks a kick's first sample")
    parser.add_argument("--max-lag", type=int, default=8192, help="largest offset searched, in samples")
    parser.add_argument("--same-as", help="another host render of the same song (e.g. the session export) to "
                                          "compare with sample by sample, from sample 0")
    args = parser.parse_args()

    rate, ref_channels = read_wav(args.ref)
    track_rate, track_channels = read_wav(args.track)
    if args.track.endswith("%L.wav"):  # Ardour records one file per channel: "...%L.wav", "...%R.wav"
        _, right = read_wav(args.track[:-len("%L.wav")] + "%R.wav")
        track_channels = track_channels[:1] + right[:1]
    if rate != track_rate:
        sys.exit(f"sample rates differ: reference {rate}, track {track_rate}")
    ref, track = mono(ref_channels), mono(track_channels)
    loop = len(ref)
    samples_per_beat = rate * 60.0 / args.bpm
    peak = max(abs(v) for v in track)
    loop_beats = round(loop / samples_per_beat)  # the loop is whole bars
    print(f"track {args.track}: {len(track)} samples, peak {peak:.6g}; reference {loop} samples "
          f"({loop_beats} beats at {args.bpm:g} BPM are {loop_beats * samples_per_beat:.3f})")
    if args.same_as:
        _, other_channels = read_wav(args.same_as)
        n = min(len(track_channels[0]), len(other_channels[0]))
        diff = [max(abs(a_ch[i] - b_ch[i]) for a_ch, b_ch in zip(track_channels, other_channels)) for i in range(n)]
        worst = max(diff) if diff else 0.0
        spans = []
        for limit in (1e-6, 1e-3):
            over = [i for i, d in enumerate(diff) if d > limit]
            spans.append(f"by more than {limit:g}: " + (f"samples {over[0]} to {over[-1]}" if over else "none"))
        print(f"against {args.same_as}: max |diff| {worst:.6g}; differing {'; '.join(spans)}")
    if peak < 1e-6:
        print("result: SILENT")
        return 0
    if len(track) < 2 * loop + args.max_lag:
        sys.exit("the track is too short for a second pass of the loop")

    ref_at = lambda n: ref[n % loop]

    # Coarse search on 16-sample energy blocks over the second pass, then sample by sample.
    block = 16
    start = loop
    width = min(loop, 32768)
    env_track = envelope(track, block)
    env_ref = envelope([ref_at(n) for n in range(start, start + width)], block)
    coarse = best_lag(env_track, lambda i: env_ref[i - start // block], start // block, len(env_ref),
                      range(-args.max_lag // block, args.max_lag // block + 1))
    offset = best_lag(track, ref_at, start, width, range(coarse * block - 2 * block, coarse * block + 2 * block + 1))
    print(f"offset: {offset} samples (track = reference repeated, {'late' if offset >= 0 else 'early'} by "
          f"{abs(offset)})")

    for channel_name, t, r in [("mix", track, ref)] + (
            [("left", track_channels[0], ref_channels[0]), ("right", track_channels[1], ref_channels[1])]
            if len(track_channels) == 2 and len(ref_channels) == 2 else []):
        second = t[offset + loop:offset + 2 * loop]
        diff = max(abs(a - b) for a, b in zip(second, r))
        print(f"second pass ({channel_name}): max |diff| {diff:.6g}, correlation {correlation(second, r):.9f}")

    if args.kick_midi and args.kick_only:
        kicks = read_midi_note_beats(args.kick_midi)
        results = kick_onsets(track, ref, kicks, loop_beats, samples_per_beat, offset, args.onset_threshold)
        thr = args.onset_threshold
        print(f"kick onsets (kick alone; grid = song beat * {samples_per_beat:.4f}; offset {offset} removed; "
              f"first sample off the cubic through the 3 before by more than {thr:g}):")
        for b, (r, _) in sorted({res[1]: res[6] for res in results}.items()):
            if r != round(b * samples_per_beat):
                print(f"  reference beat {b:g}: first sample {r}, not {round(b * samples_per_beat)}")
        for p, b, exact, onset, floor, step, (r, r_step) in results:
            if onset is None:
                print(f"  pass {p} beat {b:g}: grid {exact:.3f}: NO ONSET within 64 samples")
                continue
            notes = []
            if onset != round(exact):
                notes.append("NOT NEAREST")
            if floor > thr / 10:
                notes.append("noisy before the hit")
            if abs(step - r_step) > 0.01 * abs(r_step) + 1e-5:
                notes.append(f"step differs from the reference's {r_step:+.4g}")
            print(f"  pass {p} beat {b:g}: grid {exact:.3f} (fraction {exact % 1:.3f}), nearest {round(exact)}, "
                  f"onset {onset} ({onset - exact:+.3f}); step {step:+.4g}, before it <= {floor:.2g}"
                  + ("; " + ", ".join(notes) if notes else ""))
        for title, chosen in (("pass 0", [res for res in results if res[0] == 0]),
                              ("pass 1 on", [res for res in results if res[0] >= 1])):
            found = [res for res in chosen if res[3] is not None]
            nearest = sum(1 for res in found if res[3] == round(res[2]))
            offs = [res[3] - res[2] for res in found]
            print(f"kick onset summary, {title}: {len(chosen)} kicks, {len(found)} found, {nearest} on round(grid)"
                  + (f"; off the exact grid from {min(offs):+.3f} to {max(offs):+.3f}" if offs else "")
                  + (f"; smallest step {min(abs(res[5]) for res in found):.3g}, "
                     f"largest error before a hit {max(res[4] for res in found):.3g}" if found else ""))
    elif args.kick_midi:
        # From the second pass on the track should be the reference itself, tails of the pass before
        # included; the first pass lacks the tails that the loop-ready reference wraps round to its
        # start, so it is left out. Each hit is found by matching the reference around its hit (at the
        # rounded grid sample, as the engine places it) within +-64 samples of the track.
        kicks = read_midi_note_beats(args.kick_midi)
        window = 1024
        results = []
        p = 1
        while kicks and round((p * loop_beats + kicks[0]) * samples_per_beat) + offset + window + 64 < len(track):
            for b in kicks:
                exact = (p * loop_beats + b) * samples_per_beat
                here = round(b * samples_per_beat)
                seg_ref = [ref_at(here - 32 + i) for i in range(window)]
                guess = round(exact) + offset - 32
                best, best_score = None, -float("inf")
                for d in range(-64, 65):
                    lo = guess + d
                    if lo < 0 or lo + window > len(track):
                        continue
                    seg = track[lo:lo + window]
                    energy = sum(a * a for a in seg)
                    if energy <= 0:
                        continue
                    score = sum(a * c for a, c in zip(seg, seg_ref)) / math.sqrt(energy)
                    if score > best_score:
                        best, best_score = d, score
                if best is not None:
                    onset = round(exact) + best  # where the hit starts in the track, offset removed
                    results.append((p + 1, b, exact, onset, onset - exact))
            p += 1
        print(f"kick hits from pass 2 on (grid = song beat * {samples_per_beat:.4f}; offset removed):")
        for pass_no, b, exact, onset, off in results:
            if args.all_hits or onset != round(exact):
                print(f"  pass {pass_no} beat {b:g}: grid {exact:.3f}, onset {onset}, off {off:+.3f}")
        if results:
            on_grid = sum(1 for r in results if r[3] == round(r[2]))
            offs = [r[4] for r in results]
            print(f"kick summary: {len(results)} hits, {on_grid} on the rounded grid sample; off the exact grid from "
                  f"{min(offs):+.3f} to {max(offs):+.3f} samples")
        else:
            print("kick summary: no hit found after the first pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
