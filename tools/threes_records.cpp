// zorvan-threes-records: where match games were decided by wins by threes.
//
//   zorvan-threes-records [--nodes N] [--escapes M] GAME.txt|DIR ...
//
// Replays each record (tools/match.py's format) on the engine's board and,
// from the sixth stone on, runs the threat-space search for the side to move
// with a budget of N nodes (default 100000) until a position holds a proven
// win by threes and fours: the game's first win. A game line tells who had it
// (colour and engine name), at which move, how many moves the game went on
// after it, and whether that side won. With --escapes M the position before
// the first win is looked at as well: for every point the side to move there
// could have played (empty, within two points of a stone, no Renju foul for
// black), does the winner still win after it (budget M)? An escape is a point
// after which the search proves that no win exists within its limits (a point
// whose search ran out of nodes counts as neither); the line tells how many
// there were and whether the game's move was one.
//
// The summary counts the decided games whose first win went to the side that
// won, per engine name too, and the positions with an escape. These are the
// figures behind the root looks tried in the default search: if the first win
// nearly always decides the game, a side that sees it coming one move earlier
// could have played an escape.
//
// A developer tool: printf directly. Everything is counted in nodes, so the
// same records give the same lines on every run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/engine_state.h"
#include "board/make_unmake.h"
#include "protocol/main_loop.h"
#include "rules/foul_test.h"
#include "rules/threat_space_search.h"
#include "tools/match_records.h"

namespace {

constexpr int firstStones = 6;

int64_t winNodes = 100000;
int64_t escapeNodes = 0;

// The threat-space search's verdict for `attacker`, to move, within `budget`.
int winStatus(int attacker, int64_t budget) {
    engine.iterationDepth = 1;
    engine.turnBudget = INT32_MAX;
    engine.searchStart = nowMs();
    engine.searchAborted = 0;
    VctRequest request = vctDefaultRequest(attacker);
    request.nodeBudget = budget;
    VctResult result;
    threatSpaceSearch(request, result);
    return result.status;
}

bool nearStone(int x, int y) {
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const int u = x + dx;
            const int v = y + dy;
            if (onBoard(u, v) && (engine.cells[u][v] == black || engine.cells[u][v] == white)) {
                return true;
            }
        }
    }
    return false;
}

struct Escapes {
    int points = 0;   // points looked at
    int escapes = 0;  // after which the winner proved to have no win
    bool playedEscapes = false;
};

// The side to move, before the winner's first win, and the move it played.
Escapes countEscapes(int side, std::pair<int, int> played) {
    Escapes e;
    for (int x = 0; x < engine.boardHeight; ++x) {
        for (int y = 0; y < engine.boardWidth; ++y) {
            if (engine.cells[x][y] != empty || !nearStone(x, y)) continue;
            if (engine.rule == ruleRenju && side == black && isForbidden(x, y) != 0) continue;
            ++e.points;
            placeStone(x, y, side);
            const bool escape = winStatus(3 - side, escapeNodes) == vctNotFound;
            removeStone(x, y, side);
            if (!escape) continue;
            ++e.escapes;
            if (played.first == x && played.second == y) e.playedEscapes = true;
        }
    }
    return e;
}

struct Tally {
    int games = 0;
    int decided = 0;
    int withWin = 0;
    int wonByIt = 0;
    int drawn = 0;
    int lostByIt = 0;
    int64_t movesAfter = 0;
    int looked = 0;
    int withEscape = 0;
    int playedEscape = 0;
    std::map<std::string, std::pair<int, int>> byName;  // first wins, won
};

void replay(const std::string& path, const MatchGame& g, Tally& t) {
    setUpGameBoard(g);
    ++t.games;
    if (g.result != 2) ++t.decided;
    const int count = static_cast<int>(g.moves.size());
    for (int i = 0; i < count; ++i) {
        const int side = i % 2 == 0 ? black : white;
        if (i >= firstStones && winStatus(side, winNodes) == vctWin) {
            const std::string& name = side == black ? g.blackName : g.whiteName;
            const int outcome = g.result == 2 ? 0 : (g.result == 1) == (side == black) ? 1 : -1;
            ++t.withWin;
            t.wonByIt += outcome == 1;
            t.drawn += outcome == 0;
            t.lostByIt += outcome == -1;
            t.movesAfter += count - i;
            ++t.byName[name].first;
            t.byName[name].second += outcome == 1;
            std::printf("%s: first win at move %d (%s, %s), %d moves to the end, %s", path.c_str(),
                        i + 1, side == black ? "black" : "white", name.c_str(), count - i,
                        outcome == 1   ? "won"
                        : outcome == 0 ? "drawn"
                                       : "lost");
            if (escapeNodes > 0) {
                const std::pair<int, int> played = g.moves[i - 1];
                removeStone(played.first, played.second, 3 - side);
                const Escapes e = countEscapes(3 - side, played);
                placeStone(played.first, played.second, 3 - side);
                ++t.looked;
                t.withEscape += e.escapes > 0;
                t.playedEscape += e.playedEscapes;
                std::printf("; move %d: %d escapes of %d points, the game's move %s", i, e.escapes,
                            e.points, e.playedEscapes ? "escaped" : "did not");
            }
            std::printf("\n");
            return;
        }
        const std::pair<int, int> m = g.moves[i];
        if (!onBoard(m.first, m.second) || engine.cells[m.first][m.second] != empty) {
            std::printf("%s: bad move %d\n", path.c_str(), i + 1);
            return;
        }
        placeStone(m.first, m.second, side);
    }
    std::printf("%s: no win found\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--nodes" || arg == "--escapes") && i + 1 < argc) {
            const int64_t n = std::atoll(argv[++i]);
            (arg == "--nodes" ? winNodes : escapeNodes) = n;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr,
                         "usage: zorvan-threes-records [--nodes N] [--escapes M] RECORDS...\n");
            return 2;
        } else {
            listMatchGames(arg, paths);
        }
    }
    if (paths.empty() || winNodes <= 0) {
        std::fprintf(stderr, "usage: zorvan-threes-records [--nodes N] [--escapes M] RECORDS...\n");
        return 2;
    }
    initEngineState();
    Tally t;
    for (const std::string& p : paths) {
        MatchGame g;
        if (!parseMatchGame(p, g)) {
            std::fprintf(stderr, "%s: not a match record\n", p.c_str());
            return 1;
        }
        replay(p, g, t);
    }
    std::printf("games %d, decided %d, with a first win %d: its side won %d, drew %d, lost %d\n",
                t.games, t.decided, t.withWin, t.wonByIt, t.drawn, t.lostByIt);
    for (const auto& [name, counts] : t.byName) {
        std::printf("%s: %d first wins, %d won\n", name.c_str(), counts.first, counts.second);
    }
    if (t.withWin > 0) {
        std::printf("moves from the first win to the end: %.1f on average\n",
                    static_cast<double>(t.movesAfter) / t.withWin);
    }
    if (t.looked > 0) {
        std::printf("positions before a first win: %d, with an escape %d, the game's move one %d\n",
                    t.looked, t.withEscape, t.playedEscape);
    }
    return 0;
}
