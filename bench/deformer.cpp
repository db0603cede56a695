// The deformer's evaluation on the whole road (spline node, rest and current
// deform field, one cylinder influence on a 33-control chain, a tube mesh)
// at 10k, 100k and 1M points, with 1 and 8 worker threads (--threads=... or
// QUARLIN_BENCH_THREADS choose others; the first count is the speed-ups'
// reference):
//   Bind         first evaluation: every point bound afresh (cache reset);
//   Animated     bindings reused, the spline changed (cylinder rebuilt);
//   RigidMove    the chain moved as a whole: the cylinder is reused and
//                every point comes from the position cache (cache hit);
//   Rebind1pct   a forced rebind with 1% of the points moved;
// beside two baselines on the same points and threads:
//   ReadTransformWrite  a minimal deformer: read the points through the
//                       geometry iterator, transform them by one matrix in
//                       parallel, write them back;
//   Skinning4           linear blend skinning over a chain of 33 joints,
//                       4 weighted influences per point, the same way.
// After the runs it prints the ratios to both baselines, the 8-thread
// speed-ups and the peak memory of the 1M-point road beside the bytes its
// caches must hold.
#include "bench_support.h"

#include "host_layer/parallel.h"
#include "host_side/plugin.h"
#include "host_side/road.h"

#include "spline_core/exports.h"

#include "testing/host_testing.h"

#include <maya/MFnMesh.h>
#include <maya/MItGeometry.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const double kBend = 0.25;

// Seconds per iteration of each run, by (name, points, threads).
std::map<std::string, double>& results()
{
    static std::map<std::string, double> r;
    return r;
}

std::string key(const std::string& name, long points, int threads)
{
    return name + "/" + std::to_string(points) + "/" + std::to_string(threads);
}

struct Session {
    explicit Session(int threads)
    {
        hosttest::setPoolThreads(threads);
        ok = host_side::load() == MStatus::kSuccess;
    }
    ~Session()
    {
        host_side::unload();
        hosttest::setPoolThreads(0);
    }
    bool ok;
};

MMatrix placement(double angle, double x)
{
    MMatrix m;
    m[0][0] = std::cos(angle);
    m[0][1] = std::sin(angle);
    m[1][0] = -std::sin(angle);
    m[1][1] = std::cos(angle);
    m[3][0] = x;
    m[3][1] = 0.5 * x;
    return m;
}

// The road with its fields for two bends (animated) and two placements of
// the same bend (rigid move, cylinder reused).
struct Scene {
    host_side::Road road;
    MObject bentA, bentB, movedA, movedB;
    bool ok = false;

    explicit Scene(int points, bool evaluate = true) : road(points)
    {
        if (road.setUp() != 0)
            return;
        if (road.pose(kBend * 0.8) != 0)
            return;
        bentA = current();
        if (road.pose(kBend) != 0)
            return;
        bentB = current();
        if (road.pose(kBend, placement(0.2, 1.0)) != 0)
            return;
        movedA = current();
        if (road.pose(kBend, placement(-0.3, -2.0)) != 0)
            return;
        movedB = current();
        ok = !evaluate || road.deform() == 0;
    }
    MObject current()
    {
        host_side::DeformFieldInstance& f = road.currentField();
        return hosttest::copyData(f.node().handle(f.plug(kFieldDeformField)).data());
    }
};

