# Sourced by the tests that run the shipped routine libraries in the database process, with the source
# and build directories as $1 and $2: sets src and build, a work folder (removed at exit) for the
# databases and temporary files, the library path of the build's routine libraries, the examples as
# import directory, no trace files, orxsql, and a failure counter with fail().
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work ORX_DB_DIR=$work ORX_SYNCHRONOUS=OFF
export ORX_ROUTINE_PATH=$build/engine:$build/scoring:$build/settings:$build/platform/appdata
export VEK_IMPORT_DIR=$src/examples
unset VEK_MX_TRACEFILE VEK_MX_TRACELEVEL VEK_TRACEFILE VEK_TRACELEVEL
orxsql=$build/platform/orx/orxsql
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
