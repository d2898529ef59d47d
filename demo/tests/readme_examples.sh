#!/usr/bin/env bash
# Runs the README's examples as a user would after the quick start, twice in a row as a user who starts
# again does: each pass runs the demonstration on the given build itself, then every `sh` block of the
# Tools and the Mining step by step sections in order, in one shell, from a copy of the project's root
# (the sources linked, a build directory of its own that links the built directories). The databases
# are those of the build's own folder build/databases: the first pass runs the demonstration with
# ORX_DB_DIR unset, so that it finds that folder by itself as the main job does, the second with
# ORX_DB_DIR naming it. The files the examples write stay out of the build and the sources. The
# build's libraries and programs must all be there still at the end, and a database that the
# demonstration did not make must survive it.
# A command that fails fails the test; a block without a language that follows an `sh` block is output
# that block must print: its lines, in their order and one after the other (blank lines and the
# programs' progress lines of dots aside), among what the block wrote to its standard output and error; an `sql` block must be the text of a file in
# examples/.
# Usage: readme_examples.sh <source directory> <build directory>
set -eo pipefail
_rt_src=$(cd "$1" && pwd)
_rt_build=$(cd "$2" && pwd)
_rt_root=$(mktemp -d)
_rt_work=$_rt_root/.readme
_rt_log=
_rt_trace=
# A failing command ends the script inside a block's redirection: the report goes to the saved output.
exec 3>&1 4>&2
trap '_rt_rc=$?; exec 1>&3 2>&4; set +x
  if [ $_rt_rc -ne 0 ] && [ -n "$_rt_trace" ]; then echo "--- commands of the failing step:"; cat "$_rt_trace"; fi
  if [ $_rt_rc -ne 0 ] && [ -n "$_rt_log" ]; then echo "--- output of the failing step:"; cat "$_rt_log"; fi
  rm -rf "$_rt_root"; exit $_rt_rc' EXIT

for _rt_entry in "$_rt_src"/*; do
  case $(basename "$_rt_entry") in build*) continue ;; esac
  ln -s "$_rt_entry" "$_rt_root/"
done
mkdir -p "$_rt_root/build" "$_rt_root/tmp" "$_rt_work"
for _rt_entry in "$_rt_build"/*/; do
  _rt_entry=${_rt_entry%/}
  [ "$(basename "$_rt_entry")" = databases ] || ln -s "$_rt_entry" "$_rt_root/build/"
