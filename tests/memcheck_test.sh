#!/usr/bin/env bash
# Runs Quibo under valgrind's memcheck on small complete runs and fails on any memory error and
# on any block that is lost (definitely, indirectly or possibly). Blocks still reachable at the
# end are allowed only when the GLPK library allocated them itself (its environment, which
# lives as long as the process); anything else still held is a block the program forgot to free.
# These runs are pinned to one core, so that the whole run stays in one process, which frees
# everything. Then the same files run on every core, with a pair whose search forks helpers, where
# worker processes end without freeing what is theirs: there every process, workers included,
# must be free of memory errors.
#
#   tests/memcheck_test.sh QUIBO_BINARY [EXAMPLES_DIR]
#
# The binary must be built without sanitizers: valgrind cannot run an AddressSanitizer build.
# Exit status: 0 clean, 1 a fault (details on standard output), 77 valgrind missing (skip).
set -u

binary=${1:?usage: memcheck_test.sh QUIBO_BINARY [EXAMPLES_DIR]}
examples=${2:-$(cd "$(dirname "$0")/../examples" && pwd)}
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: memory check skipped"
  exit 77
fi
if [ ! -x "$binary" ]; then
  echo "no program to check at $binary"
  exit 1
fi
if grep -qa '__asan_init' "$binary"; then
  echo "$binary is a sanitizer build; the memory check needs a plain one"
  exit 1
fi

work=$(mktemp -d /tmp/quibo_memcheck_XXXXXX)
trap 'rm -rf "$work"' EXIT

# Five different trees run every phase: the multi-tree search, the extra bound and the integer
# programs of the RH bound (with and without a time limit); the others cover the three-tree
# formula, two trees, and the RH bound switched off.
runs=(
  "five_trees.nwk"
  "five_trees.nwk 30"
  "five_trees.nwk 0"
  "three_trees.nwk"
  "two_trees.nwk"
)

failed=0
n=0
for run in "${runs[@]}"; do
  n=$((n + 1))
  read -r file bound <<<"$run"
  args=("$examples/$file")
  [ -n "${bound:-}" ] && args+=("$bound")
  log="$work/$n.log"
  out="$work/$n.out"
  taskset -c 0 valgrind --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect,possible \
    --error-exitcode=1 --log-file="$log" "$binary" "${args[@]}" >"$out" </dev/null
  status=$?

  problems=()
  [ "$status" -eq 0 ] || problems+=("exit status $status")
  tail -n 1 "$out" | grep -Eq '^Total time: [0-9]+\(s\)$' || problems+=("the report does not end with the total time")
  grep -q 'ERROR SUMMARY: 0 errors' "$log" || problems+=("memory errors")
  for kind in "definitely lost" "indirectly lost" "possibly lost"; do
    if grep -q "$kind: [1-9]" "$log"; then problems+=("$kind blocks"); fi
  done
  # Each still-reachable record: the first frame above the allocator must lie in GLPK.
  foreign=$(awk '
    / are still reachable in loss record / { inRecord = 1; frame = 0; next }
    inRecord && /^==[0-9]+== +(at|by) / {
      frame++
      if (frame == 2) { if ($0 !~ /libglpk/) bad++; inRecord = 0 }
      next
    }
    inRecord && /^==[0-9]+== *$/ { inRecord = 0 }
    END { print bad + 0 }' "$log")
  [ "$foreign" -eq 0 ] || problems+=("$foreign still-reachable block(s) not allocated by GLPK")

  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: ${args[*]##*/}"
  else
    failed=$((failed + 1))
    echo "FAULT: ${args[*]##*/}: ${problems[*]}"
    echo "---- valgrind log ----"
    cat "$log"
    echo "---- program output ----"
    cat "$out"
  fi
done

if [ "$(nproc)" -gt 1 ]; then
  for path in "$examples/five_trees.nwk" "$examples/three_trees.nwk" "$fixtures/workers_memcheck.nwk"; do
    file=${path##*/}
    n=$((n + 1))
    logs="$work/workers$n"
    mkdir -p "$logs"
    out="$work/$n.out"
    valgrind --trace-children=yes --leak-check=no --error-exitcode=1 --log-file="$logs/%p.log" "$binary" "$path" >"$out" </dev/null
    status=$?
    problems=()
    [ "$status" -eq 0 ] || problems+=("exit status $status")
    tail -n 1 "$out" | grep -Eq '^Total time: [0-9]+\(s\)$' || problems+=("the report does not end with the total time")
    for log in "$logs"/*.log; do
      grep -q 'ERROR SUMMARY: 0 errors' "$log" || problems+=("memory errors in $(basename "$log")")
    done
    if [ ${#problems[@]} -eq 0 ]; then
      echo "ok: $file on every core ($(ls "$logs" | wc -l) processes)"
    else
      failed=$((failed + 1))
      echo "FAULT: $file on every core: ${problems[*]}"
      cat "$logs"/*.log "$out"
    fi
  done
fi

echo "$((n - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
