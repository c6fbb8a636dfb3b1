#!/usr/bin/env bash
# Benchmark: builds the optimised Quibo, writes reproducible tree files with bench/gen_trees.cpp
# and prints one table (markdown) of file, labels, trees, largest distance, final bound, wall
# seconds (median of the runs) and peak memory.
#
#   bench/run.sh              every set
#   BENCH_ONLY=regex          only the sets whose name matches
#   BENCH_TIMEOUT=seconds     limit of one run (default 600); a run that hits it shows "timeout"
#   BENCH_REPEATS=n           runs per set (default 3)
#   QUIBO_BENCH_BUILD=dir     build folder (default build-release, as ./run.sh uses)
#   QUIBO_BENCH_OLD=binary    an older Quibo, run beside this one on every set in the same run: its
#                             wall seconds and peak memory (or how its run ended) stand beside
#   BENCH_OLD_TIMEOUT=seconds limit of one run of the older Quibo (default 600)
#   BENCH_CPU=n               pin every run to CPU n (taskset), so that builds compare as a ratio
#   BENCH_VMEM_KB=n           virtual memory limit of every run (ulimit -v); a run that hits it
#                             shows the message it ended with
#
# A measurement, not a test: nothing here judges the times.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUIBO_BENCH_BUILD:-$root/build-release}"
timeoutSeconds="${BENCH_TIMEOUT:-600}"
repeats="${BENCH_REPEATS:-3}"
only="${BENCH_ONLY:-.}"
oldQuibo="${QUIBO_BENCH_OLD:-}"
oldTimeoutSeconds="${BENCH_OLD_TIMEOUT:-600}"
pin=()
[ -n "${BENCH_CPU:-}" ] && pin=(taskset -c "$BENCH_CPU")

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/glpk.h ] || need+=(libglpk-dev)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUIBO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target Quibo >/dev/null
quibo="$build/Quibo"
data="$build/bench"
mkdir -p "$data"
g++ -O2 -std=c++20 -Wall -Wextra "$root/bench/gen_trees.cpp" -o "$data/gen_trees"

# name labels trees moves seed [caterpillar] [time bound]. The cal_ group was picked to take 30 to
# 60 seconds on the machine of the first measurement, one per kind of work, so that later changes
# show as a ratio; the 8-tree set is there with and without a time bound because its integer
# programs run far beyond any sensible limit. The last sets are large trees, the cat ones as high
# as they have leaves.
sets=(
  "pairs50_m4      50 2  4    101"
  "pairs50_m8      50 2  8    102"
  "pairs50_m12     50 2 12    103"
  "multi20_t3_m3   20 3  3    201"
  "multi20_t5_m3   20 5  3    202"
  "multi20_t8_m3   20 8  3    203"
  "multi20_t8_m3   20 8  3    203 10"
  "multi200_t3_m2 200 3  2    301"
  "big1000_m2    1000 2  2    401"
  "big3000_m2    3000 2  2    402"
  "cal_pairs100_m17   100 2 17 110"
  "cal_multi50_t3_m9   50 3  9 503"
  "cal_ilp25_t6_m3     25 6  3 626"
  "cal_big9000_m2    9000 2  2 409000"
  "big30000_m2      30000 2  2 430000"
  "big100000_m2    100000 2  2 4100000"
  "cat100000_m2    100000 2  2 4200000 caterpillar"
  "cat200000_m1    200000 2  1 4300000 caterpillar"
)

