#!/usr/bin/env bash
# Runs two builds made with QUIBO_COUNT_SEARCH_NODES side by side on one core each and compares
# their reports (the time lines aside) and the number of search nodes of both searches: a change
# that keeps the searches' walk keeps both. Every file of tests/fixtures and examples, then
# generated sets of 2 to 8 trees. srand is fixed in both builds (bench/fixed_srand.c), so the
# Extra bound of six or more trees is compared too. Runs go on every core at once, one per core.
#
#   bench/compare_search_nodes.sh OLD_QUIBO NEW_QUIBO [SETS]
#   COMPARE_TIMEOUT=s   a run the old build does not end within s seconds is skipped (default 30)
#   COMPARE_CORES=list  run on one core each of these (default: every core), e.g. "0"; "all"
#                       runs one set at a time on every core, where the helper processes share
#                       the searches and only the reports are compared
#   COMPARE_LABELS=n    generated sets have 6 to 5+n labels (default 145)
#   COMPARE_MOVES=m     and 1 to m moves (default 7)
#   COMPARE_NODES=0     compares the reports alone, for a change that prunes the searches
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old=${1:?usage: compare_search_nodes.sh OLD_QUIBO NEW_QUIBO [SETS]}
new=${2:?usage: compare_search_nodes.sh OLD_QUIBO NEW_QUIBO [SETS]}
sets=${3:-300}
export limit=${COMPARE_TIMEOUT:-30}
export nodes=${COMPARE_NODES:-1}
# The cores' list goes to the workers as text: arrays are not exported.
read -r -a cores <<<"${COMPARE_CORES:-$(seq -s ' ' 0 $(($(nproc) - 1)))}"
spread=${#cores[@]}
[ "${cores[0]}" = all ] && spread=1

work=$(mktemp -d /tmp/quibo_nodes_XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/gen_trees.cpp" -o "$work/gen_trees" || exit 1
gcc -shared -fPIC -O2 "$root/bench/fixed_srand.c" -o "$work/fixed_srand.so" -ldl || exit 1
export work old new

# One comparison: core, then the program's arguments. Prints one line: same, skip or DIFFERS.
compare() {
  local core=$1 a b
  shift
  report() {
    if [ "$core" = all ] || [ "$nodes" = 0 ]; then
      local pin=(taskset -c "$core")
      [ "$core" = all ] && pin=()
      LD_PRELOAD="$work/fixed_srand.so" timeout -k 5 "$limit" "${pin[@]}" "$1" "${@:2}" </dev/null 2>&1 | grep -v '^search nodes: '
      echo "status ${PIPESTATUS[0]}"
    else
      LD_PRELOAD="$work/fixed_srand.so" timeout -k 5 "$limit" taskset -c "$core" "$1" "${@:2}" </dev/null 2>&1
      echo "status $?"
    fi
  }
  a=$(report "$old" "$@" | grep -Ev '^(Time spent on computing the rMAAF bound|Total time): [0-9]+\(s\)')
  if [[ "$a" == *"status 124" || "$a" == *"status 137" ]]; then echo "skip $*"; return; fi
  b=$(report "$new" "$@" | grep -Ev '^(Time spent on computing the rMAAF bound|Total time): [0-9]+\(s\)')
  if [ "$a" == "$b" ]; then
    echo "same $* $(grep -o 'search nodes: .*' <<<"$b")"
  else
    echo "DIFFERS $*"
    diff <(echo "$a") <(echo "$b") | head -n 10
  fi
}
export -f compare

jobs=()
for f in "$root"/tests/fixtures/*.nwk "$root"/examples/*.nwk; do jobs+=("$f" "$f 0"); done
for ((i = 0; i < sets; i++)); do
  trees=$((2 + i % 7))
  labels=$((6 + (i * 37) % ${COMPARE_LABELS:-145}))
  moves=$((1 + (i * 5) % ${COMPARE_MOVES:-7}))
  file="$work/set$i.nwk"
  "$work/gen_trees" "$labels" "$trees" "$moves" "$((7000 + i))" >"$file"
  jobs+=("$file 0")
done

i=0
for job in "${jobs[@]}"; do
  echo "${cores[$((i % ${#cores[@]}))]} $job"
  i=$((i + 1))
done | xargs -P "$spread" -L 1 bash -c 'compare "$@"' _ >"$work/results"

grep -v '^same' "$work/results" | grep -v '^skip'
same=$(grep -c '^same' "$work/results")
skipped=$(grep -c '^skip' "$work/results")
differ=$(grep -c '^DIFFERS' "$work/results")
echo "compared $((same + differ)), the same $same, skipped $skipped (old build over ${limit}s), differing $differ"
[ "$differ" -eq 0 ]
