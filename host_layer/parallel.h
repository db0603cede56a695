// parallel.h: the host layer's side of the library's parallel loop.
//
// parallel_for (declared in spline_core/parallel_loop.h) runs over the host's
// thread pool; this header adds starting and stopping that pool.
#pragma once

#include "spline_core/parallel_loop.h"

// Start and stop the host's pool. Nothing in the library calls these: the
// host-side layer starts the pool before the first evaluation. initThreadPool
// returns 0, or 37 after showing the host's error.
int initThreadPool();
void releaseThreadPool();
