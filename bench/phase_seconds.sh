#!/usr/bin/env bash
# Seconds until a run of Quibo prints its summary block, which ends the pairwise distances;
# the run is stopped there. With "all", seconds until the run ends.
#
#   bench/phase_seconds.sh pairwise|all QUIBO_COMMAND...
set -uo pipefail
phase=$1
shift
start=$(date +%s.%N)
if [ "$phase" = all ]; then
  "$@" >/dev/null
else
  fifo=$(mktemp -u /tmp/quibo_phase_XXXXXX)
  mkfifo "$fifo"
  "$@" >"$fifo" &
  pid=$!
  # The program flushes its output after the summary block, so the line arrives at once.
  while IFS= read -r line; do
    [[ "$line" == "A quick upper bound"* ]] && break
  done <"$fifo"
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$fifo"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
  exit 0
fi
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", b - a }'
