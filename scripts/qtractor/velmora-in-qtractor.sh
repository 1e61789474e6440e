#!/usr/bin/env bash
# Plays the built LV2 in Qtractor (Debian's qtractor 0.9.31) on JACK's dummy backend and compares what
# Qtractor's master bus put out with velmora-render's own render of the loop.
#   scripts/qtractor/velmora-in-qtractor.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR defaults to ./build, OUT_DIR to a new temporary folder, which holds everything: Qtractor's
# home and settings, the session (one MIDI track with the plug-in, BPM from the environment, 4/4),
# the recording, the reference and the logs.
# It starts a JACK server of its own (named after OUT_DIR, so that it meets no other) with the dummy
# backend at 48 kHz and 1024-sample cycles, Qtractor on a virtual display (xvfb-run) with the bundle
# found through LV2_PATH only, records Qtractor's master output with jack_rec while JACK's transport
# plays from 0 (Qtractor follows it), cuts the silence before the first sound and runs
# velmora-compare.py on the rest. On a machine without an ALSA sequencer (no /dev/snd/seq), where
# Qtractor's session engine cannot start, it builds and preloads alsa-seq-standin.c.
# Environment: BPM (default 124), SECONDS_PLAYED (default 26: two passes of the 4-bar loop and more).
# A check to run by hand: ./test.sh does not run it. Needs qtractor, jackd2, xvfb, gcc, python3.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-build}")"
out="$(realpath -m "${2:-$(mktemp -d /tmp/velmora-qtractor.XXXXXX)}")"
bpm="${BPM:-124}"
seconds="${SECONDS_PLAYED:-26}"
lv2_folder="$build/Velmora_artefacts/Release/LV2"
render="$build/tools/velmora-render"
uri="https://quillmere.example/plugins/velmora"

for tool in qtractor jackd jack_rec jack_transport jack_lsp xvfb-run python3; do
    command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
[ -f "$lv2_folder/QLM Velmora.lv2/manifest.ttl" ] && [ -x "$render" ] || { echo "no built LV2 or velmora-render in $build" >&2; exit 1; }

mkdir -p "$out/home" "$out/session"
export HOME="$out/home"
export JACK_DEFAULT_SERVER="velmora-$(basename "$out")"
export LV2_PATH="$lv2_folder"

preload=()
if [ ! -e /dev/snd/seq ]; then
    gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$out/alsa-seq-standin.so" "$here/alsa-seq-standin.c"
    preload=(env "LD_PRELOAD=$out/alsa-seq-standin.so")
    echo "== no ALSA sequencer here: Qtractor gets the stand-in $out/alsa-seq-standin.so"
fi

cat >"$out/session/velmora.qtr" <<EOF
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="velmora">
 <properties>
  <directory>$out/session</directory>
  <sample-rate>48000</sample-rate>
  <tempo>$bpm</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <tracks>
  <track name="Velmora" type="midi">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <midi-omni>true</midi-omni>
    <midi-channel>0</midi-channel>
   </properties>
   <plugins>
    <plugin type="LV2">
     <filename>$uri</filename>
     <index>0</index>
     <label>QLM Velmora</label>
     <activated>true</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF

# Ends what this script started, children first (xvfb-run leaves Qtractor and its display running
# when it is ended itself).
pids=()
end_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do end_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    local pid
    for pid in "${pids[@]}"; do end_tree "$pid"; done
}
trap cleanup EXIT

# waits up to $1 seconds for `$2...` to succeed
wait_until() {
    local limit="$1"; shift
    local deadline=$(( $(date +%s) + limit ))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$out/jackd.log" 2>&1 &
pids+=($!)
wait_until 20 jack_lsp || { echo "the JACK server did not start, see $out/jackd.log" >&2; exit 1; }

"${preload[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" qtractor "$out/session/velmora.qtr" >"$out/qtractor.log" 2>&1 &
pids+=($!)
master_out() { jack_lsp | grep -qx "Qtractor:Master/out_2"; }
wait_until 60 master_out || { echo "Qtractor did not open its master bus, see $out/qtractor.log" >&2; exit 1; }

echo "== Qtractor at $bpm BPM: $seconds s of its master bus from the transport's start"
printf "stop\nlocate 0\n" | jack_transport >/dev/null
jack_rec -f "$out/qtractor-$bpm.wav" -d "$seconds" -b 32 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$out/jack_rec.log" 2>&1 &
recorder=$!
recording() { jack_lsp -c | grep -qx "   jackrec:input2"; }
wait_until 20 recording || { echo "jack_rec did not start, see $out/jack_rec.log" >&2; exit 1; }
printf "play\n" | jack_transport >/dev/null
wait "$recorder"
printf "stop\n" | jack_transport >/dev/null

"$render" --bpm "$bpm" --rate 48000 --wav "$out/ref$bpm.wav"
"$render" --bpm "$bpm" --rate 48000 --part kick --midi "$out/kick$bpm.mid"
python3 "$here/trim-lead-in.py" "$out/qtractor-$bpm.wav" "$out/qtractor-$bpm-song.wav"
python3 "$here/../ardour/velmora-compare.py" --ref "$out/ref$bpm.wav" --kick-midi "$out/kick$bpm.mid" --bpm "$bpm" \
    "$out/qtractor-$bpm-song.wav"
echo "== Files in $out"
