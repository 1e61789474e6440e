#!/usr/bin/env bash
# Follows the plug-in's MIDI output in a headless Ardour 7 (Debian's ardour, its Lua host
# ardour7-lua, the "None (Dummy)" backend at 48 kHz), for the LV2 and the VST3:
#   scripts/ardour/velmora-midi-out.sh [BUILD_DIR] [OUT_DIR]
# (a) to a synth placed after the plug-in on its own MIDI track (Ardour's "ACE Reasonable Synth"),
# (b) to a second MIDI track whose MIDI input is connected to the plug-in track's MIDI output port,
#     with the same synth on it; that track also records the MIDI in real time.
# A small Lua DSP tap (velmora-midi-tap.lua, put into ~/.config/ardour7/scripts) sits in front of
# each synth and keeps every MIDI event with the session sample it arrived on. velmora-midi-out.lua
# builds the session and runs each step in a process of its own (tried again: ardour7-lua crashes
# now and then); velmora-midi-check.py compares the taps, the recorded notes and the synth's sound
# with velmora-render's MIDI file of the loop at the same tempo.
# BUILD_DIR defaults to /work/main/build, OUT_DIR to a new temporary folder; each step's log is
# OUT_DIR/<step>.log, the exports CASE-KIND-BPM.wav with their taps' CASE-KIND-BPM.events.
# Environment: TEMPOS (default "124,100"), SECONDS_PLAYED (default 16).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-/work/main/build}")"
out="${2:-$(mktemp -d /tmp/velmora-midi-out.XXXXXX)}"
tempos="${TEMPOS:-124,100}"
seconds="${SECONDS_PLAYED:-16}"
rate=48000

# shellcheck source=common.sh
. "$here/common.sh"

need_build 0
install_bundles
mkdir -p ~/.config/ardour7/scripts
cp "$here/velmora-midi-tap.lua" ~/.config/ardour7/scripts/

step_script="$here/velmora-midi-out.lua"
step_summary() { grep -E '^(INFO|EXPORT|TAPPED)' "$1" || true; }

check() { python3 "$here/velmora-midi-check.py" "$@" || echo "  ^ NOT as the MIDI file has it"; }

rm -rf "$out/session" "$out"/*.log "$out"/*.wav "$out"/*.events "$out"/*.notes
echo "== Ardour: a session with the plug-in, a tap and a synth on one track per format, and a track fed by its MIDI output"
step create create "$out/session"
for bpm in ${tempos//,/ }; do
    "$render" --bpm "$bpm" --rate "$rate" --midi "$out/loop$bpm.mid" >/dev/null
    for kind in lv2 vst3; do
        echo "== $kind at $bpm BPM"
        for case in synth thru stabs stabsthru rx; do
            step "$case-$kind-$bpm" export "$out/session" "$out" "$bpm" "$kind" "$seconds" "$case" || true
        done
        step "record-$kind-$bpm" record "$out/session" "$out" "$bpm" "$kind" "$seconds" || true

        mid="$out/loop$bpm.mid"
        echo "-- (a) the tap between the plug-in and the synth on track $kind, the whole loop"
        check events "$mid" "$bpm" "$seconds" "$out/synth-$kind-$bpm.events" "$kind"
        echo "-- (a) the same with only the stabs switched on (channel 1)"
        check events "$mid" "$bpm" "$seconds" "$out/stabs-$kind-$bpm.events" "$kind" 1
        echo "-- (a) the synth's sound: where each stab chord starts"
        check onsets "$mid" "$bpm" "$seconds" "$out/stabs-$kind-$bpm.wav" 1
        echo "-- (a) the track with the synth deactivated (is the plug-in's own sound left?)"
        check same "$out/thru-$kind-$bpm.wav" "$out/synth-$kind-$bpm.wav"
        check same "$out/stabsthru-$kind-$bpm.wav" "$out/stabs-$kind-$bpm.wav"
        echo "-- (b) the tap in front of the synth on track rx-$kind, fed by $kind's MIDI output port"
        check events "$mid" "$bpm" "$seconds" "$out/rx-$kind-$bpm.events" "rx-$kind"
        echo "-- (b) rx-$kind's synth against the synth on track $kind (the same notes on the same samples)"
        check same "$out/rx-$kind-$bpm.wav" "$out/synth-$kind-$bpm.wav"
        echo "-- (b) rx-$kind recording in real time: its tap, then the notes of the MIDI region it took"
        check events "$mid" "$bpm" "$seconds" "$out/record-$kind-$bpm.events" "rx-$kind"
        check notes "$mid" "$bpm" "$seconds" "$out/record-$kind-$bpm.notes"
    done
done
echo "== Files in $out"
