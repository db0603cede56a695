// One spline node evaluation through the host-side layer: the full path
// (join, lengths, spline record with its caches and volume tree) for chains
// of growing length, at each thread count (default 1 and all), beside the
// light path (fitting and the grouped outputs only) on the same chain.
// Ratio: full / light at 129 controls. The change against an earlier build
// is measured by running both builds' programs in turn (bench/README.md).
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "testing/host_testing.h"

#include "bench_support.h"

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
    hosttest::setPoolThreads(bench::resolveThreads(threads));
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

void BM_SplineNodeFull(benchmark::State& state, int threads)
{
    evaluate(state, 31, threads);
}

void BM_SplineNodeLight(benchmark::State& state, int threads)
{
    evaluate(state, 23, threads);
}

void chains(benchmark::internal::Benchmark* b)
{
    b->Arg(5)->Arg(33)->Arg(129)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

QUARLIN_THREADED_BENCHMARK(BM_SplineNodeFull, chains);
QUARLIN_THREADED_BENCHMARK(BM_SplineNodeLight, chains);

void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads)
        bench::ratio("full / light at 129 controls, threads " + std::to_string(n),
                     bench::threadedName("BM_SplineNodeFull", n) + "/129/real_time",
                     bench::threadedName("BM_SplineNodeLight", n) + "/129/real_time");
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 0)
