#!/usr/bin/env bash
# Looks at the built LV2 bundle with lilv's own tools (Debian's lilv-utils), as Linux hosts see it:
# lv2ls must list the plug-in's address, and lv2info must show its name, its ten audio outputs (the
# main pair, then a pair per part that hosts may leave unconnected), the control ports every LV2 host
# drives, and a control port for each of the 27 parameters.
#   scripts/check-lv2.sh [folder holding "QLM Velmora.lv2"]
# Exits 77 (skipped) without lilv-utils: it is a check to run by hand, not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

folder="$(cd "${1:-build/Velmora_artefacts/Release/LV2}" && pwd)"
uri="https://quillmere.example/plugins/velmora"

if ! command -v lv2ls >/dev/null || ! command -v lv2info >/dev/null; then
    echo "lilv-utils is not installed (apt-get install lilv-utils)"
    exit 77
fi

fail() { echo "check-lv2: $*" >&2; exit 1; }

export LV2_PATH="$folder"
lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri in $folder"

info="$(lv2info "$uri")"
grep -q "Name: *QLM Velmora$" <<<"$info" || fail "lv2info shows no name \"QLM Velmora\""
for symbol in audio_out_{1..10} in out freeWheeling enabled; do
    grep -q "Symbol: *$symbol$" <<<"$info" || fail "lv2info lists no port \"$symbol\""
done

optional="$(grep -A4 "Symbol: *audio_out_" <<<"$info" | grep -c "connectionOptional")"
[ "$optional" -eq 8 ] || fail "$optional audio outputs may be left unconnected, not the 8 of the parts"

parameters="$(grep -c "Symbol: *vm_" <<<"$info")"
[ "$parameters" -eq 27 ] || fail "lv2info lists $parameters parameter ports, not 27"

echo "check-lv2: $uri with its ports and 27 parameter ports"