void record(benchmark::State& state, const std::string& name, double seconds, long iterations)
{
    const int threads = static_cast<int>(state.range(1));
    if (iterations > 0)
        results()[key(name, state.range(0), threads)] = seconds / iterations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

using Clock = std::chrono::steady_clock;

// Runs body per iteration, the mesh reset to its undeformed points outside
// the timing (the host hands the deformer fresh input geometry).
template <class Setup, class Body>
void runDeformer(benchmark::State& state, const char* name, Setup setup, Body body)
{
    Session session(static_cast<int>(state.range(1)));
    if (!session.ok) {
        state.SkipWithError("toolkit not loaded");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    if (!scene.ok) {
        state.SkipWithError("road set-up failed");
        return;
    }
    setup(scene);
    double total = 0.0;
    long count = 0;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.road.resetMesh();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const int status = body(scene, k++);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++count;
        if (status != 0) {
            state.SkipWithError("deformer failed");
            break;
        }
    }
    record(state, name, total, count);
}

void BM_Bind(benchmark::State& state)
{
    runDeformer(
        state, "Bind", [](Scene&) {},
        [](Scene& s, int) {
            s.road.deformer().node().resetCache();
            return s.road.deformer().deform(s.road.mesh());
        });
}

void BM_Animated(benchmark::State& state)
{
    runDeformer(
        state, "Animated", [](Scene& s) { s.road.deformer().setCurrentField(0, s.bentA); },
        [](Scene& s, int k) {
            s.road.deformer().setCurrentField(0, k % 2 ? s.bentA : s.bentB);
            return s.road.deformer().deform(s.road.mesh());
        });
}

void BM_RigidMove(benchmark::State& state)
{
    runDeformer(
        state, "RigidMove",
        [](Scene& s) {
            // Positions cached with the cylinder the moved fields reuse.
            s.road.pose(kBend);
            s.road.deform();
        },
        [](Scene& s, int k) {
            s.road.deformer().setCurrentField(0, k % 2 ? s.movedA : s.movedB);
            return s.road.deformer().deform(s.road.mesh());
        });
}

void BM_Rebind1pct(benchmark::State& state)
{
    runDeformer(
        state, "Rebind1pct",
        [](Scene& s) {
            s.road.pose(kBend);
            s.road.deform();
        },
        [](Scene& s, int k) {
            // Every 100th point moved on odd iterations, back on even ones.
            if (k % 2) {
                MFnMesh fn(s.road.mesh());
                MPointArray p = s.road.restPoints();
                for (unsigned int i = 0; i < p.length(); i += 100)
                    p[i].z += 0.05;
                fn.setPoints(p);
            }
            s.road.deformer().setCurrentField(0, k % 2 ? s.movedA : s.movedB);
            s.road.deformer().node().setForceRebind(true, false);
            return s.road.deformer().deform(s.road.mesh());
        });
}

// ---- baselines -------------------------------------------------------------------

struct TransformTask {
    point* points;
    transform T;
};

void transformOne(int i, void* data, void*, void (*)(void*), void (*)(void*))
{
    TransformTask* t = static_cast<TransformTask*>(data);
    mrs_alice(&t->points[i], &t->T, &t->points[i]);
}

struct SkinTask {
    point* out;
    const point* in;
    const int* joints;       // 4 per point
    const double* weights;   // 4 per point
    const transform* skin;   // per joint: current world x inverse bind
};

void skinOne(int i, void* data, void*, void (*)(void*), void (*)(void*))
{
    const SkinTask* t = static_cast<const SkinTask*>(data);
    const point& p = t->in[i];
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < 4; ++k) {
        const double w = t->weights[4 * i + k];
        point q;
        mrs_alice(&q, &t->skin[t->joints[4 * i + k]], &p);
        x += w * q.x;
        y += w * q.y;
        z += w * q.z;
    }
    t->out[i].x = x;
    t->out[i].y = y;
    t->out[i].z = z;
}

template <class Body>
void runBaseline(benchmark::State& state, const char* name, Body body)
{
    Session session(static_cast<int>(state.range(1)));
    Scene scene(static_cast<int>(state.range(0)));
    if (!session.ok || !scene.ok) {
        state.SkipWithError("road set-up failed");
        return;
    }
    double total = 0.0;
    long count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.road.resetMesh();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        body(scene);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++count;
    }
    record(state, name, total, count);
}

void BM_ReadTransformWrite(benchmark::State& state)
{
    runBaseline(state, "ReadTransformWrite", [](Scene& s) {
        MItGeometry it(s.road.mesh());
        MPointArray points;
        it.allPositions(points);
        TransformTask task{reinterpret_cast<point*>(&points[0]), {}};
        task.T.rotation_matrix.m[0][0] = task.T.rotation_matrix.m[1][1] = task.T.rotation_matrix.m[2][2] = 1.0;
        task.T.rotation_matrix.m[0][1] = 0.1;
        task.T.translation = vec3{0.5, -0.25, 1.0};
        parallel_for(0, static_cast<int>(points.length()), &task, transformOne);
        it.setAllPositions(points);
    });
}

void BM_Skinning4(benchmark::State& state)
{
    // 33 joints along the chain; each point takes its 4 nearest by x, with
    // weights falling off with distance (summing to 1).
    const int joints = 33;
    const MPointArray& rest = [&]() -> const MPointArray& {
        static MPointArray none;
        return none;
    }();
    (void)rest;
    std::vector<transform> skin(joints);
    for (int j = 0; j < joints; ++j) {
        const double a = 0.02 * j;
        transform& T = skin[j];
        T = transform{};
        T.rotation_matrix.m[0][0] = std::cos(a);
        T.rotation_matrix.m[0][1] = -std::sin(a);
        T.rotation_matrix.m[1][0] = std::sin(a);
        T.rotation_matrix.m[1][1] = std::cos(a);
        T.rotation_matrix.m[2][2] = 1.0;
        T.translation = vec3{0.0, 0.1 * j, 0.0};
    }
    std::vector<int> joint;
    std::vector<double> weight;
    bool prepared = false;
    runBaseline(state, "Skinning4", [&](Scene& s) {
        MItGeometry it(s.road.mesh());
        MPointArray points;
        it.allPositions(points);
        const int n = static_cast<int>(points.length());
        if (!prepared) {
            prepared = true;
            joint.resize(4 * static_cast<size_t>(n));
            weight.resize(4 * static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                int j0 = static_cast<int>(std::floor(points[i].x)) - 1;
                j0 = j0 < 0 ? 0 : (j0 > joints - 4 ? joints - 4 : j0);
                double sum = 0.0;
                for (int k = 0; k < 4; ++k) {
                    joint[4 * i + k] = j0 + k;
                    const double d = std::fabs(points[i].x - (j0 + k));
                    weight[4 * i + k] = 1.0 / (1.0 + d * d);
                    sum += weight[4 * i + k];
                }
                for (int k = 0; k < 4; ++k) weight[4 * i + k] /= sum;
            }
        }
        MPointArray out(points);
        SkinTask task{reinterpret_cast<point*>(&out[0]), reinterpret_cast<const point*>(&points[0]), joint.data(),
                      weight.data(), skin.data()};
        parallel_for(0, n, &task, skinOne);
        it.setAllPositions(out);
    });
}

