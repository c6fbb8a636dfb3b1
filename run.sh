#!/usr/bin/env bash
# Builds an optimised Quibo and runs it: ./run.sh [treeFile [seconds]]
# With no tree file it runs on a bundled example. Installs what a fresh machine lacks first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/glpk.h ] || need+=(libglpk-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DQUIBO_TESTS=OFF >/dev/null
cmake --build "$here/build-release" -j"$(nproc)" >/dev/null

if [ $# -eq 0 ]; then
  set -- "$here/examples/five_trees.nwk"
fi
exec "$here/build-release/Quibo" "$@"
