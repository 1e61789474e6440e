#!/usr/bin/env bash
# Checks, by driving the built Standalone app under a virtual X server, that its Audio/MIDI
# Settings dialog offers a "MIDI Output" selector and, where the ALSA sequencer exists, that
# the chosen output receives the loop's notes while the preview plays.
#
#   scripts/standalone/check-midi-output.sh [seconds-to-play]
#
# What it does:
#   1. starts Xvfb on :${VELMORA_DISPLAY:-97} and runs the app with a throw-away HOME, so your
#      own ~/.config/"QLM Velmora.settings" is neither read nor changed;
#   2. opens Options > Audio/MIDI Settings..., opens the MIDI Output list and saves screenshots
#      (PNG) of the dialog and of that list in $OUT (default /tmp/velmora-standalone-check);
#   3. if /dev/snd/seq can be opened: starts `aseqdump` as a receiving port, preselects it as
#      the app's MIDI output through the settings file (the same entry the dialog writes),
#      presses PLAY, waits, presses STOP and prints the note on/off lines aseqdump received.
#
# The standalone wrapper hands its MIDI output to the plug-in only while an audio device is
# running, so step 3 needs a working audio output as well as the sequencer.
#
# Exit status: 0 notes arrived; 1 the sequencer exists but no note arrived; 2 no ALSA
# sequencer here (only the dialog was checked); 3 the app or its windows did not show up.
# Needs: Xvfb, xdotool, xwd, python3; alsa-utils (aseqdump, aconnect) for step 3.
# Clicks are at offsets measured on the default window size (1122x772); if the layout moves,
# update the offsets below.

set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
APP="${VELMORA_APP:-$ROOT/build/Velmora_artefacts/Release/Standalone/QLM Velmora}"
DISP=":${VELMORA_DISPLAY:-97}"
OUT="${OUT:-/tmp/velmora-standalone-check}"
PLAY_SECONDS="${1:-6}"

# Offsets inside the app window / its dialogs.
OPTIONS_XY=(37 14)        # "Options" button in the title bar
PLAY_XY=(1041 55)         # PLAY / STOP button
CLOSE_XY=(1105 14)        # title-bar close button
MENU_FIRST_XY=(74 16)     # first item of the Options menu ("Audio/MIDI Settings...")
MIDI_OUT_COMBO_XY=(326 133)  # "MIDI Output" combo box inside the settings dialog

mkdir -p "$OUT"
FAKE_HOME="$(mktemp -d /tmp/velmora-home.XXXXXX)"
XVFB_PID=""; APP_PID=""; DUMP_PID=""

cleanup() {
    [ -n "$DUMP_PID" ] && kill "$DUMP_PID" 2>/dev/null
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$FAKE_HOME"
}
trap cleanup EXIT

[ -x "$APP" ] || { echo "no app at: $APP" >&2; exit 3; }
export DISPLAY="$DISP"

# Screen grab -> PNG. xwd stores Xvfb's 24-bit visual as packed 3-byte pixels (bits_per_pixel
# 24) in rows padded to bytes_per_line, so the pixel size comes from bits_per_pixel, not from
# bytes_per_line / width; channels are taken from the masks and the byte order in the header.
shot() {  # shot NAME [x y w h]
    xwd -root -silent > "$OUT/$1.xwd" || return
    python3 - "$OUT/$1.xwd" "$OUT/$1.png" "${@:2}" <<'PY'
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', d[:100])
hs, W, H, order, bits, bpl, rm, gm, bm, ncol = h[0], h[4], h[5], h[7], h[11], h[12], h[14], h[15], h[16], h[19]
step = bits // 8
off = hs + ncol * 12
x0, y0, w, hh = map(int, sys.argv[3:7]) if len(sys.argv) > 6 else (0, 0, W, H)
x0, y0 = max(0, x0), max(0, y0); w, hh = min(w, W - x0), min(hh, H - y0)
sh = lambda m: (m & -m).bit_length() - 1
rs, gs, bs = sh(rm), sh(gm), sh(bm)
end = 'little' if order == 0 else 'big'
rows = []
for y in range(y0, y0 + hh):
    base = off + y * bpl
    px = bytearray(b'\x00')
    for x in range(x0, x0 + w):
        v = int.from_bytes(d[base + x * step: base + (x + 1) * step], end)
        px += bytes(((v & rm) >> rs, (v & gm) >> gs, (v & bm) >> bs))
    rows.append(bytes(px))
chunk = lambda t, b: struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
open(sys.argv[2], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, hh, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b''))
PY
    rm -f "$OUT/$1.xwd"
    echo "screenshot: $OUT/$1.png"
}

click_at() {  # click_at X Y  (mouse down / up with pauses: JUCE menus ignore instant clicks)
    xdotool mousemove "$1" "$2"; sleep 0.3
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
}

