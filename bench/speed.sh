#!/usr/bin/env bash
# Speed of two builds side by side, in one run: each set on one core (taskset -c 0) with the
# old and the new build, then with the new build on every core the machine gives. Prints a
# markdown table with the seconds and the ratios (old time over new time).
#
#   bench/speed.sh OLD_QUIBO NEW_QUIBO
#   BENCH_ONLY=regex    only the sets whose name matches
#   BENCH_REPEATS=n     runs per measurement, the median is shown (default 1)
#
# A phase "pairwise" times a run up to its summary block (the end of the pairwise distances)
# and stops it there; "all" times the whole run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old=${1:?usage: speed.sh OLD_QUIBO NEW_QUIBO}
new=${2:?usage: speed.sh OLD_QUIBO NEW_QUIBO}
only="${BENCH_ONLY:-.}"
repeats="${BENCH_REPEATS:-1}"
work=$(mktemp -d /tmp/quibo_speed_XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/gen_trees.cpp" -o "$work/gen_trees"

# name labels trees moves seed phase [time bound]
sets=(
  "cal_pairs100_m17    100 2 17 110 all"
  "cal_multi50_t3_m9    50 3  9 503 all"
  "pairwise60_t6_m7     60 6  7 613 pairwise 0"
)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {   # phase, command...
  local phase=$1 runs=()
  shift
  for ((r = 1; r <= repeats; r++)); do runs+=("$("$root/bench/phase_seconds.sh" "$phase" "$@")"); done
  median "${runs[@]}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

echo "| set | phase | old, 1 core (s) | new, 1 core (s) | ratio | new, $(nproc) cores (s) | ratio |"
echo "|---|---|---:|---:|---:|---:|---:|"
for entry in "${sets[@]}"; do
  read -r name labels trees moves seed phase bound <<<"$entry"
  [[ "$name" =~ $only ]] || continue
  file="$work/$name.nwk"
  "$work/gen_trees" "$labels" "$trees" "$moves" "$seed" >"$file"
  args=("$file")
  [ -n "${bound:-}" ] && args+=("$bound")
  a=$(measure "$phase" taskset -c 0 "$old" "${args[@]}")
  b=$(measure "$phase" taskset -c 0 "$new" "${args[@]}")
  c=$(measure "$phase" "$new" "${args[@]}")
  echo "| $name | $phase | $a | $b | $(ratio "$a" "$b") | $c | $(ratio "$a" "$c") |"
done