std::vector<int>& threadList()
{
    static std::vector<int> t;
    return t;
}

void registerAll()
{
    const struct {
        const char* name;
        void (*fn)(benchmark::State&);
        bool once;
    } runs[] = {{"BM_ReadTransformWrite", BM_ReadTransformWrite, false},
                {"BM_Skinning4", BM_Skinning4, false},
                {"BM_RigidMove", BM_RigidMove, false},
                {"BM_Animated", BM_Animated, false},
                {"BM_Rebind1pct", BM_Rebind1pct, false},
                {"BM_Bind", BM_Bind, true}};
    for (const auto& r : runs) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(r.name, r.fn);
        for (long n : {10000L, 100000L, 1000000L})
            for (int t : threadList()) b->Args({n, bench::resolveThreads(t)});
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (r.once)
            b->Iterations(2);  // binding is serial and slow at 1M points
    }
}

// ---- peak memory -------------------------------------------------------------------

long maxRssKiB()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// In a child process (a fresh high-water mark): the road set up with the
// undeformed mesh, then binding and three animated evaluations. Prints the
// growth of the peak resident size beside the bytes the caches hold.
void measurePeakMemory(int points)
{
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        Session session(8);
        Scene scene(points, false);
        if (!scene.ok)
            _exit(1);
        const long before = maxRssKiB();
        int status = 0;
        for (int k = 0; k < 4 && status == 0; ++k) {
            scene.road.resetMesh();
            scene.road.deformer().setCurrentField(0, k % 2 ? scene.bentA : scene.bentB);
            status = scene.road.deformer().deform(scene.road.mesh());
        }
        const long after = maxRssKiB();
        const DeformerBindCache& c = scene.road.deformer().node().cache();
        const double cacheBytes = static_cast<double>(c.pointCount) *
                                  (sizeof(point) /* rest positions */ + sizeof(point_binding) + sizeof(point));
        const double peak = (after - before) * 1024.0;
        std::printf("peak memory, %d-point road (bind + 3 animated evaluations): %.1f MB; caches hold %.1f MB "
                    "(bindings %.1f, rest positions %.1f, position cache %.1f); ratio %.2f (goal <= 1.5)%s\n",
                    points, peak / 1e6, cacheBytes / 1e6, c.pointCount * sizeof(point_binding) / 1e6,
                    c.pointCount * sizeof(point) / 1e6, c.pointCount * sizeof(point) / 1e6, peak / cacheBytes,
                    status == 0 ? "" : " (evaluation failed)");
        fflush(stdout);
        _exit(status == 0 ? 0 : 1);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
}

void printSummary()
{
    std::map<std::string, double>& r = results();
    auto get = [&](const std::string& name, long n, int t) {
        auto it = r.find(key(name, n, t));
        return it == r.end() ? NAN : it->second;
    };
    std::printf("\nratios (deformer time / baseline time, same points and threads)\n");
    std::printf("%-11s %8s %7s %14s %12s %12s\n", "run", "points", "threads", "ms/iteration", "/ read-xform", "/ skinning4");
    std::vector<int> threads;
    for (int t : threadList()) threads.push_back(bench::resolveThreads(t));
    for (const char* name : {"RigidMove", "Animated", "Rebind1pct", "Bind"})
        for (long n : {10000L, 100000L, 1000000L})
            for (int t : threads) {
                const double v = get(name, n, t);
                if (std::isnan(v)) continue;
                std::printf("%-11s %8ld %7d %14.3f %12.2f %12.2f\n", name, n, t, v * 1e3,
                            v / get("ReadTransformWrite", n, t), v / get("Skinning4", n, t));
            }
    std::printf("\nspeed-up (time at %d threads / time at n threads)\n", threads.empty() ? 1 : threads[0]);
    for (const char* name : {"ReadTransformWrite", "Skinning4", "RigidMove", "Animated", "Rebind1pct", "Bind"})
        for (long n : {10000L, 100000L, 1000000L})
            for (size_t k = 1; k < threads.size(); ++k) {
                const double v = get(name, n, threads[0]) / get(name, n, threads[k]);
                if (!std::isnan(v)) std::printf("%-18s %8ld %3d threads %6.2f\n", name, n, threads[k], v);
            }
    std::printf("\ngoals: RigidMove <= 2 x read-transform-write; Animated <= 15 x skinning4; "
                "Animated 1M 8-thread speed-up >= 6.5\n");
}

}  // namespace

int main(int argc, char** argv)
{
    threadList() = bench::threadCounts(&argc, argv, {1, 8});
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    measurePeakMemory(1000000);
    benchmark::Shutdown();
    return 0;
}
