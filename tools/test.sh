#!/usr/bin/env bash
# Builds and runs the whole test suite: the host build, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, the fuzzers for a bounded time, and the 32-bit ARM
# cross build under qemu-arm, with and without ASan + UBSan. Installs missing Debian packages first
# (needs root for that).
#
#   tools/test.sh                 every configuration
#   tools/test.sh default tsan    only the named presets
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh --all

jobs=$(nproc)
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

presets=("$@")
if (( ${#presets[@]} == 0 )); then
    presets=(default asan tsan fuzz armhf-asan armhf)
fi

for preset in "${presets[@]}"; do
    echo
    echo "=== ${preset} ==="
    if [[ "$preset" == "fuzz" ]]; then
        if [[ -x tools/run-fuzzers.sh ]]; then
            bash tools/run-fuzzers.sh
        fi
        continue
    fi
    cmake --workflow --preset "$preset"
done
