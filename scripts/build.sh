#!/usr/bin/env bash
# Configures and builds Delvora with CMake + Ninja (ccache when present).
# Usage: scripts/build.sh [build directory] [extra CMake arguments...]
# VEK_TARGETS (space-separated target names) builds only those targets instead of everything;
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of parallel jobs (default: the number of processors).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "$@"
else
  cmake "$dir" "$@" > /dev/null
fi
targets=()
if [ -n "${VEK_TARGETS:-}" ]; then
  read -r -a names <<< "$VEK_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
