// parallel_for over the host pool beside a plain oneTBB parallel_for doing
// the same trivial work.
#include "host_layer/parallel.h"

#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vector>

namespace {

constexpr int kCount = 1000000;

struct Work {
    double* out;
};

void scaleIndex(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Work* w = static_cast<Work*>(data);
    w->out[index] = index * 0.5;
}

void BM_ParallelFor(benchmark::State& state)
{
    MThreadPool::init();
    std::vector<double> out(kCount);
    Work w{out.data()};
    for (auto _ : state) {
        parallel_for(0, kCount, &w, scaleIndex);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    MThreadPool::release();
}
BENCHMARK(BM_ParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TbbParallelFor(benchmark::State& state)
{
    std::vector<double> out(kCount);
    double* o = out.data();
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<int>(0, kCount), [o](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i) o[i] = i * 0.5;
        });
        benchmark::DoNotOptimize(o);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TbbParallelFor)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SerialLoop(benchmark::State& state)
{
    std::vector<double> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[static_cast<size_t>(i)] = i * 0.5;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SerialLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
