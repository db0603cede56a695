#!/usr/bin/env bash
# Shared by scripts/fuzz_library.sh and scripts/fuzz_settings.sh: time-boxed
# random fuzzing of the libFuzzer targets of one group, as registered by the
# build (cmake/QuarlinFuzz.cmake writes <build>/fuzz-targets/<target>).
#
#   fuzz_main <group> <seconds> [extra libFuzzer options...]
#
# Per target: new inputs go to build/fuzz-corpus/<target> (its own folder,
# read together with the target's seed corpus in the repository), crash files
# to build/fuzz-artifacts/<target>, worker logs (fuzz-N.log) and the coverage
# timeline to build/fuzz-logs/<target>. At the end it prints, per target, the
# executions, the coverage at the start and where it settled, the timeline and
# any finding; the exit status is 1 when a target found something.
#
# Environment:
#   QUARLIN_FUZZ_TARGETS="a b"  the targets to run (default: the whole group)
#   QUARLIN_FUZZ_JOBS=N         workers per target (default 1)
#   QUARLIN_FUZZ_PARALLEL=1     run the targets at the same time, so one
#                               period of wall time covers all of them
#   QUARLIN_FUZZ_SAMPLE=S       seconds between coverage samples (default 60)
#   QUARLIN_FUZZ_DUMP=1         a target prints the decoded input (replaying)
#   QUARLIN_JOBS=N              build parallelism (default: every core)
#   QUARLIN_TEST_BUILD=dir      the clang test build (default build/test)
set -euo pipefail

fuzz_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build=${QUARLIN_TEST_BUILD:-$fuzz_here/build/test}

# Value of key in a target's description file.
fuzz_field() {
  sed -n "s/^$2=//p" "$fuzz_build/fuzz-targets/$1"
}

# The last "#N ... cov: C ft: F corp: ..." line of a worker log as "N C F corp".
fuzz_last_stats() {
  grep -aE '^#[0-9]+[[:space:]]+(INITED|NEW|REDUCE|pulse|DONE|RELOAD)' "$1" 2>/dev/null | tail -n 1 |
    awk '{ n = substr($1, 2); for (i = 1; i <= NF; ++i) { if ($i == "cov:") c = $(i + 1); if ($i == "ft:") f = $(i + 1); if ($i == "corp:") p = $(i + 1) } print n, c, f, p }'
}

# Sum of executions and the largest coverage over a target's worker logs.
fuzz_target_stats() {
  local logs=$1 execs=0 cov=0 ft=0 corp="" line n c f p
  for log in "$logs"/fuzz-*.log; do
    [ -f "$log" ] || continue
    line=$(fuzz_last_stats "$log")
    [ -n "$line" ] || continue
    read -r n c f p <<<"$line"
    execs=$((execs + n))
    if [ "${c:-0}" -gt "$cov" ]; then cov=$c; fi
    if [ "${f:-0}" -gt "$ft" ]; then ft=$f; corp=$p; fi
  done
  echo "$execs $cov $ft $corp"
}

# Appends "<elapsed s> <execs> <cov>" to the timeline every sample period
# while the target's fuzzer runs.
fuzz_sample() {
  local logs=$1 pid=$2 period=$3 start=$SECONDS stats
  while kill -0 "$pid" 2>/dev/null; do
    sleep "$period" &
    wait $! || true
    stats=$(fuzz_target_stats "$logs")
    echo "$((SECONDS - start)) ${stats% * *}" >>"$logs/timeline"
  done
}

