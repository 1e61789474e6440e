#!/usr/bin/env bash
# Builds the Windows artefacts (scripts/build-windows.sh) and checks them under Wine:
#   - they need only DLLs that come with Windows and name no folder of the build machine;
#   - velmora-render.exe renders what the Linux build's velmora-render renders, for a table of
#     cases: every sample within 1e-6 of full scale (a few steps of 24 bits), the MIDI byte for byte;
#   - the Windows VST3, played under Wine from a host of our own built for Windows, plays what the
#     Linux VST3 plays from the same host built for Linux, and restores its saved state;
#   - the unit tests, built for Windows, pass under Wine;
#   - the Standalone starts under Wine, draws its window at 100 % and 200 % display scale, of which
#     pictures are kept (build-windows/render-check/standalone*.png), and closes when asked to.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/setup.sh
# xdotool finds the Standalone's window; xwd and netpbm take its picture.
packages+=(xdotool x11-apps netpbm)
install_missing_packages
# The Standalone needs a display: a virtual one when there is none. The Standalone opens at the
# largest of its window sizes that its screen holds, counted in the display scale's points, so the
# screen is large enough for the largest size (200 %) even at 200 % display scale: the window then
# opens at the same size in points at both scales, and its picture at 200 % is twice as large.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 4608x3200x24" "$PWD/scripts/test-windows.sh" "$@"
fi

scripts/build-windows.sh

BUILD_DIR=build
configure_and_build Release -- velmora-render velmora-compare-wav velmora-host-play Velmora_VST3
BUILD_DIR=build-windows
configure_and_build Release -- velmora-host-play

dist=dist/windows
work=build-windows/render-check
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

# Wine's own folder, made once; without its .NET and browser add-ons, which nothing here needs.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
"$wine" wineboot --init > /dev/null 2>&1
# A program that crashes ends with its backtrace on the console, instead of waiting on a dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f > /dev/null 2>&1
# Every JUCE window asks DXGI for the screens' refresh; Wine's DXGI sits on OpenGL, which on the
# virtual display fails now and then when many programs start at once, and JUCE 7.0.5 then crashes
# on the missing factory. Nothing here draws with the GPU, so Wine's DXGI runs without OpenGL.
"$wine" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d no3d /f > /dev/null 2>&1
# Programs open their windows on the X display itself, unless an earlier run stopped while its unit
# tests had a Wine desktop (below).
"$wine" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f > /dev/null 2>&1 || true
# A new prefix's first start once left two sets of Wine's own services running, and every test
# program then took some 20 s longer to start and end; the checks begin from one session started afresh.
"$wine" wineboot --shutdown > /dev/null 2>&1 || true
/usr/lib/wine/wineserver -w

passed=0
failed=0
# check NAME COMMAND...: runs one check, which prints its own reason when it fails.
check()
{
    local name="$1"
    shift
    local output
    if output="$("$@" 2>&1)"; then
        passed=$((passed + 1))
        echo "ok   $name${output:+: $output}"
    else
        failed=$((failed + 1))
        echo "FAIL $name: $output"
    fi
}

# The DLLs that every 64-bit Windows has; anything else would have to ship beside the files.
windows_dlls=(advapi32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 version
    wininet winmm ws2_32 wsock32)

needs_only_windows_dlls()
{
    local dll
    for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
        [[ " ${windows_dlls[*]} " == *" ${dll%.dll} "* ]] || { echo "imports $dll"; return 1; }
    done
}

names_no_build_folder()
{
    local found
    found="$(strings -a "$1" | grep -F -e "$PWD" -e /usr/ -e /home/ -e /tmp/ || true)"
    [ -z "$found" ] || { head -3 <<< "$found"; return 1; }
}

for artefact in "$dist/velmora-render.exe" "$dist/QLM Velmora.exe" \
    "$dist/QLM Velmora.vst3/Contents/x86_64-win/QLM Velmora.vst3"; do
    check "${artefact#"$dist/"} needs only Windows' DLLs" needs_only_windows_dlls "$artefact"
    check "${artefact#"$dist/"} names no build folder" names_no_build_folder "$artefact"
done

