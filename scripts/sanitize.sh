#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $BUILD_DIR) and runs the display-free and process tests there; any leak
# or undefined behaviour fails the test that met it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
bash "$root/scripts/setup.sh"
# Warnings stay warnings here: GCC's flow analysis sees through sanitizer code
# badly (false -Wmaybe-uninitialized in std::regex and std::function); the
# normal test build is where warnings are errors.
BUILD_DIR="$build" CMAKE_ARGS="-DZT_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF ${CMAKE_ARGS:-}" \
  bash "$root/scripts/build.sh"
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# AddressSanitizer's operator new ends the process itself and never reaches the
# program's own new handler, so the out-of-memory test runs only unsanitized.
ctest --output-on-failure --timeout 300 -j "$(nproc)" --label-exclude "^(e2e|ui)$" \
  --exclude-regex "^StartupProcess\.MemoryExhaustionNamesTheSizeAndEndsAtOnce$"
