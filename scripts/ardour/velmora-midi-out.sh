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

lv2="$build/Velmora_artefacts/Release/LV2/QLM Velmora.lv2"
vst3="$build/Velmora_artefacts/Release/VST3/QLM Velmora.vst3"
render="$build/tools/velmora-render"

command -v ardour7-lua >/dev/null || { echo "ardour7-lua not found (apt-get install ardour)" >&2; exit 1; }
[ -f "$lv2/manifest.ttl" ] && [ -x "$render" ] && compgen -G "$vst3/Contents/x86_64-linux/*.so" >/dev/null \
    || { echo "no built bundles or velmora-render in $build" >&2; exit 1; }

mkdir -p "$out" ~/.lv2 ~/.vst3 ~/.config/ardour7/export ~/.config/ardour7/scripts
rm -rf ~/.lv2/"QLM Velmora.lv2" ~/.vst3/"QLM Velmora.vst3"
cp -a "$lv2" ~/.lv2/
cp -a "$vst3" ~/.vst3/
cp "$here/velmora-float.preset" ~/.config/ardour7/export/
cp "$here/velmora-midi-tap.lua" ~/.config/ardour7/scripts/
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f ~/.vst3/"QLM Velmora.vst3"

step() {
    local log="$1"; shift
    local try status
    for try in 1 2 3 4 5 6; do
        status=0
        stdbuf -oL ardour7-lua "$here/velmora-midi-out.lua" "$@" </dev/null >"$out/$log-$try.log" 2>&1 || status=$?
        if [ "$status" -eq 0 ] && grep -qx DONE "$out/$log-$try.log"; then
            mv "$out/$log-$try.log" "$out/$log.log"
            grep -E '^(INFO|EXPORT|TAPPED)' "$out/$log.log" || true
            return 0
        fi
        echo "  ($log: try $try failed, status $status: $(grep -v 'call-slot' "$out/$log-$try.log" | tail -1))"
        [ "$1" = create ] && rm -rf "$out/session"
    done
    echo "$log failed $try times, see $out/$log-*.log" >&2
    return 1
}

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