# NAME|OPTIONS: the default loop, each part alone, the other sample rates, two tempos, a random draw
# and a state that the plug-in saved.
cases=(
    "loop|"
    "kick|--part kick"
    "clap|--part clap"
    "hats|--part hats"
    "stabs|--part stabs"
    "44.1 kHz|--rate 44100"
    "96 kHz|--rate 96000"
    "96 BPM|--bpm 96"
    "150 BPM|--bpm 150"
    "random|--random 20240611"
    "saved state|--state tests/windows/song.state"
)

renders_alike()
{
    local name="$1" options=($2)
    local file="${name// /-}"
    # Checks run where errexit does not hold: each step stops the check itself.
    build/tools/velmora-render "${options[@]}" --wav "$work/linux/$file.wav" --midi "$work/linux/$file.mid" \
        > /dev/null || return 1
    "$wine" "$dist/velmora-render.exe" "${options[@]}" \
        --wav "$work/windows/$file.wav" --midi "$work/windows/$file.mid" > /dev/null || return 1
    cmp "$work/linux/$file.mid" "$work/windows/$file.mid" || return 1
    build/tests/windows/velmora-compare-wav "$work/linux/$file.wav" "$work/windows/$file.wav" 1e-6
}

for entry in "${cases[@]}"; do
    check "render ${entry%%|*}" renders_alike "${entry%%|*}" "${entry#*|}"
done

# The host prints what it played and how the restored state compared; only the comparison is shown.
hosts_alike()
{
    build/tools/velmora-host-play "build/Velmora_artefacts/Release/VST3/QLM Velmora.vst3" "$work/linux/host.wav" \
        > /dev/null || return 1
    "$wine" build-windows/tools/velmora-host-play.exe "$dist/QLM Velmora.vst3" "$work/windows/host.wav" \
        > /dev/null || return 1
    build/tests/windows/velmora-compare-wav "$work/linux/host.wav" "$work/windows/host.wav" 1e-6
}

check "VST3 played from a host, state restored" hosts_alike

# Under Wine 8.0 the window is drawn once and not again (JUCE 7.0.5 repaints on the display's
# vertical-blank signal, which Wine does not give). standalone_runs SCALE starts the Standalone with
# Windows' display scale set to SCALE %, waits for that first picture and keeps it, then closes the
# program as Windows does when asked to end it (WM_CLOSE to its windows, which is what taskkill
# without /f sends) and checks that it ended by itself, with status 0.
standalone_runs()
{
    local scale="$1" name="standalone"
    [ "$scale" -ne 100 ] && name="standalone@$((scale / 100))x"
    local shot="$work/$name.png" pnm="$work/$name.pnm" window="" colours=0 size
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $((96 * scale / 100)) /f > /dev/null 2>&1
    "$wine" "$dist/QLM Velmora.exe" > /dev/null 2>&1 &
    local pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^QLM Velmora$' | head -1)" || true
    # A window not drawn yet is one colour; the drawn one has thousands.
    for _ in $(seq 50); do
        [ -n "$window" ] || break
        xwd -silent -id "$window" | xwdtopnm 2> /dev/null > "$pnm" || break
        colours="$(ppmhist -noheader "$pnm" | wc -l)"
        [ "$colours" -gt 1000 ] && break
        sleep 0.2
    done

    "$wine" taskkill /im "QLM Velmora.exe" > /dev/null 2>&1 || true
    # Closed less than a few seconds after it opened, the program takes about 10 s under Wine to end
    # (the same before and after the window's exports changed), and several times that on a loaded
    # machine; the bound only keeps a program that never ends from holding up the run.
    local ended=no status=0 since=$SECONDS
    while [ $((SECONDS - since)) -lt 300 ]; do
        kill -0 "$pid" 2> /dev/null || { ended=yes; break; }
        sleep 0.1
    done
    local took=$((SECONDS - since))
    if [ "$ended" = yes ]; then
        wait "$pid" || status=$?
    else
        kill "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null || true
    fi

    [ -n "$window" ] || { echo "no window appeared"; return 1; }
    [ "$colours" -gt 1000 ] || { echo "the window was not drawn ($colours colours)"; return 1; }
    pnmtopng "$pnm" > "$shot"
    size="$(pnmfile "$pnm" | grep -o '[0-9]* by [0-9]*')"
    [ "$ended" = yes ] || { echo "drawn ($size), but still running 5 min after it was asked to close"; return 1; }
    [ "$status" -eq 0 ] || { echo "drawn ($size), but it ended with status $status"; return 1; }
    echo "$size pixels, $colours colours, in $shot; closed with status 0 after $took s"
}

