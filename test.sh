#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; exits non-zero on any failure.
#   ./test.sh          the optimised build's tests, the Windows build checked under Wine, then the
#                      checked builds: AddressSanitizer and UndefinedBehaviorSanitizer over every test,
#                      the fuzzers for a bounded number of runs, and the ThreadSanitizer run of the
#                      editor against a playing processor
#   ./test.sh --quick  the optimised build's tests only
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh


install_missing_packages

echo "== Release build and tests"
BUILD_DIR=build
configure_and_build Release
headless ctest --test-dir build --output-on-failure -j "$(nproc)" -LE by-hand

[ "${1:-}" = "--quick" ] && exit 0

echo "== Windows build (MinGW-w64), checked under Wine"
scripts/test-windows.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the fuzzers) and tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
BUILD_DIR=build-asan CC=clang CXX=clang++ \
    configure_and_build Release -DVELMORA_SANITIZE=address -DVELMORA_FUZZ=ON
headless ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE by-hand

# Runs per target, 30 to 60 s each here, from a fixed seed so that a run over the same build is repeatable.
declare -A fuzz_runs=([state]=80000 [cli]=800000 [values]=1000000)
echo "== Fuzzing from a fixed seed"
for target in state cli values; do
    corpus="build-asan/fuzz/corpus-$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp fuzz/corpus/$target/* "$corpus/"
    log="build-asan/fuzz/fuzz-$target.log"
    if ! (cd build-asan/fuzz && "./velmora-fuzz-$target" -seed=1 -runs="${fuzz_runs[$target]}" -timeout=10 \
        -print_final_stats=1 "corpus-$target" > "fuzz-$target.log" 2>&1); then
        tail -n 60 "$log"
        echo "fuzz target $target failed"
        exit 1
    fi
    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" | sed "s/^/$target: /"
done

echo "== ThreadSanitizer: editor timer against a playing processor"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
BUILD_DIR=build-tsan
configure_and_build Release -DVELMORA_SANITIZE=thread -- velmora-thread-test
headless build-tsan/tests/reliability/velmora-thread-test

echo "All test stages passed."