# Seconds from GNU time's "h:mm:ss" or "m:ss.ss".
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs one binary on the set "repeats" times, each within a limit of seconds. Sets wall (median
# seconds), peak (MB), timedOut and status, and leaves the report of the last run in the given file.
measure() {
  local binary=$1 out=$2 limit=$3 stats="$data/$name.time" r kb walls=()
  peak=0
  timedOut=0
  for ((r = 1; r <= repeats; r++)); do
    status=0
    (
      [ -n "${BENCH_VMEM_KB:-}" ] && ulimit -v "$BENCH_VMEM_KB"
      exec /usr/bin/time -v -o "$stats" "${pin[@]}" timeout -k 10 "$limit" "$binary" "${args[@]}" >"$out"
    ) || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      timedOut=1
      break
    fi
    walls+=("$(seconds "$(sed -n 's/.*Elapsed (wall clock) time ([^)]*): //p' "$stats")")")
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  peak=$((peak / 1024))
  [ "$timedOut" -eq 1 ] || wall=$(median "${walls[@]}")
}

# The wall time and peak memory of the last measure, or how it ended when it did not complete.
outcome() {
  local out=$1 limit=$2
  if [ "$timedOut" -eq 1 ]; then
    echo "timeout (> $limit) | -"
  elif [ "$status" -ne 0 ] && ! grep -q '^The trees are identical\.$' "$out"; then
    echo "status $status: $(tail -n 1 "$out" | tr -d '|') ($wall s) | $peak"
  else
    echo "$wall | $peak"
  fi
}

header="| file | labels | trees | largest distance | final bound | wall s (median of $repeats) | peak MB |"
rule="|---|---:|---:|---:|---:|---:|---:|"
if [ -n "$oldQuibo" ]; then
  header+=" old: wall s | old: peak MB |"
  rule+="---:|---:|"
fi
echo "$header"
echo "$rule"
for entry in "${sets[@]}"; do
  read -r name labels trees moves seed extra <<<"$entry"
  [[ "$name" =~ $only ]] || continue
  shape=""
  bound=""
  for word in $extra; do
    if [ "$word" = caterpillar ]; then shape=caterpillar; else bound=$word; fi
  done
  file="$data/$name.nwk"
  "$data/gen_trees" "$labels" "$trees" "$moves" "$seed" $shape >"$file"
  args=("$file")
  shown="$name.nwk"
  if [ -n "$bound" ]; then
    args+=("$bound")
    shown="$name.nwk $bound"
  fi
  out="$data/$name${bound:+_$bound}.out"
  oldColumns=""
  if [ -n "$oldQuibo" ]; then
    measure "$oldQuibo" "$out.old" "$oldTimeoutSeconds"
    oldColumns=" $(outcome "$out.old" "$oldTimeoutSeconds") |"
  fi
  measure "$quibo" "$out" "$timeoutSeconds"

  seen=$(sed -n 's/^#leaves: //p' "$out")
  [ -n "$seen" ] && labels=$((seen - 1))
  counted=$(sed -n 's/^#trees: \([0-9]*\)\..*/\1/p' "$out")
  [ -n "$counted" ] && trees=$counted
  largest=$(sed -n 's/^The distance between tree [0-9]* and tree [0-9]* is //p' "$out" | sort -n | tail -n 1)
  final=$(sed -n 's/^\*\*\* Final lower bound: \([0-9]*\) \*\*\*$/\1/p' "$out")
  [ -n "$final" ] || final=$(sed -n 's/^\*\*\* r\{0,1\}MAAF bound: \([0-9]*\) \*\*\*$/\1/p' "$out")
  if [ "$timedOut" -eq 1 ]; then
    so=$(sed -n 's/^\*\*\* rMAAF bound: \([0-9]*\) \*\*\*$/rMAAF \1/p' "$out")
    final="timeout${so:+ ($so)}"
  fi
  echo "| $shown | $labels | $trees | ${largest:--} | ${final:--} | $(outcome "$out" "$timeoutSeconds") |$oldColumns"
done

# The RH bound's sets: 8 to 20 different trees, no time bound. Their first candidate is feasible,
# which the integer programs alone took far beyond 600 s to show. Beside this build's figures
# stand those of QUIBO_BENCH_OLD, when given, from one run each; a run stopped by its limit shows
# the peak memory it had reached, and "RH s" is the total time less the rMAAF time of the report
# (whole seconds).
rhSets=(
  "multi20_t8_m3   20  8 3  203"
  "rh20_t12_m2     20 12 2 1204"
  "rh20_t16_m2     20 16 2 1604"
  "rh20_t20_m2     20 20 2 2005"
)

# One timed run: build, file, limit, report file, stats file; prints "wall peakKB status".
timedRun() {
  local status=0
  (
    [ -n "${BENCH_VMEM_KB:-}" ] && ulimit -v "$BENCH_VMEM_KB"
    exec /usr/bin/time -v -o "$5" "${pin[@]}" timeout -k 10 "$3" "$1" "$2" >"$4"
  ) || status=$?
  echo "$(seconds "$(sed -n 's/.*Elapsed (wall clock) time ([^)]*): //p' "$5")") $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$5") $status"
}

# "final (RH s)" from a report, or "timeout (rMAAF r)" for a run stopped by its limit.
rhOutcome() {
  local final rmaaf spent total
  final=$(sed -n 's/^\*\*\* Final lower bound: \([0-9]*\) \*\*\*$/\1/p' "$1")
  rmaaf=$(sed -n 's/^\*\*\* rMAAF bound: \([0-9]*\) \*\*\*$/\1/p' "$1")
  if [ -z "$final" ]; then
    echo "timeout${rmaaf:+ (rMAAF $rmaaf)} | -"
    return
  fi
  spent=$(sed -n 's/^Time spent on computing the rMAAF bound: \([0-9]*\)(s)$/\1/p' "$1")
  total=$(sed -n 's/^Total time: \([0-9]*\)(s)$/\1/p' "$1")
  echo "$final | $((total - spent))"
}

echo
echo "| file | trees | rMAAF bound | final bound | RH s | wall s (median of $repeats) | peak MB | old: final bound | old: RH s | old: wall s | old: peak MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for entry in "${rhSets[@]}"; do
  read -r name labels trees moves seed <<<"$entry"
  [[ "$name" =~ $only ]] || continue
  file="$data/$name.nwk"
  "$data/gen_trees" "$labels" "$trees" "$moves" "$seed" >"$file"
  out="$data/$name.rh.out"
  walls=()
  peak=0
  for ((r = 1; r <= repeats; r++)); do
    read -r wall kb status <<<"$(timedRun "$quibo" "$file" "$timeoutSeconds" "$out" "$data/$name.time")"
    walls+=("$wall")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  counted=$(sed -n 's/^#trees: [0-9]*\.  #different trees: \([0-9]*\)\./\1/p' "$out")
  rmaaf=$(sed -n 's/^\*\*\* rMAAF bound: \([0-9]*\) \*\*\*$/\1/p' "$out")
  row="| $name.nwk | ${counted:-$trees} | ${rmaaf:--} | $(rhOutcome "$out") | $(median "${walls[@]}") | $((peak / 1024))"
  if [ -n "$oldQuibo" ]; then
    oldOut="$data/$name.rh.old.out"
    read -r wall kb status <<<"$(timedRun "$oldQuibo" "$file" "$oldTimeoutSeconds" "$oldOut" "$data/$name.old.time")"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then wall="> $oldTimeoutSeconds"; fi
    row="$row | $(rhOutcome "$oldOut") | $wall | $((kb / 1024)) |"
  else
    row="$row | - | - | - | - |"
  fi
  echo "$row"
done
