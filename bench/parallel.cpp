// parallel_for beside oneTBB's own parallel_for calling the same per-index
// callback (the fair comparison: both pay one indirect call per index), and
// beside oneTBB with the body inlined (what that per-index call costs), on
// the same threads: the host pool and a oneTBB arena of the same size.
// Ratios: parallel_for / oneTBB same callback (goal <= 1.2 at 1 to 8
// threads) and oneTBB same callback / oneTBB inlined.
#include "bench_support.h"

#include "host_layer/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <mutex>
#include <vector>

namespace {

constexpr int kCount = 1000000;

struct Work {
    double* out;
};

// Each call writes only its own element, so indices may run on different threads in any order and
// the lock arguments go unused.
void scaleIndex(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Work* w = static_cast<Work*>(data);
    w->out[index] = index * 0.5;
}

// These two wrap std::mutex in the untyped lock and unlock functions that the callback signature
// expects.
void lockMutex(void* m) { static_cast<std::mutex*>(m)->lock(); }
void unlockMutex(void* m) { static_cast<std::mutex*>(m)->unlock(); }

void BM_ParallelFor(benchmark::State& state, int threads)
{
    // The pool is set up before the loop and lives until the function returns, so starting it is
    // not timed.
    bench::Pool pool(threads);
    std::vector<double> out(kCount);
    Work w{out.data()};
    for (auto _ : state) {
        parallel_for(0, kCount, &w, scaleIndex);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume memory is read here, so the stores of one iteration can't be
        // dropped because the next one overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_TbbSameCallback(benchmark::State& state, int threads)
{
    // The arena limits how many threads the parallel_for run inside execute can use.
    tbb::task_arena arena(bench::resolveThreads(threads));
    std::vector<double> out(kCount);
    Work w{out.data()};
    parallel_for_callback callback = scaleIndex;
    // Hides the pointer's value from the compiler. Otherwise it could see that callback is
    // scaleIndex and inline it, and this run would measure the same thing as BM_TbbInlined.
    benchmark::DoNotOptimize(callback);
    for (auto _ : state) {
        arena.execute([&] {
            // Shared by all ranges through the reference capture. It outlives them because
            // tbb::parallel_for returns only when every range is done.
            std::mutex mutex;
            tbb::parallel_for(tbb::blocked_range<int>(0, kCount), [&](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i < r.end(); ++i)
                    callback(i, &w, &mutex, lockMutex, unlockMutex);
            });
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_TbbInlined(benchmark::State& state, int threads)
{
    tbb::task_arena arena(bench::resolveThreads(threads));
    std::vector<double> out(kCount);
    double* o = out.data();
    for (auto _ : state) {
        arena.execute([&] {
            // The pointer is captured by value, so the inner loop works on a local copy.
            tbb::parallel_for(tbb::blocked_range<int>(0, kCount), [o](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i < r.end(); ++i) o[i] = i * 0.5;
            });
        });
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void configure(benchmark::internal::Benchmark* b)
{
    // Wall time is what counts here, as the calling thread's CPU time leaves out work done by
    // other threads. UseRealTime also adds "/real_time" to the reported run names, which
    // declareRatios relies on.
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

QUARLIN_THREADED_BENCHMARK(BM_ParallelFor, configure);
QUARLIN_THREADED_BENCHMARK(BM_TbbSameCallback, configure);
QUARLIN_THREADED_BENCHMARK(BM_TbbInlined, configure);

void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads) {
        const std::string t = std::to_string(n);
        // The label gives the numerator first, then the denominator, and the two run names follow
        // in that order. They must match the reported names, suffix included.
        bench::ratio("parallel_for / tbb same callback, threads " + t,
                     bench::threadedName("BM_ParallelFor", n) + "/real_time",
                     bench::threadedName("BM_TbbSameCallback", n) + "/real_time");
        bench::ratio("tbb same callback / tbb inlined, threads " + t,
                     bench::threadedName("BM_TbbSameCallback", n) + "/real_time",
                     bench::threadedName("BM_TbbInlined", n) + "/real_time");
    }
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 2, 4, 8)
