// parallel.cpp: the core's parallel loop over the host's thread pool, and that pool's start and stop.
#include "host_layer/parallel.h"

#include "spline_core/status.h"

#include <maya/MGlobal.h>
#include <maya/MThreadPool.h>

#include <mutex>

namespace {

// Splits an index range into at most 64 contiguous chunks, queues the non-empty ones as pool tasks
// and waits for them before returning. parallel_for passes its arguments to parallelRegionBody,
// which fills the chunks that runParallelChunk then walks in ascending order. The chunks of a
// region share one mutex, which reaches the callback as an untyped pointer together with the
// functions that lock and unlock it.
struct ParallelRegionArgs {
    int begin;
    int end;
    void* data;
    parallel_for_callback callback;
};

struct ParallelChunk {
    int start;
    int stop;
    void* data;
    parallel_for_callback callback;
    void* mutex;
};

// std::mutex is not recursive, so a callback already holding the lock must not take it again.
void lockMutex(void* mutex) { static_cast<std::mutex*>(mutex)->lock(); }
void unlockMutex(void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

void* runParallelChunk(void* arg)
{
    const ParallelChunk* chunk = static_cast<const ParallelChunk*>(arg);
    // Read once: a callback may write memory, so the chunk's fields would
    // otherwise be loaded again for every index.
    const int stop = chunk->stop;
    void* const data = chunk->data;
    void* const mutex = chunk->mutex;
    const parallel_for_callback callback = chunk->callback;
    for (int i = chunk->start; i < stop; ++i)
        callback(i, data, mutex, lockMutex, unlockMutex);
    return nullptr;
}

void parallelRegionBody(void* arg, MThreadRootTask* root)
{
    const ParallelRegionArgs* args = static_cast<const ParallelRegionArgs*>(arg);
    std::mutex mutex;
    ParallelChunk chunks[64];
    const double n = static_cast<double>(args->end - args->begin);
    for (int k = 0; k < 64; ++k) {
        ParallelChunk& c = chunks[k];
        // 0.015625 is exactly 1/64, and a chunk's stop uses the same expression as the next
        // chunk's start, so no index is lost or run twice. With 10 indices from 0, chunks 0 to 5
        // are empty and chunk 6 runs from int(0.9375) = 0 to int(1.09375) = 1.
        c.start = args->begin + static_cast<int>(static_cast<double>(k) * n * 0.015625);
        c.stop = k < 63 ? args->begin + static_cast<int>(static_cast<double>(k + 1) * n * 0.015625)
                        : args->end;
        if (c.start < c.stop) {
            c.data = args->data;
            c.callback = args->callback;
            c.mutex = &mutex;
            MThreadPool::createTask(runParallelChunk, &c, root);
        }
    }
    // The tasks point into chunks and mutex on this stack frame, so they must finish before it
    // returns.
    MThreadPool::executeAndJoin(root);
}

}  // namespace

void parallel_for(int begin, int end, void* data, parallel_for_callback callback)
{
    if (begin >= end) return;
    ParallelRegionArgs args{begin, end, data, callback};
    if (MThreadPool::newParallelRegion(parallelRegionBody, &args) != MStatus::kSuccess) {
        // No region: run every index here rather than lose any.
        std::mutex mutex;
        ParallelChunk all{begin, end, data, callback, &mutex};
        runParallelChunk(&all);
    }
}

int initThreadPool()
{
    MStatus status = MThreadPool::init();
    if (status != MStatus::kSuccess) {
        MGlobal::displayError(MString("MThreadPool failed to initialize. Error string: ") +
                              status.errorString());
        return STATUS_THREAD_POOL_INIT;
    }
    return STATUS_OK;
}

void releaseThreadPool() { MThreadPool::release(); }
