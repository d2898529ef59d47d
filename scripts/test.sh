#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then (unless VEK_SKIP_SANITIZE=1) the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Each test program runs as a
# few shards (see vek_add_gtests in CMakeLists.txt); the test databases skip syncs to disk.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
jobs=$(nproc)

bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$top/build" --output-on-failure --no-tests=error -j"$jobs"

if [ "${VEK_SKIP_SANITIZE:-0}" != 1 ]; then
  bash "$top/scripts/build.sh" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_BENCHMARKS=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure --no-tests=error -j"$jobs"
fi