window_origin() {  # window_origin NAME -> "x y" of the last visible window with that exact name
    local id; id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1)
    [ -n "$id" ] || return 1
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}'
}

wait_window() {  # wait_window NAME -> origin, or fail after ~10 s
    local i pos
    for i in $(seq 50); do pos=$(window_origin "$1") && { echo "$pos"; return 0; }; sleep 0.2; done
    return 1
}

# --- X server -----------------------------------------------------------------------------
if ! xdpyinfo >/dev/null 2>&1; then
    Xvfb "$DISP" -screen 0 1400x1000x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

# --- ALSA sequencer and a receiving port ---------------------------------------------------
SEQ_OK=0
if command -v aseqdump >/dev/null && aseqdump -l >/dev/null 2>"$OUT/seq-probe.txt"; then
    SEQ_OK=1
    aseqdump >"$OUT/aseqdump.txt" 2>&1 &
    DUMP_PID=$!
    sleep 0.5
    CLIENT=$(aconnect -o | awk '/^client [0-9]+: .aseqdump/{sub(":", "", $2); print $2; exit}')
    if [ -z "$CLIENT" ]; then echo "aseqdump started but its port was not found (aconnect -o)" >&2; exit 1; fi
    mkdir -p "$FAKE_HOME/.config"
    cat >"$FAKE_HOME/.config/QLM Velmora.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP defaultMidiOutput="aseqdump" defaultMidiOutputDevice="$CLIENT-0"/>
  </VALUE>
</PROPERTIES>
EOF
    echo "ALSA sequencer: receiving port aseqdump is $CLIENT:0, preselected as MIDI output"
else
    echo "ALSA sequencer: not available: $(head -c 300 "$OUT/seq-probe.txt" 2>/dev/null | tr '\n' ' ')"
    [ -e /dev/snd/seq ] || echo "  (/dev/snd/seq does not exist: the kernel has no ALSA sequencer here)"
fi

# --- the app -------------------------------------------------------------------------------
HOME="$FAKE_HOME" "$APP" >"$OUT/app.log" 2>&1 &
APP_PID=$!
read -r WX WY < <(wait_window "QLM Velmora") || { echo "the app window did not appear" >&2; exit 3; }
sleep 1.5
shot main

click_at $((WX + OPTIONS_XY[0])) $((WY + OPTIONS_XY[1]))
read -r MX MY < <(wait_window "menu") || { echo "the Options menu did not open" >&2; exit 3; }
click_at $((MX + MENU_FIRST_XY[0])) $((MY + MENU_FIRST_XY[1]))
read -r DX DY < <(wait_window "Audio/MIDI Settings") || { echo "the settings dialog did not open" >&2; exit 3; }
sleep 0.8
shot settings-dialog $((DX - 10)) $((DY - 20)) 540 260

click_at $((DX + MIDI_OUT_COMBO_XY[0])) $((DY + MIDI_OUT_COMBO_XY[1]))
sleep 0.8
shot midi-output-list $((DX - 10)) $((DY - 20)) 540 $((260 + 200))
xdotool key Escape; sleep 0.3           # closes the list
xdotool key Escape; sleep 0.5           # closes the dialog (it is modal)
if window_origin "Audio/MIDI Settings" >/dev/null; then
    id=$(xdotool search --onlyvisible --name "^Audio/MIDI Settings\$" | tail -1)
    xdotool key --window "$id" Escape; sleep 0.5
fi

# --- play the preview ----------------------------------------------------------------------
click_at $((WX + PLAY_XY[0])) $((WY + PLAY_XY[1]))
sleep 1
shot playing
sleep "$PLAY_SECONDS"
click_at $((WX + PLAY_XY[0])) $((WY + PLAY_XY[1]))
sleep 1

click_at $((WX + CLOSE_XY[0])) $((WY + CLOSE_XY[1]))
for i in $(seq 25); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null || APP_PID=""

if [ "$SEQ_OK" = 0 ]; then
    echo "dialog checked; MIDI delivery not checked (no ALSA sequencer)."
    exit 2
fi

kill "$DUMP_PID" 2>/dev/null; wait "$DUMP_PID" 2>/dev/null; DUMP_PID=""
ONS=$(grep -c "Note on" "$OUT/aseqdump.txt")
OFFS=$(grep -c "Note off" "$OUT/aseqdump.txt")
echo "received by aseqdump: $ONS note on, $OFFS note off (full log: $OUT/aseqdump.txt)"
grep -E "Note (on|off)" "$OUT/aseqdump.txt" | head -20
[ "$ONS" -gt 0 ] && exit 0
echo "no note arrived: is an audio output device selected and running?" >&2
exit 1
