#!/usr/bin/env bash
# The main job: sets up, builds, and runs a demonstration of what Delvora can do today.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# "Grüße aus Köln, café ½" in Windows code page 1252, as a file from an older system would hold it.
printf 'Gr\xfc\xdfe aus K\xf6ln,  caf\xe9 \xbd\n' > "$work/greeting.txt"
echo "== A code-page 1252 text read by vekconv, German locale"
"$top/build/demo/vekconv" 1252 "$work/greeting.txt" de DE
