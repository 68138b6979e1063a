"""zorvan-threes-records, where match games were decided by wins by threes.

Records written by the match runner itself. In one, black's row of four is
closed at one end and white, instead of blocking the other, plays in a
corner: black's first win comes at the five point, and white's only escape
the move before was the block. In another black builds two pairs that cross
at an empty point while white plays far away, a win by threes that takes a
search to prove. And one of scattered stones holds no threat at all.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)

from brain import developer_tool  # noqa: E402
from match import Settings, write_game  # noqa: E402

# Black's stones make the row 7 pair (7,5) (7,6) and the column 7 pair
# (5,7) (6,7): at (7,7) both become open threes. White plays in the corners.
BLUNDER = [(7, 5), (7, 4), (7, 6), (0, 14), (7, 7), (14, 0), (7, 8), (0, 0), (7, 9)]
CROSSING = [(7, 5), (0, 14), (7, 6), (2, 14), (5, 7), (14, 0), (6, 7), (14, 2),
            (7, 7), (12, 12), (7, 8), (7, 4), (4, 7), (3, 7), (8, 7)]


TOOL = developer_tool("zorvan-threes-records")


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=300)


def record(out_dir, number, moves, result, names=("A", "B")):
    game = {"moves": moves, "times": [], "result": result, "reason": "five"}
    write_game(out_dir, number, game, names, (0, 1), 0, Settings("freestyle", 15, 15, 100, 0))
    return os.path.join(out_dir, "game-%03d.txt" % number)


@unittest.skipUnless(TOOL, "zorvan-threes-records is built next to the 64-bit engine only")
class ThreesRecords(unittest.TestCase):
    def test_first_win_escapes_and_summary(self):
        scattered = [(x, y) for x in range(0, 15, 3) for y in range(0, 15, 4)][:14]
        with tempfile.TemporaryDirectory() as tmp:
            won = record(tmp, 1, BLUNDER, "1-0", names=("Atta", "Bert"))
            quiet = record(tmp, 2, scattered, "1/2")
            r = run_tool("--escapes", "20000", tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        # Before white's corner move, every empty point within two of a stone
        # was a move to look at, and only the block at (7,9) leaves black
        # without a win: black's closed three has no other threat to add.
        stones = BLUNDER[:7]
        near = sum(1 for x in range(15) for y in range(15)
                   if (x, y) not in stones
                   and any(abs(x - u) <= 2 and abs(y - v) <= 2 for u, v in stones))
        self.assertIn(won + ": first win at move 9 (black, Atta), 1 moves to the end, won; "
                      "move 8: 1 escapes of %d points, the game's move did not" % near, lines)
        self.assertIn(quiet + ": no win found", lines)
        self.assertIn("games 2, decided 1, with a first win 1: its side won 1, drew 0, lost 0",
                      lines)
        self.assertIn("Atta: 1 first wins, 1 won", lines)
        self.assertIn("positions before a first win: 1, with an escape 1, the game's move one 0",
                      lines)

    def test_the_budget_bounds_the_search(self):
        # Black's crossing point makes two open threes by the 9th move at the
        # latest, a win that takes a search to prove; with a single node only
        # a win already on the board (a five or an open four to make) is
        # proven, so the first win comes later, or not at all.
        def first_move(*args):
            r = run_tool(*args)
            self.assertEqual(r.returncode, 0, r.stderr)
            m = re.search(r"first win at move (\d+)", r.stdout)
            return int(m.group(1)) if m else None

        with tempfile.TemporaryDirectory() as tmp:
            record(tmp, 1, CROSSING, "1-0")
            full = first_move(tmp)
            starved = first_move("--nodes", "1", tmp)
        self.assertIsNotNone(full)
        self.assertTrue(starved is None or starved > full, (full, starved))


    def test_what_is_no_record_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "notes.txt")
            with open(path, "w") as f:
                f.write("7,7\n8,8\n")
            r = run_tool(path)
            self.assertEqual(r.returncode, 1)
            self.assertIn("not a match record", r.stderr)
            self.assertEqual(run_tool("--nodes").returncode, 2)


if __name__ == "__main__":
    unittest.main()
