#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, only those that are missing. Run as root.
#
#   tools/install-deps.sh            host build, tests, benchmarks, demo
#   tools/install-deps.sh --all      also the 32-bit ARM cross build and the fuzzers
set -euo pipefail

packages=(cmake ninja-build g++ binutils pkg-config lld
          libjsoncpp-dev libtinyxml2-dev libgtest-dev libbenchmark-dev)
with_cross=0
if [[ "${1:-}" == "--all" ]]; then
    with_cross=1
    packages+=(clang-14 libclang-rt-14-dev
               g++-arm-linux-gnueabihf qemu-user
               libjsoncpp-dev:armhf libtinyxml2-dev:armhf libgtest-dev:armhf)
fi

need_update=0
if (( with_cross )) && ! dpkg --print-foreign-architectures | grep -qx armhf; then
    [[ $(id -u) -eq 0 ]] || { echo "install-deps: run as root to add the armhf architecture" >&2; exit 1; }
    dpkg --add-architecture armhf
    need_update=1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
