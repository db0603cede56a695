// The closest-parameter search over many world-space points (each moved into
// the spline's space first), on one thread and on the host's pool, beside a
// baseline loop that only reads, transforms and writes the same points; and
// the spline's cache build.
#include "host_layer/parallel.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/volume_tree.h"

#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

point pt(double x, double y, double z)
{
    point p;
    point_set(&p, x, y, z);
    return p;
}

// A smooth non-planar curve of n segments with matching tangents.
std::vector<bezier> sampleSegments(int n)
{
    std::vector<bezier> segs(static_cast<size_t>(n));
    auto at = [](double s) { return pt(s, 0.6 * std::sin(1.3 * s), 0.4 * std::cos(0.7 * s)); };
    auto dir = [](double s) { return pt(1.0, 0.78 * std::cos(1.3 * s), -0.28 * std::sin(0.7 * s)); };
    for (int i = 0; i < n; ++i) {
        point a = at(i), d = at(i + 1), ta = dir(i), td = dir(i + 1);
        point b = pt(a.x + ta.x / 3, a.y + ta.y / 3, a.z + ta.z / 3);
        point c = pt(d.x - td.x / 3, d.y - td.y / 3, d.z - td.z / 3);
        blue_haired_lawyer(&segs[static_cast<size_t>(i)], &a, &b, &c, &d);
    }
    return segs;
}

int nodeCacheSize(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return 64 * p + 1;
}

// The spline node's build order.
void buildSpline(_pws* s, const std::vector<bezier>& segs)
{
    kent_brockman(s);
    mayor_diamond_joe_quimby(s, segs.data(), static_cast<int32_t>(segs.size()));
    s->cache_points = 1;
    s->point_cache_size = nodeCacheSize(static_cast<int>(segs.size()));
    grampa_abraham_simpson(s);
    itchy_and_scratchy(s);
    build_param_tables(s);
    s->num_frame_data = 1;
    s->frame_data = static_cast<frame_data*>(calloc(1, sizeof(frame_data)));
    s->frame_data[0].frame.tangent = vec3{1, 0, 0};
    s->frame_data[0].frame.normal = vec3{0, 1, 0};
    s->frame_data[0].frame.binormal = vec3{0, 0, 1};
    build_frame_cache(s);
    krusty_the_clown(s);
}

// A spline of 16 segments placed in the world by a rotation and offset.
struct Scene {
    _pws spline;
    std::vector<point> world;
    std::vector<double> out;
    std::vector<point> moved;

    explicit Scene(int count)
    {
        std::memset(&spline, 0, sizeof(spline));
        buildSpline(&spline, sampleSegments(16));
        double c = std::cos(0.4), s = std::sin(0.4);
        transform w{};
        w.rotation_matrix.m[0][0] = c;
        w.rotation_matrix.m[0][1] = -s;
        w.rotation_matrix.m[1][0] = s;
        w.rotation_matrix.m[1][1] = c;
        w.rotation_matrix.m[2][2] = 1.0;
        w.translation = vec3{2.0, -1.0, 0.5};
        spline.world_matrix = w;
        transform_inverse(&spline.inverse_world_matrix, &w);
        // Points around the curve within a tube of radius 0.5, as mesh points
        // bound to a spline lie.
        std::mt19937 rng(7u);
        std::uniform_real_distribution<double> t01(0.0, 1.0), off(-0.5, 0.5);
        world.resize(static_cast<size_t>(count));
        for (point& p : world) {
            point on;
            the_happy_little_elves(&on, &spline, t01(rng));
            point local = pt(on.x + off(rng), on.y + off(rng), on.z + off(rng));
            mrs_alice(&p, &w, &local);
        }
        out.assign(world.size(), 0.0);
        moved.assign(world.size(), point{});
    }
    ~Scene() { free_spline(&spline); }
};

void searchOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    sc->out[static_cast<size_t>(index)] = groundskeeper_willie(&sc->spline, &local);
}

void baselineOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    sc->moved[static_cast<size_t>(index)] = local;
}

template <parallel_for_callback Task>
void runSerial(benchmark::State& state)
{
    Scene sc(static_cast<int>(state.range(0)));
    int n = static_cast<int>(sc.world.size());
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) Task(i, &sc, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <parallel_for_callback Task>
void runParallel(benchmark::State& state)
{
    MThreadPool::init();
    {
        Scene sc(static_cast<int>(state.range(0)));
        int n = static_cast<int>(sc.world.size());
        for (auto _ : state) {
            parallel_for(0, n, &sc, Task);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    MThreadPool::release();
}

void BM_ClosestParam_1Thread(benchmark::State& state) { runSerial<searchOne>(state); }
void BM_ClosestParam_AllThreads(benchmark::State& state) { runParallel<searchOne>(state); }
void BM_Baseline_1Thread(benchmark::State& state) { runSerial<baselineOne>(state); }
void BM_Baseline_AllThreads(benchmark::State& state) { runParallel<baselineOne>(state); }

BENCHMARK(BM_ClosestParam_1Thread)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClosestParam_AllThreads)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_1Thread)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_AllThreads)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole cache build of a spline of n segments (point cache through the pool
// when it runs, else on the calling thread).
void cacheBuild(benchmark::State& state)
{
    std::vector<bezier> segs = sampleSegments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        _pws s;
        std::memset(&s, 0, sizeof(s));
        buildSpline(&s, segs);
        benchmark::DoNotOptimize(s.volume_tree.tree);
        free_spline(&s);
    }
}

void BM_CacheBuild_1Thread(benchmark::State& state) { cacheBuild(state); }
void BM_CacheBuild_AllThreads(benchmark::State& state)
{
    MThreadPool::init();
    cacheBuild(state);
    MThreadPool::release();
}

// The point cache alone, the part that runs in parallel.
void pointCache(benchmark::State& state)
{
    _pws s;
    std::memset(&s, 0, sizeof(s));
    buildSpline(&s, sampleSegments(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        grampa_abraham_simpson(&s);
        benchmark::DoNotOptimize(s.point_cache);
    }
    state.SetItemsProcessed(state.iterations() * s.point_cache_size);
    free_spline(&s);
}

void BM_PointCache_1Thread(benchmark::State& state) { pointCache(state); }
void BM_PointCache_AllThreads(benchmark::State& state)
{
    MThreadPool::init();
    pointCache(state);
    MThreadPool::release();
}

BENCHMARK(BM_CacheBuild_1Thread)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CacheBuild_AllThreads)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PointCache_1Thread)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PointCache_AllThreads)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
