#!/usr/bin/env bash
# Runs the cancel latency benchmark pinned to two processors, first quiet, then beside a busy loop on
# each of the two, and prints the machine's load before each run.
# Usage: bench/cancel_latency.sh [build directory] [processor list, default 0,1] [benchmark arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cpus=${2:-0,1}
shift $(( $# > 2 ? 2 : $# )) || true
program=$build/bench/bench_cancel_latency_bench
[ -x "$program" ] || { echo "no $program: build the target bench_cancel_latency_bench" >&2; exit 2; }

busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2> /dev/null || true; done
  busy=()
}
trap stop_busy EXIT

echo "== quiet, pinned to processors $cpus; $(uptime)"
taskset -c "$cpus" "$program" --benchmark_report_aggregates_only=true "$@"

for cpu in ${cpus//,/ }; do
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  busy+=($!)
done
echo "== loaded (a busy loop on each of processors $cpus); $(uptime)"
taskset -c "$cpus" "$program" --benchmark_report_aggregates_only=true "$@"
stop_busy