# At 200 % the window is twice as wide and high as at 100 %, and drawn at that resolution.
scaled_twice()
{
    local one two
    one="$(pnmfile "$work/standalone.pnm" | grep -o '[0-9]* by [0-9]*')"
    two="$(pnmfile "$work/standalone@2x.pnm" | grep -o '[0-9]* by [0-9]*')"
    read -r w1 _ h1 <<< "$one"
    read -r w2 _ h2 <<< "$two"
    # The window's edge is a few pixels wide at either scale; the content inside it doubles exactly.
    local dw=$((w2 - 2 * w1)) dh=$((h2 - 2 * h1))
    [ "${dw#-}" -le 16 ] && [ "${dh#-}" -le 16 ] || { echo "$one at 100 %, $two at 200 %"; return 1; }
    echo "$one at 100 %, $two at 200 %"
}

check "Standalone draws its window and closes" standalone_runs 100
check "Standalone at 200 % display scale" standalone_runs 200
check "Standalone's window doubles at 200 %" scaled_twice
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1

# printed_nothing LOG: the tests in a CTest log whose program printed nothing at all.
printed_nothing()
{
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         /^Output:$/ { getline; getline; if ($0 == "<end of output>") print name }' "$1"
}

# The unit tests, built for Windows in the same folder (the JUCE modules are compiled once) and run
# under Wine: all of them but those that need Linux itself (the LV2 and X11 tests, the allocation
# count that replaces glibc's allocator, the hosts that load the Linux builds).
unit_tests_pass()
{
    local log="$work/unit-tests.log" passed=yes
    cmake -S . -B build-windows -DVELMORA_TESTS=ON > "$log" 2>&1 || { tail -20 "$log"; return 1; }
    cmake --build build-windows -j "$(nproc)" >> "$log" 2>&1 || { grep -m 20 -A 5 "error" "$log"; return 1; }
    # The test windows open on a Wine desktop of their own, as on Windows, where a desktop always
    # manages them: on a bare X display Wine waits for a window manager that never answers, which
    # made each question box of the window's tests take seconds.
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Tests /f > /dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Tests /t REG_SZ /d 1600x1200 /f > /dev/null 2>&1
    if ! ctest --test-dir build-windows --output-on-failure -j "$(nproc)" -LE by-hand >> "$log" 2>&1; then
        # Now and then Wine fails to start a program at all: it ends at once, before the test program
        # has printed a line. Where every failed test is such a one, they never ran, so they are
        # started once more, and said so; a test that ran and failed is never run again.
        local failed_tests unstarted
        failed_tests="$(sed -n '/The following tests FAILED/,$s/^\s*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | sort)"
        unstarted="$(comm -12 <(echo "$failed_tests") \
            <(printed_nothing build-windows/Testing/Temporary/LastTest.log | sort))"
        passed=no
        if [ -n "$unstarted" ] && [ "$failed_tests" = "$unstarted" ]; then
            echo "started again, as Wine had not started them: $(tr '\n' ' ' <<< "$unstarted")" | tee -a "$log"
            ctest --test-dir build-windows --output-on-failure -LE by-hand \
                -R "^($(paste -sd '|' <<< "$unstarted"))\$" >> "$log" 2>&1 && passed=yes
        fi
    fi
    "$wine" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f > /dev/null 2>&1
    if [ "$passed" = no ]; then
        sed -n '/The following tests FAILED/,$p' "$log" | head -40
        return 1
    fi
    grep -E "tests passed|Total Test time|started again" "$log" | tr '\n' ' '
}

check "unit tests under Wine" unit_tests_pass

# Wine's server lingers for a moment after the last program; nothing is left running.
/usr/lib/wine/wineserver -w

echo "Windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
