#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=build
source scripts/setup.sh

install_missing_packages
configure_and_build Release

run_headless=()
[ -z "${DISPLAY:-}" ] && run_headless=(xvfb-run -a)
"${run_headless[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
