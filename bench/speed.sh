#!/usr/bin/env bash
# Speed of two builds side by side, in one run: each set on one core (taskset -c 0) with the
# old and the new build, then with the new build on every core the machine gives. Prints a
# markdown table with the seconds and the ratios (old time over new time).
#
#   bench/speed.sh OLD_QUIBO NEW_QUIBO
#   BENCH_CORE=n        the one core (default 0)
#   BENCH_CORES=list    the cores of the every-core runs, e.g. 4-7 (default: every core)
#   BENCH_EVERY_OLD=1   runs the old build on those cores too, beside the new one
#   BENCH_ONLY=regex    only the sets whose name matches
#   BENCH_REPEATS=n     runs per measurement, the median is shown (default 1)
#   BENCH_LIMIT=s       a run is stopped after s seconds and shown as "> s" (default 600)
#
# A phase "pairwise" times a run up to its summary block (the end of the pairwise distances)
# and stops it there; "all" times the whole run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old=${1:?usage: speed.sh OLD_QUIBO NEW_QUIBO}
new=${2:?usage: speed.sh OLD_QUIBO NEW_QUIBO}
only="${BENCH_ONLY:-.}"
repeats="${BENCH_REPEATS:-1}"
limit="${BENCH_LIMIT:-600}"
core="${BENCH_CORE:-0}"
cores="${BENCH_CORES:-0-$(($(nproc) - 1))}"
everyOld="${BENCH_EVERY_OLD:-0}"
count=$(taskset -c "$cores" nproc)
work=$(mktemp -d /tmp/quibo_speed_XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/gen_trees.cpp" -o "$work/gen_trees"

# name labels trees moves seed phase [time bound]
sets=(
  "cal_pairs100_m17    100 2 17 110 all"
  "cal_multi50_t3_m9    50 3  9 503 all"
  "pairwise60_t6_m7     60 6  7 613 pairwise 0"
  "pairs500_m14        500 2 14   1 all"
  "multi35_t5_m6        35 5  6   5 all 0"
  "multi50_t8_m3        50 8  3   1 all 0"
  "multi30_t4_m5        30 4  5  11 all 0"
  "multi30_t6_m3        30 6  3  14 all 0"
  "multi30_t8_m2        30 8  2   1 all 0"
  "multi52_t8_m3        52 8  3 7013 all 0"
  "pairs100_m18        100 2 18   1 all"
  "pairs200_m18        200 2 18   1 all"
  "pairs500_m18        500 2 18   1 all"
  "pairs100_m26        100 2 26   1 all"
  "pairs200_m14        200 2 14   1 all"
  "pairs200_m22        200 2 22   1 all"
  "pairs200_m26        200 2 26   1 all"
)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {   # phase, command...
  local phase=$1 runs=()
  shift
  for ((r = 1; r <= repeats; r++)); do
    runs+=("$("$root/bench/phase_seconds.sh" "$phase" timeout -k 5 "$limit" "$@")")
  done
  median "${runs[@]}" | awk -v l="$limit" '{ if ($1 >= l) print "> " l; else print $1 }'
}

# A ratio only where both runs ended in time.
fits() { [[ "$1" != ">"* && "$2" != ">"* ]]; }
ratioOf() {
  if fits "$1" "$2"; then ratio "$1" "$2"; else echo "-"; fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

if [ "$everyOld" = 1 ]; then
  echo "| set | phase | old, 1 core (s) | new, 1 core (s) | ratio | old, $count cores (s) | new, $count cores (s) | ratio | new, 1 core over $count |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
else
  echo "| set | phase | old, 1 core (s) | new, 1 core (s) | ratio | new, $count cores (s) | ratio |"
  echo "|---|---|---:|---:|---:|---:|---:|"
fi
for entry in "${sets[@]}"; do
  read -r name labels trees moves seed phase bound <<<"$entry"
  [[ "$name" =~ $only ]] || continue
  file="$work/$name.nwk"
  "$work/gen_trees" "$labels" "$trees" "$moves" "$seed" >"$file"
  args=("$file")
  [ -n "${bound:-}" ] && args+=("$bound")
  a=$(measure "$phase" taskset -c "$core" "$old" "${args[@]}")
  b=$(measure "$phase" taskset -c "$core" "$new" "${args[@]}")
  if [ "$everyOld" = 1 ]; then
    d=$(measure "$phase" taskset -c "$cores" "$old" "${args[@]}")
    c=$(measure "$phase" taskset -c "$cores" "$new" "${args[@]}")
    echo "| $name | $phase | $a | $b | $(ratioOf "$a" "$b") | $d | $c | $(ratioOf "$d" "$c") | $(ratioOf "$b" "$c") |"
  else
    c=$(measure "$phase" taskset -c "$cores" "$new" "${args[@]}")
    echo "| $name | $phase | $a | $b | $(ratioOf "$a" "$b") | $c | $(ratioOf "$a" "$c") |"
  fi
done
