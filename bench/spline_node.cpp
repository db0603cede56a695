// One spline node evaluation through the host-side layer: the full path
// (join, lengths, spline record with its caches and volume tree) for chains
// of growing length, with one worker thread and all threads, beside the
// light path (fitting and the grouped outputs only) on the same chain.
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "testing/host_testing.h"

#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

namespace {

// A wavy chain with a joint every fourth control (first and last included).
std::vector<host_side::ControlValues> chain(int controls)
{
    std::vector<host_side::ControlValues> out;
    for (int i = 0; i < controls; ++i) {
        const bool joint = i % 4 == 0 || i == controls - 1;
        out.push_back(host_side::control(2.0 * i, sin(0.7 * i), 0.3 * cos(0.4 * i), joint, 0.4));
    }
    return out;
}

void evaluate(benchmark::State& state, int attributeIndex, int threads)
{
    hosttest::setPoolThreads(threads);
    if (!host_side::load()) {
        state.SkipWithError("toolkit not loaded");
        return;
    }
    {
        host_side::SplineNodeInstance node;
        node.setControls(chain(static_cast<int>(state.range(0))));
        for (auto _ : state) {
            const int status = node.evaluate(attributeIndex);
            if (status != 0) {
                state.SkipWithError("evaluation failed");
                break;
            }
            benchmark::DoNotOptimize(node.spline());
        }
    }
    host_side::unload();
    hosttest::setPoolThreads(0);
}

void BM_SplineNodeFull_OneThread(benchmark::State& state)
{
    evaluate(state, 31, 1);
}

void BM_SplineNodeFull_AllThreads(benchmark::State& state)
{
    evaluate(state, 31, 0);
}

void BM_SplineNodeLight(benchmark::State& state)
{
    evaluate(state, 23, 0);
}

BENCHMARK(BM_SplineNodeFull_OneThread)->Arg(5)->Arg(33)->Arg(129)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SplineNodeFull_AllThreads)->Arg(5)->Arg(33)->Arg(129)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SplineNodeLight)->Arg(5)->Arg(33)->Arg(129)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
