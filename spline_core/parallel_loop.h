// parallel_loop.h: the one parallel loop the spline core runs its per-index
// work through. The host layer implements it over the host's thread pool
// (the host layer's parallel.cpp); the core knows nothing of the host.
//
// parallel_for(begin, end, data, callback) calls callback once for every index
// in [begin, end) and returns when all have run. The range is cut into 64
// chunks, one pool task per non-empty chunk; within a chunk indices ascend.
// Every call of one parallel_for gets the same data pointer and the same
// region mutex with its lock/unlock functions: a callback writes only the
// outputs of its own index, and anything shared (a failure status) between
// lock(mutex) and unlock(mutex). The mutex is not recursive.
//
// If the host's pool cannot open a region (not initialised), the whole range
// runs on the calling thread instead, so no index is ever skipped.
//
// Threads: any thread may call it; callbacks run on the pool's workers.
// Ownership: data stays the caller's; the loop keeps nothing after it returns.
#pragma once

typedef void (*parallel_for_callback)(int index, void* data, void* mutex,
                                      void (*lock)(void*), void (*unlock)(void*));

void parallel_for(int begin, int end, void* data, parallel_for_callback callback);

// A failure recorded from the tasks of one parallel_for, under the region's
// mutex. Policy: the failure of the lowest index wins, so the status does not
// depend on which task finishes first; record_parallel_failure_last keeps the
// last one written instead, for the loops whose callers are given that.
struct parallel_failure {
    int status;  // 0 until a task fails
    int index;   // index of the recorded failure, or -1
};

inline parallel_failure no_parallel_failure()
{
    return parallel_failure{0, -1};
}

inline void record_parallel_failure(parallel_failure* failure, int index, int status, void* mutex,
                                    void (*lock)(void*), void (*unlock)(void*))
{
    lock(mutex);
    if (failure->index < 0 || index < failure->index) {
        failure->index = index;
        failure->status = status;
    }
    unlock(mutex);
}

inline void record_parallel_failure_last(parallel_failure* failure, int index, int status, void* mutex,
                                         void (*lock)(void*), void (*unlock)(void*))
{
    lock(mutex);
    failure->index = index;
    failure->status = status;
    unlock(mutex);
}
