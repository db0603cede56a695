// Benchmarks of the deform field: ned_flanders (build, relaxation, unfolding,
// resampling) at 8, 64 and 512 rings of 16 lines at each thread count
// (default 1 and all), with the share of each step measured by running the
// steps one by one after the timed loop; and todd_flanders reusing its cached
// cylinder beside todd_flanders rebuilding it (the cache reset before each
// call), which shows what the cache saves. The ratios follow the table.
#include "host_layer/deform_field.h"
#include "host_layer/exports.h"
#include "host_side/deform_field.h"
#include "host_side/plugin.h"
#include "host_side/spline_node.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/cylinder_relax.h"
#include "spline_core/cylinder_unfold.h"
#include "spline_core/exports.h"

#include "bench_support.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kLines = 16;
// These settings go to ned_flanders, to stepShares and, except for the smoothing, to the cached
// field, so the measurements describe comparable work.
const int kRelax = 10, kUnfold = 4, kSmoothing = 2, kSubdivisions = 2;
const double kRadius = 0.6, kLow = 10.0, kHigh = 45.0;

// The toolkit loaded with the host pool on `threads` workers (0: every core).
struct Loaded {
    // Callers must test this before using any node; the destructor unloads only when loading
    // succeeded.
    bool ok;
    explicit Loaded(int threads)
    {
        // The count is set before load(), the same order bench::Pool keeps ahead of
        // MThreadPool::init(). A count of 0 is first resolved to the number of cores.
        hosttest::setPoolThreads(bench::resolveThreads(threads));
        ok = static_cast<bool>(host_side::load());
    }
    ~Loaded()
    {
        if (ok)
            host_side::unload();
        // Runs even after a failed load, so the next benchmark does not inherit this thread count.
        hosttest::setPoolThreads(0);
    }
};

// A spline node over nine bent controls, joints at 0, 4 and 8.
struct Rig {
    host_side::SplineNodeInstance node;
    Rig()
    {
        std::vector<host_side::ControlValues> controls;
        // i % 4 == 0 picks controls 0, 4 and 8 as the joints; only these get 0.5 as the last
        // value, the others 0.
        for (int i = 0; i < 9; ++i)
            controls.push_back(host_side::control(2.0 * i, 1.5 * std::sin(0.9 * i), 0.8 * std::cos(0.6 * i),
                                                  i % 4 == 0, i % 4 == 0 ? 0.5 : 0.0));
        node.setControls(controls);
        if (node.evaluate() != 0) {
            // A constructor has no benchmark state to report through, and without a spline there
            // is nothing to measure, so the program stops.
            std::fprintf(stderr, "bench_deform_field: the spline node failed\n");
            std::abort();
        }
    }
    _pws* spline() { return node.spline(); }
};

