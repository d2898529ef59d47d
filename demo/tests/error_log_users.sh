#!/usr/bin/env bash
# The programs' error log when more than one user runs them: each user has a default log of their own
# in the shared temporary directory, and a program whose job needs no log goes on with a warning that
# names VEK_MX_ERRORFILE when its log cannot be opened. The second user is "nobody", run with setpriv
# when the test runs as root; otherwise that part is skipped.
# Usage: error_log_users.sh <build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 1777 "$work"
export TMPDIR=$work ORX_DB_DIR=$work ORX_SYNCHRONOUS=OFF
unset VEK_MX_ERRORFILE VEK_MX_TRACEFILE VEK_MX_TRACELEVEL VEK_TRACEFILE VEK_TRACELEVEL
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expected='Database "LOGS" is not enabled for either VQ Scoring or VQ Modeling.'

"$build/platform/orx/orxsql" create LOGS > /dev/null
chmod 666 "$work/LOGS.db"

# The first user's run leaves its default log behind.
"$build/tools/vekdbstatus" LOGS > "$work/out" 2> "$work/err" || fail "first user: exit $?: $(cat "$work/err")"
[ "$(tail -n1 "$work/out")" = "$expected" ] || fail "first user printed: $(cat "$work/out")"
[ -f "$work/vekMxError.$(id -un).log" ] || fail "no default log vekMxError.$(id -un).log"

# A second user runs beside it, with a default log of its own.
# "nobody" must reach the programs: a build tree below a private home directory is out of its reach.
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && id nobody > /dev/null 2>&1 &&
   as_nobody test -x "$build/tools/vekdbstatus"; then
  status=0
  as_nobody "$build/tools/vekdbstatus" LOGS \
    > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 0 ] || fail "second user: exit $status: $(cat "$work/err")"
  [ "$(tail -n1 "$work/out")" = "$expected" ] || fail "second user printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "second user warned: $(cat "$work/err")"
else
  echo "skipped: the second user needs root, setpriv and a build tree that user \"nobody\" can reach"
fi

# A default log that cannot be opened (here a directory in its place) leaves the program working, with
# a warning that names the variable setting another file.
rm -f "$work/vekMxError.$(id -un).log"
mkdir "$work/vekMxError.$(id -un).log"
status=0
"$build/tools/vekdbstatus" LOGS > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 0 ] || fail "unopened log: exit $status"
[ "$(tail -n1 "$work/out")" = "$expected" ] || fail "unopened log printed: $(cat "$work/out")"
grep -q "cannot be opened for appending. Set VEK_MX_ERRORFILE" "$work/err" || fail "no warning: $(cat "$work/err")"
[ "$failures" = 0 ]
