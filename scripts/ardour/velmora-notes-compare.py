#!/usr/bin/env python3
"""Compares what Ardour exported of the plug-in played from a MIDI region with what it plays without one.

    velmora-notes-compare.py kick --bpm BPM --ref REF_KICK.wav --kick-midi KICK.mid --enter BEAT [--until BEAT] TRACK.wav
    velmora-notes-compare.py key  --bpm BPM --ref REF.wav --ref-key REF_KEY.wav --enter BEAT --key BEAT [--until BEAT] TRACK.wav

TRACK.wav is the host's export from song sample 0. A reference is either one pass of the loop, as
velmora-render writes it, which the song repeats from sample 0, or a host export as long as TRACK
(the plug-in playing on its own from sample 0); the key check takes host exports, since a pass of
the loop is not a whole number of samples and the song's hits move by a sample against a repeated
render's from pass to pass.
kick: the region holds the kick's note from beat ENTER on, the other parts are not held. Before
  ENTER's sample the track must be silent; from there on each kick's first sample (found as
  velmora-compare.py --kick-only finds it, REF_KICK being the kick alone) is listed against the
  exact beat grid.
key: the region holds all four parts from beat ENTER and a key note at beat KEY. Before ENTER the
  track must be silent; then each bar is compared with REF and with REF_KEY (the loop playing in
  the note's key): before KEY it should be REF, from KEY on REF_KEY, but where sounds that started
  before the change (the ring of the last stabs, the space) still decay.
UNTIL (--until) is the beat the held notes end on; the kicks after it are counted apart, and the key
  comparison stops there.
Plain Python 3; reads velmora-compare.py from the same folder.
"""

import argparse
import importlib.util
import os
import sys

spec = importlib.util.spec_from_file_location("velmora_compare", os.path.join(os.path.dirname(__file__),
                                                                               "velmora-compare.py"))
vc = importlib.util.module_from_spec(spec)
spec.loader.exec_module(vc)

def bar_match(track, ref, lo, hi, lags=range(-2, 3)):
    """How track[lo:hi] matches ref repeated from sample 0, at the best of a few sample lags (a pass of
    the loop is not a whole number of samples, so from one pass to the next the hits move by one
    sample against the reference's): (max |diff|, correlation, lag)."""
    loop = len(ref[0])
    best = None
    for lag in lags:
        seg_t = [sum(ch[n] for ch in track) for n in range(lo, hi)]
        seg_r = [sum(ch[(n - lag) % loop] for ch in ref) for n in range(lo, hi)]
        c = vc.correlation(seg_t, seg_r)
        if best is None or c > best[1]:
            worst = max(max(abs(t[n] - r[(n - lag) % loop]) for t, r in zip(track, ref)) for n in range(lo, hi))
            best = (worst, c, lag)
    return best


def silent_before(track, end):
    peak = max((abs(v) for ch in track for v in ch[:end]), default=0.0)
    print(f"  samples 0 to {end - 1} (before the first held note): peak {peak:.3g}"
          + (" (silent)" if peak == 0 else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("kick", "key"))
    parser.add_argument("track")
    parser.add_argument("--bpm", type=float, required=True)
    parser.add_argument("--ref", required=True)
    parser.add_argument("--ref-key")
    parser.add_argument("--kick-midi")
    parser.add_argument("--enter", type=float, required=True)
    parser.add_argument("--key", type=float)
    parser.add_argument("--until", type=float, help="the beat the held notes end on")
    args = parser.parse_args()

    rate, track = vc.read_wav(args.track)
    ref_rate, ref = vc.read_wav(args.ref)
    if rate != ref_rate:
        sys.exit("sample rates differ")
    spb = rate * 60.0 / args.bpm
    n = len(track[0])
    enter = round(args.enter * spb)
    loop = len(ref[0])
    print(f"{args.track}: {n} samples at {rate} Hz; beat {args.enter:g} at {args.enter * spb:.3f} (sample {enter}); "
          f"loop {loop} samples")
    silent_before(track, enter)

    if args.mode == "kick":
        kicks = vc.read_midi_note_beats(args.kick_midi)
        loop_beats = round(loop / spb)
        results = vc.kick_onsets(vc.mono(track), vc.mono(ref), kicks, loop_beats, spb, 0, 1e-4)
        until = args.until if args.until is not None else float("inf")
        held = [r for r in results if args.enter <= (r[0] * loop_beats + r[1]) < until]
        after = [r for r in results if (r[0] * loop_beats + r[1]) >= until]
        before = [r for r in results if (r[0] * loop_beats + r[1]) < args.enter]
        print(f"  kicks before beat {args.enter:g}: {len(before)} on the grid, "
              f"{sum(1 for r in before if r[3] is not None)} heard")
        found = [r for r in held if r[3] is not None]
        exact = [r for r in found if r[3] == round(r[2])]
        for p, b, grid, onset, floor, step, _ in held[:4]:
            print(f"  song beat {p * loop_beats + b:g}: grid {grid:.3f}, first sample {onset}, step {step:+.4g}, "
                  f"before it <= {floor:.2g}")
        offs = [r[3] - r[2] for r in found]
        print(f"  kicks from beat {args.enter:g}: {len(held)} on the grid, {len(found)} heard, {len(exact)} starting "
              f"on round(grid)" + (f"; off the exact grid {min(offs):+.3f} to {max(offs):+.3f} samples" if offs else ""))
        if args.until is not None:
            print(f"  kicks from beat {args.until:g}, after the note's end: {len(after)} on the grid, "
                  f"{sum(1 for r in after if r[3] is not None)} heard")
        return 0

    _, ref_key = vc.read_wav(args.ref_key)
    key = round(args.key * spb)
    print(f"  key note at beat {args.key:g}: {args.key * spb:.3f} (sample {key})")
    bar = 4 * spb
    last = min(n, round(args.until * spb)) if args.until is not None else n
    print("  bar: against the loop | against the loop in the note's key (max |diff|, correlation, lag)")
    b = round(args.enter / 4)
    while round(b * bar) < last:
        lo, hi = round(b * bar), min(round((b + 1) * bar), last)
        old, new = bar_match(track, ref, lo, hi), bar_match(track, ref_key, lo, hi)
        print(f"  bar {b + 1:2d} (samples {lo} to {hi - 1}): {old[0]:.3g}, {old[1]:.9f}, {old[2]:+d} | "
              f"{new[0]:.3g}, {new[1]:.9f}, {new[2]:+d}")
        b += 1

    def off(reference, lo, hi):
        """Samples in [lo, hi) where the track and reference differ by more than 1e-6."""
        loop = len(reference[0])
        return [k for k in range(lo, hi) if max(abs(t[k] - r[k % loop]) for t, r in zip(track, reference)) > 1e-6]

    before, after_old, after_new = off(ref, enter, key), off(ref, key, last), off(ref_key, key, last)
    print(f"  differing by more than 1e-6: from beat {args.enter:g} to the key note, from the loop at "
          f"{len(before)} samples" + (f", the last {before[-1]} (beat {before[-1] / spb:.3f})" if before else ""))
    if after_old:
        print(f"  after the key note, from the loop first at sample {after_old[0]} (beat {after_old[0] / spb:.3f})")
    print(f"  after the key note, from the loop in the note's key at {len(after_new)} samples"
          + (f", the last {after_new[-1]} (beat {after_new[-1] / spb:.3f}); the same from there to beat "
             f"{last / spb:.3f}" if after_new else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
