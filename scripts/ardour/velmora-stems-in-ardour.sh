#!/usr/bin/env bash
# By hand: the stems of a loop played together in a headless Ardour 7 (Debian's ardour, its Lua host
# ardour7-lua, the "None (Dummy)" backend at 48 kHz) against the loop's own WAV file.
#   scripts/ardour/velmora-stems-in-ardour.sh [BUILD_DIR] [OUT_DIR] [velmora-render option...]
# BUILD_DIR defaults to /work/main/build, OUT_DIR to a new temporary folder; the options after them
# (say --set vm_volume=6) shape the loop. It writes the stem folder with velmora-render --stems into
# OUT_DIR/stems, makes a session in OUT_DIR/session with a stereo audio track per stem
# (velmora-stems.lua create), puts each stem on its track from sample 0 (velmora-stems-session.py,
# as the session's Lua cannot import a file), exports the session (velmora-stems.lua export, 32-bit
# float, as OUT_DIR/mix.wav) for exactly the loop's length, and compares the export with the loop's
# WAV file and with the stems summed (velmora-stems-compare.py). Each step's log is OUT_DIR/<step>.log.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-/work/main/build}")"
out="$(realpath -m "${2:-$(mktemp -d /tmp/velmora-stems.XXXXXX)}")"
shift $(( $# < 2 ? $# : 2 ))
rate=48000  # the session's, as common.lua has it

# shellcheck source=common.sh
. "$here/common.sh"
step_script="$here/velmora-stems.lua"
step_summary() { grep -E '^(INFO|EXPORT|REGION)' "$1" || true; }

[ -x "$render" ] || { echo "no velmora-render in $build" >&2; exit 1; }
mkdir -p "$out" ~/.config/ardour7/export
cp "$here/velmora-float.preset" ~/.config/ardour7/export/
rm -rf "$out/stems" "$out/session" "$out"/*.log "$out/mix.wav"

echo "== The stems: velmora-render --stems $out/stems $*"
"$render" "$@" --stems "$out/stems" >/dev/null
folder="$(find "$out/stems" -mindepth 1 -maxdepth 1 -type d)"
loop="$folder/$(basename "$folder").wav"
tracks=() stems=()
for stem in "$folder"/*.wav; do
    [ "$stem" = "$loop" ] && continue
    name="$(basename "$stem")"
    part="${name#QLM Velmora }"
    part="${part%% *}"  # Kick, Clap, Hats, Stabs or Space
    tracks+=("$part")
    stems+=("$stem")
    echo "$part: $name"
done
frames="$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$loop")"
seconds="$(python3 -c "print(($frames + 0.5) / $rate)")"

echo "== Ardour: a session with a track per stem"
step create create "$out/session" "${tracks[@]}"
pairs=()
for i in "${!tracks[@]}"; do pairs+=("${tracks[$i]}=${stems[$i]}"); done
python3 "$here/velmora-stems-session.py" "$out/session" stems "${pairs[@]}"
echo "== Ardour: the session exported from sample 0 for the loop's $frames samples"
step export export "$out/session" "$out" mix "$seconds"

echo "== The export against the loop"
python3 "$here/velmora-stems-compare.py" --loop "$loop" --mix "$out/mix.wav" "${stems[@]}"
echo "== Files in $out"
