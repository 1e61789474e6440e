#!/usr/bin/env bash
# Plays the built plug-in in a headless Ardour 7 (Debian's ardour, its Lua host ardour7-lua, the
# "None (Dummy)" backend at 48 kHz) and compares what Ardour exported with velmora-render's own
# offline render of the same loop.
#   scripts/ardour/velmora-in-ardour.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR defaults to /work/main/build (it waits for the LV2 bundle to appear there), OUT_DIR to a
# new temporary folder. It installs the LV2 and VST3 bundles into ~/.lv2 and ~/.vst3, indexes the
# VST3 with Ardour's own scanner, puts an export preset into ~/.config/ardour7/export, then runs
# velmora-session.lua step by step (one MIDI track per format; at 124 then 100 BPM, 24 s from sample
# 0 of each track, once as a freewheeling session export, once recorded in real time onto audio
# tracks; automation of one switch; the parameters Ardour shows), compares each recording with
# velmora-compare.py, and opens the saved session again (velmora-reload.lua) to see which parameter
# values come back. Everything, the session included, stays in OUT_DIR; each step's log is
# OUT_DIR/<step>.log.
# Environment: TEMPOS (default "124,100"), SECONDS_PLAYED (default 24, two passes of the 4-bar loop
# at 100 BPM), WAIT_MINUTES (default 40), VELMORA_SETTLE (see velmora-session.lua).
# VELMORA_KICK_ONLY=1 plays the kick alone: the clap, hats and stabs are switched off on both tracks
# for the exports and the recording (files KIND-BPM-kick.wav), the reference is rendered with them
# off too (refBPM-kick.wav), and velmora-compare.py --kick-only finds every kick's first sample. The
# automation, parameter and reload steps are left out then.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-/work/main/build}")"
out="${2:-$(mktemp -d /tmp/velmora-ardour.XXXXXX)}"
tempos="${TEMPOS:-124,100}"
seconds="${SECONDS_PLAYED:-24}"
rate=48000
kick_only="${VELMORA_KICK_ONLY:-0}"
export VELMORA_KICK_ONLY="$kick_only"  # velmora-session.lua reads it too
suffix=""
render_only=()
compare_only=()
if [ "$kick_only" = 1 ]; then
    suffix="-kick"
    render_only=(--set vm_clap_on=0 --set vm_hats_on=0 --set vm_stab_on=0)
    compare_only=(--kick-only)
fi

# shellcheck source=common.sh
. "$here/common.sh"

# A first build takes a while: wait for the bundles rather than fail.
need_build "${WAIT_MINUTES:-40}"
install_bundles

step_script="$here/velmora-session.lua"
step_summary() { grep -E '^(INFO|EXPORT|PARAM|TAKE)' "$1" | grep -v '^PARAM .* control ' || true; }

rm -rf "$out/session" "$out"/*.log "$out"/lv2-*.wav "$out"/vst3-*.wav
echo "== Ardour: a session with both plug-ins"
step create create "$out/session"
echo "== Ardour: session export per track, per tempo"
for bpm in ${tempos//,/ }; do
    for kind in lv2 vst3; do
        step "export-$kind-$bpm" export "$out/session" "$out" "$bpm" "$kind" "$seconds" || true
    done
done
echo "== Ardour: real-time recording onto audio tracks, per tempo"
for bpm in ${tempos//,/ }; do
    step "record-$bpm" record "$out/session" "$out" "$bpm" "$seconds" || true
done
last="${tempos##*,}"
if [ "$kick_only" != 1 ]; then
    echo "== Ardour: the kick switched off by automation from 4 s on, at $last BPM"
    for kind in lv2 vst3; do
        step "automation-$kind" automation "$out/session" "$out" "$last" "$kind" "$seconds" || true
    done
    echo "== Ardour: parameters (every control: $out/params.log)"
    step params params "$out/session" || true

    echo "== Saved session: what it keeps of the plug-ins"
    python3 "$here/velmora-session-xml.py" "$out/session"

    echo "== The session opened again (log: $out/reload.log)"
    for try in 1 2 3; do
        stdbuf -oL ardour7-lua "$here/velmora-reload.lua" "$out/session" </dev/null >"$out/reload.log" 2>&1 || true
        grep -q '^INFO saved' "$out/reload.log" && break
    done
    grep -E '^(INFO|PARAM|FAIL)' "$out/reload.log" || true
    [ -f "$out/session/reloaded.ardour" ] && python3 "$here/velmora-session-xml.py" "$out/session" reloaded
fi

compare() {  # TITLE TRACK_WAV BPM [more velmora-compare.py options]
    local title="$1" file="$2" bpm="$3"; shift 3
    echo "== $title"
    if [ -n "$file" ] && [ -f "$file" ]; then
        python3 "$here/velmora-compare.py" --ref "$out/ref$bpm$suffix.wav" --kick-midi "$out/kick$bpm.mid" \
            --bpm "$bpm" ${compare_only[@]+"${compare_only[@]}"} "$@" "$file" || true
    else
        echo "no file for it"
    fi
}

for bpm in ${tempos//,/ }; do
    "$render" ${render_only[@]+"${render_only[@]}"} --bpm "$bpm" --rate "$rate" --wav "$out/ref$bpm$suffix.wav"
    "$render" --bpm "$bpm" --rate "$rate" --part kick --midi "$out/kick$bpm.mid"
    for kind in lv2 vst3; do
        compare "$kind at $bpm BPM, session export" "$out/$kind-$bpm$suffix.wav" "$bpm"
    done
    for kind in lv2 vst3; do
        take="$(awk -v k="$kind" '$1 == "TAKE" && $2 == k { print $3 }' "$out/record-$bpm.log" 2>/dev/null || true)"
        same=()
        [ -f "$out/$kind-$bpm$suffix.wav" ] && same=(--same-as "$out/$kind-$bpm$suffix.wav")
        compare "$kind at $bpm BPM, recorded in real time ($take and its %R twin)" "$take" "$bpm" "${same[@]}"
    done
done
last="${tempos##*,}"
if [ "$kick_only" != 1 ]; then
    for kind in lv2 vst3; do
        name="$kind-$last-automated"
        echo "== $name (kick switched off by automation from 4 s = sample $((4 * rate)) on)"
        if [ -f "$out/$name.wav" ]; then
            python3 "$here/velmora-compare.py" --ref "$out/ref$last.wav" --bpm "$last" --max-lag 0 \
                --same-as "$out/$kind-$last.wav" "$out/$name.wav" | grep -E "^(track|against)" || true
        else
            echo "no file $out/$name.wav"
        fi
    done
fi
echo "== Files in $out"
