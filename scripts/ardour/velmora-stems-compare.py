#!/usr/bin/env python3
"""Compares a host's mix of a loop's stems with the loop's own WAV file.

    velmora-stems-compare.py --loop LOOP.wav --mix MIX.wav STEM.wav...

LOOP.wav is the loop as velmora-render --stems wrote it beside its stems; MIX.wav the host's export
of the stems played together from sample 0; the STEMs are the files the host played. Prints, per
sample and channel, how far MIX is from LOOP (in 24-bit steps) where the loop's soft clip is idle
(the loop below 0.9 of full scale) and where it bends the loop's peaks, and how far MIX is from the
stems summed here, which is what the host itself did to them; and each stem's peak, since a 24-bit file
cuts a part louder than full scale. Plain Python 3; reads WAV files with
velmora-compare.py's reader.
"""

import argparse
import importlib.util
import os
import sys

sys.dont_write_bytecode = True  # no cache of the reader left beside the scripts
found = importlib.util.spec_from_file_location(
    "velmora_compare", os.path.join(os.path.dirname(os.path.abspath(__file__)), "velmora-compare.py"))
compare = importlib.util.module_from_spec(found)
found.loader.exec_module(compare)

STEP = 1.0 / (1 << 23)  # one step of a 24-bit file
CLIP_IDLE_BELOW = 0.9  # the loop's soft clip leaves samples below this as they are


def worst(pairs):
    """(largest |a - b|, its frame, its channel) over [(channel, a list, b list)]."""
    best = (0.0, 0, 0)
    for channel, a, b in pairs:
        for frame, (x, y) in enumerate(zip(a, b)):
            if abs(x - y) > best[0]:
                best = (abs(x - y), frame, channel)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--loop", required=True)
    parser.add_argument("--mix", required=True)
    parser.add_argument("stems", nargs="+")
    args = parser.parse_args()

    loop_rate, loop = compare.read_wav(args.loop)
    mix_rate, mix = compare.read_wav(args.mix)
    stems = [compare.read_wav(path) for path in args.stems]
    frames = len(loop[0])
    print(f"loop: {frames} frames at {loop_rate} Hz; mix: {len(mix[0])} frames at {mix_rate} Hz; "
          f"{len(stems)} stems")
    if mix_rate != loop_rate or len(mix[0]) < frames or any(len(s[1][0]) != frames for s in stems):
        print("FAIL the mix or a stem is not the loop's length and rate")
        return 1

    for path, (_, channels) in zip(args.stems, stems):
        peak = max(abs(x) for channel in channels for x in channel)
        cut = " (cut at full scale in its file)" if peak >= 1.0 - STEP else ""
        print(f"  {os.path.basename(path)}: peak {peak:.4f}{cut}")
    summed = [[sum(s[1][c][i] for s in stems) for i in range(frames)] for c in range(2)]
    idle = [[abs(loop[c][i]) < CLIP_IDLE_BELOW for i in range(frames)] for c in range(2)]
    clipped = sum(not flag for c in range(2) for flag in idle[c])

    def split(a, b, where):
        return [(c, [a[c][i] for i in range(frames) if idle[c][i] == where],
                 [b[c][i] for i in range(frames) if idle[c][i] == where]) for c in range(2)]

    d, frame, channel = worst(split(mix, loop, True))
    print(f"mix against the loop where its soft clip is idle: largest difference {d:.3g} "
          f"({d / STEP:.2f} steps of 24 bits) at frame {frame}, channel {channel}")
    if clipped:
        d, frame, channel = worst(split(mix, loop, False))
        print(f"mix against the loop where its soft clip bends it ({clipped} of {2 * frames} samples): largest "
              f"difference {d:.3g} at frame {frame}, channel {channel}")
    else:
        print("the loop's soft clip bends no sample")
    d, frame, channel = worst([(c, mix[c][:frames], summed[c]) for c in range(2)])
    print(f"mix against the stems summed here: largest difference {d:.3g} ({d / STEP:.3f} steps of 24 bits) "
          f"at frame {frame}, channel {channel}")
    tail = max(abs(x) for c in range(2) for x in mix[c][frames:]) if len(mix[0]) > frames else 0.0
    print(f"mix after the loop's end: {len(mix[0]) - frames} frames, largest {tail:.3g}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