fuzz_run_target() {
  local target=$1 seconds=$2
  shift 2
  local binary seeds max_len timeout corpus artifacts logs workers
  binary=$(fuzz_field "$target" binary)
  seeds=$(fuzz_field "$target" seeds)
  max_len=$(fuzz_field "$target" max_len)
  timeout=$(fuzz_field "$target" timeout)
  corpus=$fuzz_here/build/fuzz-corpus/$target
  artifacts=$fuzz_here/build/fuzz-artifacts/$target
  logs=$fuzz_here/build/fuzz-logs/$target
  workers=${QUARLIN_FUZZ_JOBS:-1}
  mkdir -p "$corpus" "$artifacts" "$logs"
  rm -f "$logs"/fuzz-*.log "$logs/timeline" "$logs/started"
  touch "$logs/started"
  echo "== $target: ${seconds}s, $workers worker(s)"
  local start=$SECONDS
  (cd "$logs" && exec "$binary" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
     -max_len="$max_len" -jobs="$workers" -workers="$workers" -artifact_prefix="$artifacts/" "$@" \
     "$corpus" "$seeds") >"$logs/main.log" 2>&1 &
  local pid=$!
  fuzz_sample "$logs" "$pid" "${QUARLIN_FUZZ_SAMPLE:-60}" &
  local sampler=$!
  local status=0
  wait "$pid" || status=$?
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  local stats
  stats=$(fuzz_target_stats "$logs")
  echo "$((SECONDS - start)) ${stats% * *}" >>"$logs/timeline"
  echo "$status" >"$logs/exit"
}

fuzz_report() {
  local target=$1 logs=$fuzz_here/build/fuzz-logs/$1 artifacts=$fuzz_here/build/fuzz-artifacts/$1
  local execs cov ft corp first findings status
  read -r execs cov ft corp <<<"$(fuzz_target_stats "$logs")"
  first=$(grep -ahE '^#[0-9]+[[:space:]]+INITED' "$logs"/fuzz-*.log 2>/dev/null | head -n 1 |
          sed -E 's/.*cov: ([0-9]+).*/\1/')
  findings=$(find "$artifacts" -maxdepth 1 -type f -newer "$logs/started" \
               \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  status=$(cat "$logs/exit" 2>/dev/null || echo "?")
  echo "== $target"
  echo "   executions: ${execs:-0}   coverage: ${first:-?} at start, ${cov:-0} at the end (ft ${ft:-0}, corpus ${corp:-?})"
  if [ -s "$logs/timeline" ]; then
    echo "   timeline (seconds executions coverage): $(tr '\n' ';' <"$logs/timeline" | sed 's/;$//; s/;/; /g')"
  fi
  if [ -n "$findings" ] || [ "$status" != "0" ]; then
    echo "   FINDING (exit $status):"
    for f in $findings; do echo "     $f"; done
    grep -ahE '^(fault:|SUMMARY:)' "$logs"/fuzz-*.log 2>/dev/null | sort | uniq -c | sed 's/^/     /'
    return 1
  fi
  echo "   no finding"
}

fuzz_main() {
  local group=$1 seconds=$2
  shift 2
  if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$fuzz_here" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Debug \
      -DQUARLIN_SANITIZE=address,undefined -DQUARLIN_FUZZ=ON >/dev/null
  fi
  # The description files are written at configure time: configure once so
  # that a target added since the last build is known.
  cmake "$fuzz_build" >/dev/null
  local targets=()
  if [ -n "${QUARLIN_FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$QUARLIN_FUZZ_TARGETS"
  else
    for f in "$fuzz_build"/fuzz-targets/*; do
      [ "$(sed -n 's/^group=//p' "$f")" = "$group" ] && targets+=("$(basename "$f")")
    done
  fi
  if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in group $group (is QUARLIN_FUZZ on?)" >&2
    return 1
  fi
  for t in "${targets[@]}"; do
    [ -f "$fuzz_build/fuzz-targets/$t" ] || { echo "unknown fuzz target: $t" >&2; return 1; }
  done
  cmake --build "$fuzz_build" --target "${targets[@]}" -j "${QUARLIN_JOBS:-$(nproc)}"

  if [ "${QUARLIN_FUZZ_PARALLEL:-0}" = "1" ]; then
    local pids=()
    for t in "${targets[@]}"; do
      fuzz_run_target "$t" "$seconds" "$@" &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || true; done
  else
    for t in "${targets[@]}"; do fuzz_run_target "$t" "$seconds" "$@"; done
  fi

  local failed=0
  echo
  for t in "${targets[@]}"; do fuzz_report "$t" || failed=1; done
  return $failed
}
