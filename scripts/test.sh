#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then (unless VEK_SKIP_SANITIZE=1) the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Each test program runs as a
# few shards (see vek_add_gtests in CMakeLists.txt); the test databases skip syncs to disk. Both
# builds treat a compiler warning in our code as an error (VEK_WERROR), so that a new warning fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
jobs=$(nproc)

# build <directory> <CMake arguments...>: builds with warnings as errors; a build that stops at a
# warning says so.
build() {
  local log
  log=$(mktemp)
  if ! bash "$top/scripts/build.sh" "$@" -DVEK_WERROR=ON 2>&1 | tee "$log"; then
    if grep -q -- '\[-Werror' "$log"; then
      echo "scripts/test.sh: the build stopped at a compiler warning, which the tests' builds take for an error"
      echo "(VEK_WERROR=ON); the lines marked [-Werror=...] above name it. Mend its cause rather than switch the"
      echo "warning off. A -Wsubobject-linkage warning on a test: the test files compile in unity batches, so a"
      echo "test fixture, and any type its bases or members name, must stand outside the anonymous namespace."
    fi
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

build "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$top/build" --output-on-failure --no-tests=error -j"$jobs"

if [ "${VEK_SKIP_SANITIZE:-0}" != 1 ]; then
  build "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_BENCHMARKS=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure --no-tests=error -j"$jobs"
fi
