# shellcheck shell=bash
# Sourced by the tools that compile the engine library themselves with an
# instrumenting define (tools/stop_gaps.sh, tools/stage_stats.sh): the
# library's sources, every module but the protocol's main, in one list.
library_sources=()
for source in board/*.cpp rules/*.cpp search/*.cpp protocol/*.cpp; do
  [ "$source" = protocol/engine_main.cpp ] || library_sources+=("$source")
done
