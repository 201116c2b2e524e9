#!/usr/bin/env bash
# Shows that a machine with no usable Node.js gets the interface built and
# tested: in a fresh clone of this commit, with no node, npm or npx on PATH,
# scripts/setup.sh brings its own Node.js, and the interface's export and
# tests run on it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Everything of the system's command folders but Node.js.
mkdir "$work/bin"
for folder in /usr/local/bin /usr/bin /usr/sbin; do
  for tool in "$folder"/*; do
    name=$(basename "$tool")
    case $name in node | nodejs | npm | npx | corepack) continue ;; esac
    [[ -e $work/bin/$name ]] || ln -s "$tool" "$work/bin/$name"
  done
done
export PATH=$work/bin
if command -v node >/dev/null || command -v npm >/dev/null; then
  echo "check_without_node: a node is still on PATH" >&2
  exit 1
fi

git clone --quiet "$root" "$work/source"
bash "$work/source/scripts/setup.sh"
node="$work/source/.tools/node/bin/node"
echo "check_without_node: the project's own Node.js is $("$node" --version)"
cmake -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" --target ui_export
test -f "$work/source/ui/out/index.html"
cd "$work/build" && ctest --output-on-failure -R '^ui\.unit$'
