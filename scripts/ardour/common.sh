# shellcheck shell=bash disable=SC2154  # here, build, out and step_script come from the driver
# What velmora-in-ardour.sh, velmora-midi-out.sh and velmora-notes-in-ardour.sh share: finding the
# built bundles, installing them where a headless Ardour 7 (Debian's ardour, its Lua host
# ardour7-lua) looks for them, and running one step of a Lua script in a process of its own.
# Sourced, not run; the driver sets
#   here  this folder        build  the build folder        out  the output folder
# before calling these functions.

lv2="$build/Velmora_artefacts/Release/LV2/QLM Velmora.lv2"
vst3="$build/Velmora_artefacts/Release/VST3/QLM Velmora.vst3"
render="$build/tools/velmora-render"

# The Lua scripts load common.lua from here.
export VELMORA_ARDOUR_SCRIPTS="$here"

command -v ardour7-lua >/dev/null || { echo "ardour7-lua not found (apt-get install ardour)" >&2; exit 1; }

built() {
    [ -f "$lv2/manifest.ttl" ] && [ -x "$render" ] && compgen -G "$vst3/Contents/x86_64-linux/*.so" >/dev/null
}

# need_build MINUTES: the LV2 and VST3 bundles and velmora-render must be there; a build still running
# is waited for MINUTES (then a few seconds more, for the linker to finish writing). With 0 they must
# be there already.
need_build() {
    local deadline=$(( $(date +%s) + 60 * $1 ))
    until built; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "no built bundles or velmora-render in $build" >&2; exit 1; }
        sleep 20
    done
    [ "$1" -eq 0 ] || sleep 5
}

# Installs the LV2 and VST3 bundles into ~/.lv2 and ~/.vst3 (replacing what is there) and the export
# preset "Velmora: WAV float @ session rate" next to Ardour's own.
install_bundles() {
    mkdir -p "$out" ~/.lv2 ~/.vst3 ~/.config/ardour7/export
    rm -rf ~/.lv2/"QLM Velmora.lv2" ~/.vst3/"QLM Velmora.vst3"
    cp -a "$lv2" ~/.lv2/
    cp -a "$vst3" ~/.vst3/
    cp "$here/velmora-float.preset" ~/.config/ardour7/export/

    # ardour7-lua does not scan VST3 plug-ins itself, it reads the index that Ardour's scanner keeps
    # in ~/.cache/ardour7/vst: write that entry now (forced, so a rebuilt bundle is indexed again).
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f ~/.vst3/"QLM Velmora.vst3"
}

# step LOG ARGS...: runs "ardour7-lua $step_script ARGS..." until it prints DONE, keeping its output as
# $out/LOG.log and showing what step_summary picks from it.
# ardour7-lua 7.3 dies now and then with a corrupted heap around its session export, also with a
# session holding no plug-in at all: so each step runs in a process of its own and is tried again
# (its failed tries are kept as LOG-N.log). A failed "create" leaves no half-made session behind.
step() {
    local log="$1"; shift
    local try status
    for try in 1 2 3 4 5 6; do
        status=0
        stdbuf -oL ardour7-lua "$step_script" "$@" </dev/null >"$out/$log-$try.log" 2>&1 || status=$?
        if [ "$status" -eq 0 ] && grep -qx DONE "$out/$log-$try.log"; then
            mv "$out/$log-$try.log" "$out/$log.log"
            step_summary "$out/$log.log"
            return 0
        fi
        echo "  ($log: try $try failed, status $status: $(grep -v 'call-slot' "$out/$log-$try.log" | tail -1))"
        [ "$1" = create ] && rm -rf "$out/session"
    done
    echo "$log failed $try times, see $out/$log-*.log" >&2
    return 1
}
