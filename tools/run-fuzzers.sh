#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang-14) and runs each for a bounded time, starting
# from its committed seed corpus in fuzz/corpus/<target>. Inputs the fuzzer finds go to a scratch
# directory, never into the committed corpus; a crashing input is kept in build/fuzz/artifacts/.
# Exits nonzero when a target crashes, leaks or trips a sanitizer.
#
#   tools/run-fuzzers.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(cpu_freq_stats_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-5}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
    seeds=fuzz/corpus/${target%_fuzzer}
    mkdir -p "$scratch/$target"
    echo "=== $target: ${seconds}s from $seeds ==="
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$scratch/$target" "$seeds"
done
