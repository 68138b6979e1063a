// zorvan-stage-stats: what the moves of each generation stage do in the
// bench's trees.
//
// The search bets on its move order: the reductions assume that the late
// blocks and the quiet points rarely cut, the move-count pruning that nothing
// after the first dozen moves does, and the extensions that a node's own
// threats are worth a deeper look. This tool counts, over the bench positions
// at their bench depths (the tree of the bench signature), how many moves of
// each stage the null-window nodes searched, how many of those cut, how soon
// in the stage, and how many were reduced or extended. A change to the order
// or to a reduction can then be judged by where the cuts really come from
// before it is played.
//
// It needs the instrumented engine library (ZORVAN_STAGE_STATS);
// tools/stage_stats.sh builds and runs it.
//
//   zorvan-stage-stats [--search classic|default] [positions-file]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/engine_state.h"
#include "search/node_search.h"
#include "search/transposition.h"
#include "tools/bench_positions.h"

#ifndef ZORVAN_STAGE_STATS
#error "zorvan-stage-stats needs the instrumented engine (build it with tools/stage_stats.sh)"
#endif

namespace {

const char* const stageNames[stageForcedBlock + 1] = {
    "table",  "own doubles", "open-four defence", "opponent doubles", "own threats",
    "blocks", "killers",     "quiet points",      "forced block"};

// Per cent, one decimal, "-" for nothing searched.
void printShare(int64_t part, int64_t whole) {
    if (whole == 0) {
        std::printf(" %6s", "-");
    } else {
        std::printf(" %5.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int searchMode = searchDefault;
    std::string path = "tools/bench_positions.txt";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            const std::string mode = argv[++i];
            if (mode != "classic" && mode != "default") {
                std::printf("--search takes classic or default\n");
                return 2;
            }
            searchMode = mode == "classic" ? searchClassic : searchDefault;
        } else {
            path = argv[i];
        }
    }
    std::string error;
    const std::optional<std::vector<BenchPosition>> set = readBenchPositions(path, error);
    if (!set) {
        std::printf("%s\n", error.c_str());
        return 2;
    }
    initEngineState();
    prepareHashTablesAtStartUp();
    stageStats = StageStats{};
    int64_t nodes = 0;
    for (const BenchPosition& p : *set) {
        setUpBenchPosition(p);
        deepenBenchPosition(p, searchMode);
        nodes += engine.nodeCount;
    }

    std::printf("%s search, %zu positions, %lld nodes; moves searched at null-window nodes\n",
                searchMode == searchClassic ? "classic" : "default", set->size(),
                static_cast<long long>(nodes));
    std::printf("%-18s %9s %7s %7s %7s | cut share by place in the stage: 1 .. %d, then the rest\n",
                "stage", "searched", "cut", "reduced", "extend", stageStatsPlaces - 1);
    for (int s = 0; s <= stageForcedBlock; ++s) {
        int64_t searched = 0;
        int64_t cuts = 0;
        for (int k = 0; k < stageStatsPlaces; ++k) {
            searched += stageStats.searched[s][k];
            cuts += stageStats.cuts[s][k];
        }
        std::printf("%-18s %9lld", stageNames[s], static_cast<long long>(searched));
        printShare(cuts, searched);
        printShare(stageStats.reduced[s], searched);
        printShare(stageStats.extended[s], searched);
        std::printf(" |");
        for (int k = 0; k < stageStatsPlaces; ++k) {
            printShare(stageStats.cuts[s][k], stageStats.searched[s][k]);
        }
        std::printf("\n");
    }
    return 0;
}
