#!/usr/bin/env bash
# By hand: the plug-in arranged by a MIDI region in a headless Ardour 7 (Debian's ardour, its Lua
# host ardour7-lua, the "None (Dummy)" backend at 48 kHz), for the LV2 and the VST3, with MIDI play on:
#   scripts/ardour/velmora-notes-in-ardour.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR defaults to /work/main/build, OUT_DIR to a new temporary folder. It installs the bundles
# as velmora-in-ardour.sh does (into ~/.lv2 and ~/.vst3: run it with a HOME of its own to leave
# yours alone), makes a session (velmora-notes.lua create) with per format a track KIND-kick, whose
# region holds the kick's note 36 from bar 5 to bar 13, a track KIND-all, whose region holds note 40
# (all four parts) from bar 5 to bar 13 and the key note 50 (D minor) at bar 9 for a beat, and two
# tracks playing on their own with MIDI play off, KIND-free (the default key, A) and KIND-freeD (Key
# D); the regions are written into the session by velmora-notes-session.py. At 124 BPM each track
# is exported alone from sample 0 for 24 s (OUT_DIR/TRACK-124.wav), and velmora-notes-compare.py
# checks: KIND-kick silent before bar 5, then every kick's first sample against the exact beat grid
# (the reference velmora-render's kick alone); KIND-all silent before bar 5, then bar by bar against
# KIND-free and KIND-freeD. Each step's log is OUT_DIR/<step>.log.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-/work/main/build}")"
out="$(realpath -m "${2:-$(mktemp -d /tmp/velmora-notes.XXXXXX)}")"
bpm=124
seconds=24
rate=48000

# shellcheck source=common.sh
. "$here/common.sh"
need_build 0
install_bundles

step_script="$here/velmora-notes.lua"
step_summary() { grep -E '^(INFO|EXPORT|NOTE)' "$1" || true; }

tracks=()
for kind in lv2 vst3; do tracks+=("$kind-kick" "$kind-all" "$kind-free" "$kind-freeD"); done
export VELMORA_TRACKS
VELMORA_TRACKS="$(IFS=,; echo "${tracks[*]}")"

rm -rf "$out/session" "$out"/*.log "$out"/*.wav "$out"/*.mid
echo "== Ardour: a session with the plug-in on ${tracks[*]}"
step create create "$out/session"
echo "== The MIDI regions (beats from the song's start, 4 a bar; 48 beats = 12 bars)"
python3 "$here/velmora-notes-session.py" "$out/session" velmora-notes 48 \
    lv2-kick=36@16+32 vst3-kick=36@16+32 lv2-all=40@16+32,50@32+1 vst3-all=40@16+32,50@32+1
echo "== Ardour: each track exported alone at $bpm BPM"
for track in "${tracks[@]}"; do
    step "$track" export "$out/session" "$out" "$bpm" "$track" "$seconds" || true
done

"$render" --bpm "$bpm" --rate "$rate" --set vm_clap_on=0 --set vm_hats_on=0 --set vm_stab_on=0 \
    --wav "$out/ref-kick.wav" >/dev/null
"$render" --bpm "$bpm" --rate "$rate" --part kick --midi "$out/kick.mid" >/dev/null
for kind in lv2 vst3; do
    echo "== $kind: the kick held from bar 5 (beat 16) to bar 13 (beat 48)"
    python3 "$here/velmora-notes-compare.py" kick "$out/$kind-kick-$bpm.wav" --bpm "$bpm" --ref "$out/ref-kick.wav" \
        --kick-midi "$out/kick.mid" --enter 16 --until 48 || true
    echo "== $kind: all four held from bar 5, the key note D at bar 9 (beat 32); against $kind-free (A) | $kind-freeD"
    python3 "$here/velmora-notes-compare.py" key "$out/$kind-all-$bpm.wav" --bpm "$bpm" --ref "$out/$kind-free-$bpm.wav" \
        --ref-key "$out/$kind-freeD-$bpm.wav" --enter 16 --key 32 --until 48 || true
done
echo "== Files in $out"
