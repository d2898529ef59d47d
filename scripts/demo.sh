#!/usr/bin/env bash
# The main job: sets up, builds what the demonstration and the tools of the README need, and runs the
# demonstration (demo/run.sh), which leaves its database in build/databases.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
VEK_TARGETS="vektools vekengine orxtestroutines orxsamples vekscoreclass vekscoreseg vekscoreassoc vekappdata veksettings" \
  bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash "$top/demo/run.sh" "$top/build"
