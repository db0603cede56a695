// The closest-parameter search: the volume tree beside a brute-force scan of
// the same point cache (written inline here), on the same queries, at 1025,
// 4097 and 16385 cache points (16385 is the largest the tree takes), through
// parallel_for on the host pool (1 thread with the pool running, and every
// core by default); beside a baseline that only reads each world point,
// moves it into the spline's space and writes it out. Every query point is
// moved into the spline's space first, as the binding code does.
// Also the library's own scan of the whole polyline (the search on the same
// spline without its tree), which runs on the geometry primitives.
// Ratios: brute force / tree (goal >= 20 at 16385 points), library scan /
// inline brute force (about 1 when the primitives compile in place), tree /
// baseline.
// Counter `leaves`: surviving leaves per query, of `leaf_count`.
#include "bench_support.h"

#include "host_layer/parallel.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/volume_tree.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kQueries = 100000;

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

// A spline of (points - 1) / 64 segments with the spline node's cache size
// (64 per segment, a power of two), its caches and its tree.
struct Scene {
    _pws spline;
    std::vector<point> world;
    std::vector<double> out;
    std::vector<point> moved;
    double leaves = 0.0;

    explicit Scene(int points)
    {
        std::memset(&spline, 0, sizeof(spline));
        kent_brockman(&spline);
        std::vector<bezier> segs = sampleSegments((points - 1) / 64);
        mayor_diamond_joe_quimby(&spline, segs.data(), static_cast<int32_t>(segs.size()));
        spline.cache_points = 1;
        spline.point_cache_size = points;
        grampa_abraham_simpson(&spline);
        itchy_and_scratchy(&spline);
        build_param_tables(&spline);
        krusty_the_clown(&spline);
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
        world.resize(kQueries);
        long total = 0;
        for (point& p : world) {
            point on;
            the_happy_little_elves(&on, &spline, t01(rng));
            point local = pt(on.x + off(rng), on.y + off(rng), on.z + off(rng));
            total += volume_tree_surviving_leaves(&spline, &local);
            mrs_alice(&p, &w, &local);
        }
        leaves = static_cast<double>(total) / kQueries;
        out.assign(world.size(), 0.0);
        moved.assign(world.size(), point{});
    }
    ~Scene() { free_spline(&spline); }
};

// Brute force over every polyline segment, first of equal distances wins.
double bruteForce(const point* cache, int size, const point& p)
{
    double best = 1.7976931348623157e308, bestU = 0.0;
    int bestJ = 0;
    for (int j = 0; j + 1 < size; ++j) {
        const point& a = cache[j];
        const point& b = cache[j + 1];
        double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
        double len = ex * ex + ey * ey + ez * ez;
        double u = len > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey + (p.z - a.z) * ez) / len : 0.0;
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        double qx = a.x + ex * u - p.x, qy = a.y + ey * u - p.y, qz = a.z + ez * u - p.z;
        double d = qx * qx + qy * qy + qz * qz;
        if (d < best) {
            best = d;
            bestJ = j;
            bestU = u;
        }
    }
    double n = size - 1;
    return (bestJ + bestU) / n;
}

void treeOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    sc->out[static_cast<size_t>(index)] = groundskeeper_willie(&sc->spline, &local);
}

void bruteOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    sc->out[static_cast<size_t>(index)] = bruteForce(sc->spline.point_cache, sc->spline.point_cache_size, local);
}

// The library's own scan of the whole polyline: the search on a spline
// without its tree.
void libraryScanOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    _pws treeless = sc->spline;
    treeless.volume_tree.tree = nullptr;
    treeless.volume_tree.tree_size = 0;
    sc->out[static_cast<size_t>(index)] = groundskeeper_willie(&treeless, &local);
}

void baselineOne(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Scene* sc = static_cast<Scene*>(data);
    point local = sc->world[static_cast<size_t>(index)];
    mrs_alice(&local, &sc->spline.inverse_world_matrix, &local);
    sc->moved[static_cast<size_t>(index)] = local;
}

template <parallel_for_callback Task>
void run(benchmark::State& state, int threads, int queries)
{
    bench::Pool pool(threads);
    Scene sc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        parallel_for(0, queries, &sc, Task);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * queries);
    state.counters["leaves"] = sc.leaves;
    state.counters["leaf_count"] = (sc.spline.volume_tree.tree_size + 1) / 2;
}

// The brute force scans every point: a tenth of the queries keeps it short
// (times are per query through items_per_second and the ratio below).
void BM_ClosestTree(benchmark::State& state, int threads) { run<treeOne>(state, threads, kQueries); }
void BM_ClosestBruteForce(benchmark::State& state, int threads) { run<bruteOne>(state, threads, kQueries / 10); }
void BM_ClosestLibraryScan(benchmark::State& state, int threads) { run<libraryScanOne>(state, threads, kQueries / 10); }
void BM_Baseline(benchmark::State& state, int threads) { run<baselineOne>(state, threads, kQueries); }

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1025)->Arg(4097)->Arg(16385)->Unit(benchmark::kMillisecond)->UseRealTime();
}

QUARLIN_THREADED_BENCHMARK(BM_ClosestTree, sizes);
QUARLIN_THREADED_BENCHMARK(BM_ClosestBruteForce, sizes);
QUARLIN_THREADED_BENCHMARK(BM_ClosestLibraryScan, sizes);
QUARLIN_THREADED_BENCHMARK(BM_Baseline, sizes);

void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads)
        for (int points : {1025, 4097, 16385}) {
            const std::string suffix = "/" + std::to_string(points) + "/real_time";
            const std::string label = std::to_string(points) + " points, threads " + std::to_string(n);
            // Per query: the brute force ran a tenth of the queries.
            bench::ratio("brute force / tree per query, " + label,
                         bench::threadedName("BM_ClosestBruteForce", n) + suffix,
                         bench::threadedName("BM_ClosestTree", n) + suffix, 10.0);
            bench::ratio("library scan / inline brute force, " + label,
                         bench::threadedName("BM_ClosestLibraryScan", n) + suffix,
                         bench::threadedName("BM_ClosestBruteForce", n) + suffix);
            bench::ratio("tree / baseline, " + label, bench::threadedName("BM_ClosestTree", n) + suffix,
                         bench::threadedName("BM_Baseline", n) + suffix);
        }
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 0)
