#!/usr/bin/env bash
# Configures and builds Delvora with CMake + Ninja (ccache when present).
# Usage: scripts/build.sh [build directory] [extra CMake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "$@"
else
  cmake "$dir" "$@" > /dev/null
fi
cmake --build "$dir" -- -j"$(nproc)"
