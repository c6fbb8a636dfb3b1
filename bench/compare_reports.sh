#!/usr/bin/env bash
# Runs two builds of Quibo side by side and compares their reports line for line, the two time
# lines aside: on every file of tests/fixtures and examples, then on generated sets.
#
#   bench/compare_reports.sh OLD_QUIBO NEW_QUIBO [SETS]
#
# SETS generated sets (default 200) cycle through 2 to 5 trees, 6 to 60 labels and 1 to 8 moves.
# A run that the old build does not finish within COMPARE_TIMEOUT seconds (default 20) is
# skipped. With six or more different trees the Extra bound draws random orders, so for those
# only the lines up to the MAAF bound are compared. Exit status 1 when any report differs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old=${1:?usage: compare_reports.sh OLD_QUIBO NEW_QUIBO [SETS]}
new=${2:?usage: compare_reports.sh OLD_QUIBO NEW_QUIBO [SETS]}
sets=${3:-200}
limit=${COMPARE_TIMEOUT:-20}

work=$(mktemp -d /tmp/quibo_compare_XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/gen_trees.cpp" -o "$work/gen_trees" || exit 1

report() {   # binary, args...: the report without its time lines, then the status
  local binary=$1
  shift
  timeout -k 5 "$limit" "$binary" "$@" </dev/null >"$work/raw" 2>&1
  local status=$?
  grep -Ev '^(Time spent on computing the rMAAF bound|Total time): [0-9]+\(s\)$' "$work/raw"
  echo "status $status"
}

compared=0
skipped=0
differ=0
check() {   # file [time bound]
  local a b
  a=$(report "$old" "$@")
  if [[ "$a" == *"status 124" || "$a" == *"status 137" ]]; then
    skipped=$((skipped + 1))
    return
  fi
  b=$(report "$new" "$@")
  if grep -q '^#trees: [0-9]*\.  #different trees: \([6-9]\|[1-9][0-9]\)\.' <<<"$a"; then
    a=$(sed '/^MAAF bound/q' <<<"$a")
    b=$(sed '/^MAAF bound/q' <<<"$b")
  fi
  compared=$((compared + 1))
  if [ "$a" != "$b" ]; then
    differ=$((differ + 1))
    echo "DIFFERS: $*"
    diff <(echo "$a") <(echo "$b") | head -n 20
  fi
}

for f in "$root"/tests/fixtures/*.nwk "$root"/examples/*.nwk; do
  check "$f"
  check "$f" 0
done

for ((i = 0; i < sets; i++)); do
  trees=$((2 + i % 4))
  labels=$((6 + (i * 7) % 55))
  moves=$((1 + (i * 3) % 8))
  file="$work/set$i.nwk"
  "$work/gen_trees" "$labels" "$trees" "$moves" "$((1000 + i))" >"$file"
  check "$file"
done

echo "compared $compared, skipped $skipped (old build over ${limit}s), differing $differ"
[ "$differ" -eq 0 ]
