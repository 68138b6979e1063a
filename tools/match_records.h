// Match records as tools/match.py writes them, read for the tools that replay
// games: a "# black: NAME" and a "# white: NAME" line, a "# rule R, board WxH
// (x below H, y below W)" line, a "# opening K, result 1-0|0-1|1/2" line, then
// one "x,y" move per line (a comment after the move is allowed).
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/engine_state.h"
#include "board/make_unmake.h"
#include "board/tables.h"
#include "tools/bench_positions.h"

struct MatchGame {
    int rule = -1;
    int width = 0;
    int height = 0;
    int result = -1;  // 1 black won, 0 white won, 2 draw
    std::string blackName;
    std::string whiteName;
    std::vector<std::pair<int, int>> moves;
};

// False when the file cannot be read or lacks the rule, board or result.
inline bool parseMatchGame(const std::string& path, MatchGame& g) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char text[64];
        int h = 0, w = 0, a = 0, b = 0;
        if (std::sscanf(line, "# black: %63s", text) == 1) {
            g.blackName = text;
        } else if (std::sscanf(line, "# white: %63s", text) == 1) {
            g.whiteName = text;
        } else if (std::sscanf(line, "# rule %31[a-z], board %dx%d (x below %d, y below %d)", text,
                               &w, &h, &a, &b) == 5) {
            const std::string r = text;
            g.rule = r == "freestyle"  ? ruleFreestyle
                     : r == "standard" ? ruleStandard
                     : r == "renju"    ? ruleRenju
                                       : -1;
            g.height = a;
            g.width = b;
        } else if (const char* res = std::strstr(line, "result ")) {
            res += 7;
            if (std::strncmp(res, "1-0", 3) == 0) g.result = 1;
            if (std::strncmp(res, "0-1", 3) == 0) g.result = 0;
            if (std::strncmp(res, "1/2", 3) == 0) g.result = 2;
        } else if (line[0] >= '0' && line[0] <= '9') {
            int x = 0, y = 0;
            if (std::sscanf(line, "%d,%d", &x, &y) == 2) g.moves.push_back({x, y});
        }
    }
    std::fclose(f);
    return g.rule >= 0 && g.result >= 0 && g.width >= 5 && g.height >= 5 &&
           g.width <= maxBoardSide && g.height <= maxBoardSide;
}

// A folder's *.txt records in name order, or the path itself when it is no
// folder.
inline void listMatchGames(const std::string& path, std::vector<std::string>& out) {
    DIR* d = opendir(path.c_str());
    if (!d) {
        out.push_back(path);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out.push_back(path + "/" + n);
}

// The game's empty board: its rule and bounds, the tables rebuilt only when
// they change.
inline void setUpGameBoard(const MatchGame& g) {
    if (engine.rule != g.rule || engine.boardWidth != g.width || engine.boardHeight != g.height ||
        engine.builtForRule != g.rule) {
        BenchPosition geometry;
        geometry.rule = g.rule;
        geometry.width = g.width;
        geometry.height = g.height;
        setBenchGeometry(geometry);
        buildEngineTables();
        engine.builtForRule = g.rule;
    }
    resetBoard();
}
