#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display it starts a
# virtual one, so the program can be seen starting and staying up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
# Only the program and what it is made of: no tests, no benchmarks.
BUILD_DIR="$build" bash "$root/scripts/build.sh" zelk-trelvo
program="$build/host/zelk-trelvo"

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi

display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
echo "No display was set: running on the virtual display :$display (screenshot: DISPLAY=:$display import -window root shot.png)."
echo "Stop the program with Ctrl-C."
DISPLAY=":$display" dbus-run-session -- "$program" "$@"
