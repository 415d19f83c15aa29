#!/usr/bin/env bash
# Builds the library and runs the demo program. Extra arguments go to the demo
# (for example --only=20, or an option a section documents).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target orvel_demo
exec ./build/default/examples/demo/orvel_demo "$@"