done
# The main job's own database folder, where a user following the README finds DEMO.
_rt_databases=$_rt_build/databases
mkdir -p "$_rt_databases"
ln -s "$_rt_databases" "$_rt_root/build/databases"
# What the build made: its libraries, modules, test programs and the programs a user runs.
_rt_products=$_rt_work/products.txt
{ find "$_rt_build" -path "$_rt_build/databases" -prune -o -path '*/CMakeFiles' -prune -o -type f \
    \( -name '*.a' -o -name '*.so' -o -name '*_tests' \) -print; ls -d "$_rt_build"/bin/* 2> /dev/null; } |
  sort > "$_rt_products"
[ -s "$_rt_products" ] || { echo "no libraries or programs in $_rt_build"; exit 1; }
export TMPDIR=$_rt_root/tmp
unset ORX_DB_DIR ORX_ROUTINE_PATH VEK_MX_TRACEFILE VEK_MX_TRACELEVEL VEK_TRACEFILE VEK_TRACELEVEL

# The blocks of the two sections, numbered in order, with their indentation taken off.
awk -v dir="$_rt_work" '
  /^## / { tools = ($0 == "## Tools" || $0 == "## Mining step by step") ; next }
  !tools { next }
  !inblock && /^ *```/ {
    indent = index($0, "`") - 1; lang = substr($0, indent + 4); if (lang == "") lang = "out";
    file = sprintf("%s/%03d.%s", dir, ++n, lang); printf "" > file; inblock = 1; next
  }
  inblock && /^ *```$/ { close(file); inblock = 0; next }
  inblock { print substr($0, indent + 1) >> file }
' "$_rt_src/README.md"
ls "$_rt_work"/*.sh > /dev/null

_rt_orxsql=$_rt_build/platform/orx/orxsql
_rt_other=KEEP$$
_rt_logs=$_rt_root/logs # apart from the blocks, which the passes list by their numbers
mkdir -p "$_rt_logs"
for _rt_pass in 1 2; do
  echo "== pass $_rt_pass: the demonstration (the quick start's scripts/demo.sh) on the build itself"
  _rt_log=$_rt_work/demo.$_rt_pass.log
  rm -f "$_rt_databases/$_rt_other.db"
  ORX_DB_DIR=$_rt_databases "$_rt_orxsql" create $_rt_other > "$_rt_log" 2>&1
  if [ $_rt_pass = 1 ]; then
    (unset ORX_DB_DIR; bash "$_rt_src/demo/run.sh" "$_rt_build") > "$_rt_log" 2>&1
  else
    ORX_DB_DIR=$_rt_root/build/databases bash "$_rt_src/demo/run.sh" "$_rt_build" > "$_rt_log" 2>&1
  fi
  [ -f "$_rt_databases/DEMO.db" ] || { echo "the demonstration left no DEMO.db in $_rt_databases"; exit 1; }
  [ -f "$_rt_databases/$_rt_other.db" ] || { echo "the demonstration deleted the database $_rt_other beside its own"; exit 1; }
  rm "$_rt_databases/$_rt_other.db"

  cd "$_rt_root"
  _rt_last=
  for _rt_block in "$_rt_work"/[0-9]*; do
    _rt_name=$(basename "$_rt_block")
    case $_rt_name in
      *.sh)
        echo "== pass $_rt_pass, README block $_rt_name"
        sed 's/^/  /' "$_rt_block"
        _rt_log=$_rt_logs/$_rt_name.$_rt_pass.log
        _rt_last=$_rt_log
        # The commands are traced apart from what they print, which the shown output is compared with.
        _rt_trace=$_rt_logs/$_rt_name.$_rt_pass.trace
        exec 5> "$_rt_trace"
        BASH_XTRACEFD=5
        { set -x; source "$_rt_block"; { set +x; } 2> /dev/null; } > "$_rt_log" 2>&1
        unset BASH_XTRACEFD
        _rt_trace= ;;
      *.out)
        _rt_log=$_rt_last
        awk 'NR == FNR { if ($0 != "") shown[n++] = $0; next }
             $0 != "" && $0 !~ /^\.+$/ { printed[m++] = $0 }
             END { for (i = 0; i + n <= m; i++) { for (j = 0; j < n && printed[i + j] == shown[j]; j++) {}
                                                  if (j == n) exit 0 }
                   exit 1 }' "$_rt_block" "$_rt_last" ||
          { echo "README block $_rt_name: the block before it did not print these lines one after the other:"
            cat "$_rt_block"; exit 1; } ;;
      *.sql)
        _rt_log=
        _rt_text=$(< "$_rt_block")
        _rt_found=0
        for _rt_file in "$_rt_src"/examples/*.sql; do
          [[ "$(< "$_rt_file")" == *"$_rt_text"* ]] && _rt_found=1
        done
        [ $_rt_found = 1 ] || { echo "README block $_rt_name is the text of no file in examples/"; exit 1; } ;;
      *)
        _rt_log=
        echo "README block $_rt_name: a block of an unknown kind in the examples"; exit 1 ;;
    esac
  done

  # The calls of the examples left their results in the tables.
  _rt_log=$_rt_work/tables.$_rt_pass.log
  ORX_DB_DIR=$_rt_databases "$_rt_orxsql" DEMO "SELECT COUNT(*) AS N FROM MINING.RULEMODELS WHERE ID = 'my_rules'" \
    "SELECT COUNT(*) AS N FROM MINING.MODELS WHERE ID = 'm1'" > "$_rt_log" 2>&1
  [ "$(grep -cx '1' "$_rt_log")" = 2 ] || { echo "the rule model my_rules or the model m1 is missing"; exit 1; }
done

# Neither the demonstration nor the examples took anything away from the build.
_rt_log=
while IFS= read -r _rt_file; do
  [ -e "$_rt_file" ] || { echo "the build lost $_rt_file"; exit 1; }
done < "$_rt_products"
echo "== every example of the README ran, and the build is whole"