// n values from 0 to last, both ends included: n = 5 and last = 2 give 0, 0.5, 1, 1.5, 2. n must
// be at least 2, because n - 1 is the divisor.
std::vector<double> evenParams(int n, double last)
{
    std::vector<double> p;
    for (int i = 0; i < n; ++i) p.push_back(last * i / (n - 1));
    return p;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The steps ned_flanders takes, timed one by one; shares of their sum.
void stepShares(benchmark::State& state, _pws* spline, int rings, const std::vector<double>& coarse,
                const std::vector<double>& full)
{
    // Seconds spent in build, relax, unfold and resample, in that order, added up over three
    // rounds so that one slow round weighs less.
    double t[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // Each round starts from fresh cylinders, zeroed and initialised before the first
        // timestamp, so the setup is in none of the shares.
        Velmora_Cylinder A, B, C;
        std::memset(&A, 0, sizeof A);
        std::memset(&B, 0, sizeof B);
        std::memset(&C, 0, sizeof C);
        init_cylinder(&A);
        init_cylinder(&B);
        init_cylinder(&C);
        auto t0 = std::chrono::steady_clock::now();
        bill_and_marty(&A, spline, rings, kLines, 0, coarse.data(), kRadius);
        auto t1 = std::chrono::steady_clock::now();
        // Relaxation reads A and writes B. The unfolding then changes B in place and the
        // resampling reads B into C, so the four steps cannot be reordered.
        lois_pennycandy(&B, &A, kRelax, 1, 0.261799388, 1.0);
        auto t2 = std::chrono::steady_clock::now();
        scott_christian(&B, kUnfold, kSmoothing, kSmoothing, kLow, kHigh);
        auto t3 = std::chrono::steady_clock::now();
        ms_albright(&C, &B, kSubdivisions, 0, full.data());
        auto t4 = std::chrono::steady_clock::now();
        t[0] += seconds(t0, t1);
        t[1] += seconds(t1, t2);
        t[2] += seconds(t2, t3);
        t[3] += seconds(t3, t4);
        // These calls follow the last timestamp and so count towards no step. B goes through a
        // different function from A and C; keep that pairing.
        dr_marvin_monroe(&C);
        eddie_and_lou(&B);
        dr_marvin_monroe(&A);
    }
    // The shares are relative to the four steps, not to a whole ned_flanders call, and add up to
    // 100: totals of 2, 5, 2 and 1 ms give 20, 50, 20 and 10.
    const double sum = t[0] + t[1] + t[2] + t[3];
    state.counters["build%"] = 100.0 * t[0] / sum;
    state.counters["relax%"] = 100.0 * t[1] / sum;
    state.counters["unfold%"] = 100.0 * t[2] / sum;
    state.counters["resample%"] = 100.0 * t[3] / sum;
}

void BM_NedFlanders(benchmark::State& state, int threads)
{
    // Declared before the rig, so it is destroyed after it: the node is gone before the toolkit
    // unloads.
    Loaded loaded(threads);
    if (!loaded.ok) {
        state.SkipWithError("toolkit not loaded");
        return;
    }
    Rig rig;
    const int rings = static_cast<int>(state.range(0));
    const double bones = rig.spline()->num_bones;
    const std::vector<double> coarse = evenParams(rings, bones);
    // Two subdivisions put one extra ring between neighbours: 8 coarse rings become 15, 64 become
    // 127, 512 become 1023. Every second full parameter falls on a coarse one.
    const std::vector<double> full = evenParams((rings - 1) * kSubdivisions + 1, bones);
    for (auto _ : state) {
        // Each call hands back a new cylinder through this pointer, which the loop must release
        // itself.
        Velmora_Cylinder* out = nullptr;
        int status = ned_flanders(&out, rig.spline(), rings, kLines, 0, coarse.data(), full.data(), kRelax, kUnfold,
                                  kSmoothing, kSmoothing, kSubdivisions, 0, kRadius, kLow, kHigh);
        if (status != 0) {
            state.SkipWithError("ned_flanders failed");
            // The failure path uses plain free, which accepts a pointer still null, and then
            // leaves the loop, as the library requires after SkipWithError.
            free(out);
            break;
        }
        // Released inside the timed loop, so its cost is part of the reported time.
        freeCylinder(out);
    }
    state.SetItemsProcessed(state.iterations() * rings * kLines);
    // Runs after the timed loop, so the step timing adds counters to this row without changing its
    // time.
    stepShares(state, rig.spline(), rings, coarse, full);
}

QUARLIN_THREADED_BENCHMARK(BM_NedFlanders, [](benchmark::internal::Benchmark* b) {
    // Wall time is needed because pool threads do part of the work. It also adds the "/real_time"
    // suffix that declareRatios relies on.
    b->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
});

// A deform field of 64 coarse rings (resampled to 127) over the rig's
// spline; rebuild resets the cache before every evaluation.
void toddFlanders(benchmark::State& state, int threads, bool reuse)
{
    Loaded loaded(threads);
    if (!loaded.ok) {
        state.SkipWithError("toolkit not loaded");
        return;
    }
    {
        Rig rig;
        host_side::DeformFieldInstance field;
        field.setUniform(false);
        // 127 is (64 - 1) * 2 + 1, so it has to change together with kSubdivisions.
        field.setCrossSectionParams(evenParams(127, rig.spline()->num_bones));
        field.setInt(kFieldSubdivisions, kSubdivisions);
        field.setInt(kFieldRadialSections, kLines);
        field.setDouble(kFieldRadius, kRadius);
        field.setInt(kFieldRelaxIterations, kRelax);
        field.setInt(kFieldUnfoldIterations, kUnfold);
        field.pullSpline(rig.node);
        DeformFieldCache& cache = field.cache();
        MDataBlock& block = field.node().block();
        const MObject* const* table = host_side::deformFieldAttributeTable();
        // An untimed first evaluation fills the cache, so the reuse variant finds it filled from
        // its first timed pass.
        if (todd_flanders(nullptr, block, table, &cache) != 0) {
            state.SkipWithError("todd_flanders failed");
            return;
        }
        for (auto _ : state) {
            // The reset is inside the timed loop, so the rebuild time includes it.
            if (!reuse)
                helen_lovejoy(&cache);
            if (todd_flanders(nullptr, block, table, &cache) != 0) {
                state.SkipWithError("todd_flanders failed");
                break;
            }
        }
        // Checks the flag left by the last evaluation: 0 for reuse, 1 for rebuild. A mismatch
        // marks the run as failed, RatioReporter then skips it and the ratio prints n/a.
        if (field.field()->rebuilt != (reuse ? 0u : 1u))
            state.SkipWithError("the evaluation did not reuse or rebuild as named");
    }
}

void BM_ToddFlanders_Reuse(benchmark::State& state, int threads) { toddFlanders(state, threads, true); }
void BM_ToddFlanders_Rebuild(benchmark::State& state, int threads) { toddFlanders(state, threads, false); }

QUARLIN_THREADED_BENCHMARK(BM_ToddFlanders_Reuse,
                           [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); });
QUARLIN_THREADED_BENCHMARK(BM_ToddFlanders_Rebuild,
                           [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); });

// Names must match the printed run names exactly, with n as given: the default list yields
// threads:1 and threads:0.
void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads) {
        // Against itself the ratio would always be 1, so n = 1 is left out. The numerator is the
        // single-thread run: 12 ms against 3 ms prints 4.000, and without a count of 1 in the list
        // it prints n/a.
        if (n != 1)
            for (const char* rings : {"8", "64", "512"})
                bench::ratio(std::string("ned_flanders threads 1 / threads ") + std::to_string(n) + ", " + rings +
                                 " rings",
                             bench::threadedName("BM_NedFlanders", 1) + "/" + rings + "/real_time",
                             bench::threadedName("BM_NedFlanders", n) + "/" + rings + "/real_time");
        // Above 1 means the cache saves time; the value is how many times longer a rebuild takes.
        bench::ratio("todd_flanders rebuild / reuse, threads " + std::to_string(n),
                     bench::threadedName("BM_ToddFlanders_Rebuild", n) + "/real_time",
                     bench::threadedName("BM_ToddFlanders_Reuse", n) + "/real_time");
    }
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 0)
