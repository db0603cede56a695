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
// After the runs it prints the ratios to both baselines at equal points and
// threads, the speed-ups (time at the first thread count / time at each
// other), and, from a child process, the peak memory of the 1M-point road
// beside the bytes its caches must hold. Goals: RigidMove <= 2 x
// read-transform-write; Animated <= 15 x skinning4; Animated at 1M points
// >= 6.5 x faster on 8 threads; peak <= 1.5 x the cache bytes.
#include "bench_support.h"

#include "host_layer/conversions.h"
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

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double kBend = 0.25;
const long kPointCounts[] = {10000, 100000, 1000000};

// The toolkit loaded with the host pool on `threads` workers (0: every core).
struct Session {
    explicit Session(int threads)
    {
        hosttest::setPoolThreads(bench::resolveThreads(threads));
        ok = host_side::load() == MStatus::kSuccess;
    }
    ~Session()
    {
        host_side::unload();
        hosttest::setPoolThreads(0);
    }
    bool ok;
};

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
        if (road.pose(kBend, host_side::rotationAboutZ(0.2, 1.0, 0.5)) != 0)
            return;
        movedA = current();
        if (road.pose(kBend, host_side::rotationAboutZ(-0.3, -2.0, -1.0)) != 0)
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

// Runs body per iteration, the mesh reset to its undeformed points outside
// the timing (the host hands the deformer fresh input geometry).
template <class Setup, class Body>
void runDeformer(benchmark::State& state, int threads, Setup setup, Body body)
{
    Session session(threads);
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
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.road.resetMesh();
        state.ResumeTiming();
        if (body(scene, k++) != 0) {
            state.SkipWithError("deformer failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Bind(benchmark::State& state, int threads)
{
    runDeformer(
        state, threads, [](Scene&) {},
        [](Scene& s, int) {
            s.road.deformer().node().resetCache();
            return s.road.deformer().deform(s.road.mesh());
        });
}

void BM_Animated(benchmark::State& state, int threads)
{
    runDeformer(
        state, threads, [](Scene& s) { s.road.deformer().setCurrentField(0, s.bentA); },
        [](Scene& s, int k) {
            s.road.deformer().setCurrentField(0, k % 2 ? s.bentA : s.bentB);
            return s.road.deformer().deform(s.road.mesh());
        });
}

void BM_RigidMove(benchmark::State& state, int threads)
{
    runDeformer(
        state, threads,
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

void BM_Rebind1pct(benchmark::State& state, int threads)
{
    runDeformer(
        state, threads,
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
void runBaseline(benchmark::State& state, int threads, Body body)
{
    Session session(threads);
    Scene scene(static_cast<int>(state.range(0)));
    if (!session.ok || !scene.ok) {
        state.SkipWithError("road set-up failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        scene.road.resetMesh();
        state.ResumeTiming();
        body(scene);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadTransformWrite(benchmark::State& state, int threads)
{
    runBaseline(state, threads, [](Scene& s) {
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

void BM_Skinning4(benchmark::State& state, int threads)
{
    // 33 joints along the chain, each turned a little more about z; each
    // point takes its 4 nearest by x, with weights falling off with distance
    // (summing to 1).
    const int joints = 33;
    std::vector<transform> skin(joints);
    for (int j = 0; j < joints; ++j)
        skin[j] = transformFromMatrix(host_side::rotationAboutZ(0.02 * j, 0.0, 0.1 * j));
    std::vector<int> joint;
    std::vector<double> weight;
    bool prepared = false;
    runBaseline(state, threads, [&](Scene& s) {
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

void pointCounts(benchmark::internal::Benchmark* b)
{
    for (long n : kPointCounts)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

QUARLIN_THREADED_BENCHMARK(BM_ReadTransformWrite, pointCounts);
QUARLIN_THREADED_BENCHMARK(BM_Skinning4, pointCounts);
QUARLIN_THREADED_BENCHMARK(BM_RigidMove, pointCounts);
QUARLIN_THREADED_BENCHMARK(BM_Animated, pointCounts);
QUARLIN_THREADED_BENCHMARK(BM_Rebind1pct, pointCounts);
// Binding is serial and slow at 1M points: two iterations.
QUARLIN_THREADED_BENCHMARK(BM_Bind, [](benchmark::internal::Benchmark* b) {
    pointCounts(b);
    b->Iterations(2);
});

// The full name of run `name` (without BM_) at n points and the given threads.
std::string runName(const std::string& name, long points, int threads)
{
    return bench::threadedName("BM_" + name, threads) + "/" + std::to_string(points) +
           (name == "Bind" ? "/iterations:2" : "") + "/real_time";
}

void declareRatios(const std::vector<int>& threads)
{
    for (const char* name : {"RigidMove", "Animated", "Rebind1pct", "Bind"})
        for (long n : kPointCounts)
            for (int t : threads) {
                const std::string at = ", " + std::to_string(n) + " points, threads " + std::to_string(t);
                bench::ratio(std::string(name) + " / read-transform-write" + at, runName(name, n, t),
                             runName("ReadTransformWrite", n, t));
                bench::ratio(std::string(name) + " / skinning4" + at, runName(name, n, t),
                             runName("Skinning4", n, t));
            }
    for (const char* name : {"ReadTransformWrite", "Skinning4", "RigidMove", "Animated", "Rebind1pct", "Bind"})
        for (long n : kPointCounts)
            for (size_t k = 1; k < threads.size(); ++k)
                bench::ratio(std::string(name) + " threads " + std::to_string(threads[0]) + " / threads " +
                                 std::to_string(threads[k]) + ", " + std::to_string(n) + " points",
                             runName(name, n, threads[0]), runName(name, n, threads[k]));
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
    fflush(bench::notes());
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
        std::fprintf(bench::notes(),
                     "peak memory, %d-point road (bind + 3 animated evaluations): %.1f MB; caches hold %.1f MB "
                     "(bindings %.1f, rest positions %.1f, position cache %.1f); ratio %.2f (goal <= 1.5)%s\n",
                     points, peak / 1e6, cacheBytes / 1e6, c.pointCount * sizeof(point_binding) / 1e6,
                     c.pointCount * sizeof(point) / 1e6, c.pointCount * sizeof(point) / 1e6, peak / cacheBytes,
                     status == 0 ? "" : " (evaluation failed)");
        fflush(bench::notes());
        _exit(status == 0 ? 0 : 1);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
}

}  // namespace

// As QUARLIN_BENCH_MAIN (default thread counts 1 and 8), then the peak memory.
int main(int argc, char** argv)
{
    const int status = bench::run(argc, argv, {1, 8}, declareRatios);
    if (status == 0)
        measurePeakMemory(1000000);
    return status;
}
