#!/usr/bin/env bash
# Builds the engine with its move stages counted and prints, for both
# searches, what each stage's moves do in the bench's trees (see
# tools/stage_stats.cpp). The instrumented objects go to BUILD_DIR/stage-stats/
# and never into the deliverables.
#
#   tools/stage_stats.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/stage-stats"
mkdir -p "$out"
source tools/library_sources.sh
flags="-std=c++17 -O2 -DNDEBUG -DZORVAN_STAGE_STATS -I. -pthread -Wall -Wextra -Wshadow"
# shellcheck disable=SC2086
g++ $flags "${library_sources[@]}" tools/stage_stats.cpp -o "$out/zorvan-stage-stats"
# The counting must not change the tree: each search's node total has to be
# its recorded bench signature.
status=0
for search in default classic; do
  report=$("$out/zorvan-stage-stats" --search "$search" tools/bench_positions.txt)
  echo "$report"
  echo
  nodes=$(echo "$report" | sed -n '1s/.* \([0-9]*\) nodes;.*/\1/p')
  recorded=$(awk -v name="$search" '$1 == name { print $2 }' tools/bench_signature.txt)
  if [ "$nodes" != "$recorded" ]; then
    echo "FAIL: the instrumented $search search counted $nodes nodes, the bench signature is $recorded" >&2
    status=1
  fi
done
exit $status
