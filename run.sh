#!/usr/bin/env bash
# Installs what is missing, builds in Release, installs the plug-in where hosts look and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=build
source scripts/setup.sh

install_missing_packages
configure_and_build Release

artefacts="$BUILD_DIR/Velmora_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QLM Velmora.vst3"
cp -r "$artefacts/VST3/QLM Velmora.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QLM Velmora.vst3"

mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/QLM Velmora.lv2"
cp -r "$artefacts/LV2/QLM Velmora.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.lv2/QLM Velmora.lv2"

# The main job without a DAW: the default loop as WAV and MIDI, under the plug-in's export names.
"$BUILD_DIR/tools/velmora-render" --out out

# With a screen, open the plug-in as a standalone app as well.
if [ -n "${DISPLAY:-}" ]; then
    "$artefacts/Standalone/QLM Velmora"
fi
