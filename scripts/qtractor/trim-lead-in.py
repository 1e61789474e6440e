#!/usr/bin/env python3
"""Cuts the silence a recording begins with, keeping MARGIN samples before its first sound.

    trim-lead-in.py IN.wav OUT.wav [MARGIN]

A recording through JACK starts before the host's transport does; velmora-compare.py wants the
host's audio from the song's start, give or take its search for an offset. The first sound is the
loop's first kick, at the song's first sample. Writes 32-bit float WAV; reads what
velmora-compare.py reads."""

import importlib.util
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("compare", os.path.join(here, "..", "ardour", "velmora-compare.py"))
compare = importlib.util.module_from_spec(spec)
spec.loader.exec_module(compare)

source, target = sys.argv[1], sys.argv[2]
margin = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
rate, channels = compare.read_wav(source)
first = next((i for i, v in enumerate(channels[0]) if abs(v) > 1e-6), None)
if first is None:
    sys.exit(f"{source}: silent")
start = max(0, first - margin)
frames = len(channels[0]) - start
data = bytearray()
for i in range(start, start + frames):
    for c in channels:
        data += struct.pack("<f", c[i])
with open(target, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, len(channels), rate, rate * 4 * len(channels),
                                  4 * len(channels), 32))
    f.write(b"data" + struct.pack("<I", len(data)) + data)
print(f"{source}: first sound at sample {first} ({first / rate:.3f} s); kept from sample {start}, {frames} samples")
