#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  libbrotli-dev libssl-dev libgumbo-dev libsqlite3-dev libsodium-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # running without a display, and the window tests
  xvfb xauth dbus dbus-x11 at-spi2-core webkit2gtk-driver xdotool x11-utils imagemagick xclip
  fonts-dejavu-core python3
  # stand-ins for the desktop portal and the login manager in the sleep-inhibitor tests
  python3-dbus python3-gi
  # the updater's tests: a throwaway certificate authority and signatures
  openssl minisign
  # the single-instance tests: a window manager, and the desktop's link association
  openbox wmctrl xdg-utils libglib2.0-bin desktop-file-utils
)

# The start-up benchmark also compares with Chromium, the update benchmark with curl; only they need those.
[[ ${ZT_BENCH:-} == 1 ]] && packages+=(chromium curl)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The interface's packages, again only when the lock file changed since.
ui="$root/ui"
if [[ -f "$ui/package-lock.json" ]] && ! cmp -s "$ui/package-lock.json" "$ui/node_modules/.installed-lock.json"; then
  command -v npm >/dev/null || { echo "npm is needed for the interface (Node.js 20)" >&2; exit 1; }
  (cd "$ui" && npm ci --no-audit --no-fund && cp package-lock.json node_modules/.installed-lock.json)
fi
