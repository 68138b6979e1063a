// Root search: one iteration from the current position.
#pragma once

#include <cstdint>

// Sets bestMove and singleRootMove; returns the root value, 0 for an iteration
// aborted during its first two moves (in the default search, unless the second
// had already beaten the first in its null window), never 0 for a later
// partial result.
int32_t searchRoot(int depth, int32_t alpha, int32_t beta, int side, int ext);

// One iteration of the think at `depth`: the root over the full window, or in
// the default search first over a window around `previous`, the value of the
// iteration two plies shallower (noValue when there is none), searched again
// on the side a value leaves it by. Returns what searchRoot returns.
int32_t searchRootWindowed(int depth, int side, int32_t previous);
