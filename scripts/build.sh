#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR) as $BUILD_TYPE
# (RelWithDebInfo when unset). Arguments name the targets to build; none
# builds everything. $CMAKE_ARGS adds configure options.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck disable=SC2086 # CMAKE_ARGS is a list of options
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" "${targets[@]}"
