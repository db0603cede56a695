// Each of the spline's caches built on its own, in the spline node's order:
// point cache (through parallel_for, at each thread count), length cache,
// parameter tables, frame cache and volume tree, for 16 and 256 segments
// (1025 and 16385 cache points); and the length cache of a spline whose
// segments all have zero length beside one of ordinary segments.
// The point cache also through oneTBB's own parallel_for on the same threads.
// Ratios: point cache 1 thread / n threads at 16385 points (goal >= 5 at 8
// threads), the same for oneTBB; zero-length / ordinary length cache (goal:
// about 1).
#include "bench_support.h"

#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/volume_tree.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

point pt(double x, double y, double z)
{
    point p;
    point_set(&p, x, y, z);
    return p;
}

// A smooth non-planar curve of n segments; zeroLength: every segment a point.
std::vector<bezier> sampleSegments(int n, bool zeroLength = false)
{
    std::vector<bezier> segs(static_cast<size_t>(n));
    auto at = [](double s) { return pt(s, 0.6 * std::sin(1.3 * s), 0.4 * std::cos(0.7 * s)); };
    auto dir = [](double s) { return pt(1.0, 0.78 * std::cos(1.3 * s), -0.28 * std::sin(0.7 * s)); };
    for (int i = 0; i < n; ++i) {
        point a = at(i), d = at(i + 1), ta = dir(i), td = dir(i + 1);
        point b = pt(a.x + ta.x / 3, a.y + ta.y / 3, a.z + ta.z / 3);
        point c = pt(d.x - td.x / 3, d.y - td.y / 3, d.z - td.z / 3);
        if (zeroLength)
            b = c = d = a;
        blue_haired_lawyer(&segs[static_cast<size_t>(i)], &a, &b, &c, &d);
    }
    return segs;
}

// The spline node's point-cache size: 64 * 2^ceil(log2 n) + 1.
int nodeCacheSize(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return 64 * p + 1;
}

// Owns a spline with segments and the given caches built.
struct Built {
    _pws s;
    Built(const std::vector<bezier>& segs, int stage)
    {
        std::memset(&s, 0, sizeof(s));
        kent_brockman(&s);
        mayor_diamond_joe_quimby(&s, segs.data(), static_cast<int32_t>(segs.size()));
        s.cache_points = 1;
        s.point_cache_size = nodeCacheSize(static_cast<int>(segs.size()));
        if (stage > 0) grampa_abraham_simpson(&s);
        if (stage > 1) itchy_and_scratchy(&s);
        if (stage > 2) build_param_tables(&s);
        if (stage > 3) {
            s.num_frame_data = 1;
            s.frame_data = static_cast<frame_data*>(calloc(1, sizeof(frame_data)));
            s.frame_data[0].frame.tangent = vec3{1, 0, 0};
            s.frame_data[0].frame.normal = vec3{0, 1, 0};
            s.frame_data[0].frame.binormal = vec3{0, 0, 1};
            build_frame_cache(&s);
        }
    }
    ~Built() { free_spline(&s); }
};

void BM_PointCache(benchmark::State& state, int threads)
{
    bench::Pool pool(threads);
    Built b(sampleSegments(static_cast<int>(state.range(0))), 0);
    for (auto _ : state) {
        grampa_abraham_simpson(&b.s);
        benchmark::DoNotOptimize(b.s.point_cache);
    }
    state.SetItemsProcessed(state.iterations() * b.s.point_cache_size);
}
QUARLIN_THREADED_BENCHMARK(BM_PointCache, [](benchmark::internal::Benchmark* b) {
    b->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
});

// The same entries through oneTBB's parallel_for in an arena of the same
// size: what the pool and this job size allow, without the host loop.
void BM_PointCacheTbb(benchmark::State& state, int threads)
{
    tbb::task_arena arena(bench::resolveThreads(threads));
    Built b(sampleSegments(static_cast<int>(state.range(0))), 1);
    const int size = b.s.point_cache_size;
    for (auto _ : state) {
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, size), [&](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i < r.end(); ++i)
                    point_cache_task(i, &b.s, nullptr, nullptr, nullptr);
            });
        });
        benchmark::DoNotOptimize(b.s.point_cache);
    }
    state.SetItemsProcessed(state.iterations() * size);
}
QUARLIN_THREADED_BENCHMARK(BM_PointCacheTbb, [](benchmark::internal::Benchmark* b) {
    b->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
});

// The length cache, rebuilt from scratch (segments with their lengths unset).
void lengthCache(benchmark::State& state, bool zeroLength)
{
    std::vector<bezier> segs = sampleSegments(static_cast<int>(state.range(0)), zeroLength);
    Built b(segs, 1);
    for (auto _ : state) {
        state.PauseTiming();
        free(b.s.length_cache);
        b.s.length_cache = nullptr;
        for (int i = 0; i < b.s.num_beziers; ++i)
            b.s.beziers[i].length = 0.0;
        state.ResumeTiming();
        itchy_and_scratchy(&b.s);
        benchmark::DoNotOptimize(b.s.length_cache);
    }
}
void BM_LengthCache(benchmark::State& state) { lengthCache(state, false); }
void BM_LengthCacheZeroLength(benchmark::State& state) { lengthCache(state, true); }
BENCHMARK(BM_LengthCache)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LengthCacheZeroLength)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParamTables(benchmark::State& state)
{
    Built b(sampleSegments(static_cast<int>(state.range(0))), 2);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < b.s.num_beziers; ++i)
            bezier_free_table(&b.s.beziers[i]);
        state.ResumeTiming();
        build_param_tables(&b.s);
        benchmark::DoNotOptimize(b.s.beziers[0].param_table);
    }
}
BENCHMARK(BM_ParamTables)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameCache(benchmark::State& state)
{
    Built b(sampleSegments(static_cast<int>(state.range(0))), 4);
    for (auto _ : state) {
        build_frame_cache(&b.s);
        benchmark::DoNotOptimize(b.s.frame_cache);
    }
}
BENCHMARK(BM_FrameCache)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VolumeTree(benchmark::State& state)
{
    Built b(sampleSegments(static_cast<int>(state.range(0))), 1);
    for (auto _ : state) {
        krusty_the_clown(&b.s);
        benchmark::DoNotOptimize(b.s.volume_tree.tree);
    }
}
BENCHMARK(BM_VolumeTree)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads)
        if (n != 1)
            bench::ratio("point cache 16385 points, threads 1 / threads " + std::to_string(n),
                         bench::threadedName("BM_PointCache", 1) + "/256/real_time",
                         bench::threadedName("BM_PointCache", n) + "/256/real_time");
    for (int n : threads)
        if (n != 1)
            bench::ratio("oneTBB point cache 16385 points, threads 1 / threads " + std::to_string(n),
                         bench::threadedName("BM_PointCacheTbb", 1) + "/256/real_time",
                         bench::threadedName("BM_PointCacheTbb", n) + "/256/real_time");
    for (int segs : {256, 1024})
        bench::ratio("length cache zero-length / ordinary, " + std::to_string(segs) + " segments",
                     "BM_LengthCacheZeroLength/" + std::to_string(segs) + "/real_time",
                     "BM_LengthCache/" + std::to_string(segs) + "/real_time");
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 2, 4, 8)
