// Radial-basis pose interpolation on a 10k-vertex mesh: build_rbf_model (one
// factorisation, the vertices' right-hand sides solved in blocks on the host's
// pool) beside the same systems solved by one LAPACK dgesv call with all
// right-hand sides at once, at 10, 100 and 1000 poses with every vertex listed;
// evaluate_rbf beside a plain loop of the same weighted sums over a dense
// coefficient array; and the parallel frame conversion on one thread and on
// the host's pool. dgesv and evaluate_rbf run on the calling thread.
//
// Ratios: build / dgesv at each pose count and thread count (goal <= 2 at
// 100 and 1000 poses).
#include "bench_support.h"

#include "host_layer/parallel.h"
#include "spline_core/pose_deltas.h"

#include "testing/host_testing.h"

#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// LAPACK's Fortran interface takes every argument by pointer and matrices column by column. The
// call overwrites a with its LU factors and b with the solution, and sets info to nonzero on
// failure.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);

namespace {

// Grid builds 100 x 100 points and lists this many vertices, so a change here needs its side
// length changed to match.
const int kVertices = 10000;
const int kDims = 3;
const int kType = RBF_GAUSSIAN;
const double kEps = 0.5;

// n poses of three joint angles and one delta set per pose over the mesh,
// each listing the first `listed` vertices.
struct Training {
    int n;
    int listed;
    // Pose i occupies kDims consecutive values from i * kDims, so pose 3 starts at element 9.
    std::vector<double> poses;
    std::vector<delta_set> sets;
    std::vector<double> kernel;  // n x n, symmetric

    Training(int poseCount, int listedCount) : n(poseCount), listed(listedCount)
    {
        // The fixed seed gives BM_BuildRbfModel and BM_BuildBaseline_Dgesv identical poses and
        // deltas for the same arguments, which their ratio depends on.
        std::mt19937 rng(11u);
        std::uniform_real_distribution<double> angle(-2.0, 2.0), offset(-0.1, 0.1);
        poses.resize(static_cast<size_t>(n) * kDims);
        for (double& p : poses) p = angle(rng);
        sets.resize(static_cast<size_t>(n));
        for (delta_set& s : sets) {
            if (create_delta_set(&s, kVertices) != 0) std::abort();
            for (int k = 0; k < listed; ++k) {
                // Vertices are listed from 0 without gaps, so a vertex's number is also its
                // position in the listing. The baseline relies on this when it reads deltas[k] for
                // the k-th listed vertex.
                s.indices[s.count++] = k;
                s.deltas[k] = vec3{offset(rng), offset(rng), offset(rng)};
            }
        }
        kernel.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        // Row i holds the kernel of pose i against all n poses and starts at i * n. The matrix
        // depends only on the poses, so it is computed once here and stays outside both timed
        // loops.
        for (int i = 0; i < n; ++i)
            if (rbf_kernel_row(&kernel[static_cast<size_t>(i) * static_cast<size_t>(n)], &poses[static_cast<size_t>(i) * kDims],
                               poses.data(), n, kDims, kType, kEps) != 0)
                std::abort();
    }
    ~Training()
    {
        for (delta_set& s : sets) free_delta_set(&s);
    }
};

void BM_BuildRbfModel(benchmark::State& state, int threads)
{
    Training t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The pool lives for the whole benchmark, so starting and stopping its threads is not part of
    // the measured time.
    bench::Pool pool(threads);
    for (auto _ : state) {
        rbf_model model;
        if (build_rbf_model(&model, t.sets.data(), t.n, kVertices, t.kernel.data()) != 0) {
            state.SkipWithError("build failed");
            break;
        }
        benchmark::DoNotOptimize(model.coefficients);
        // Each iteration builds a fresh model, so the model must be released here; the release
        // counts towards the build time.
        free_rbf_model(&model);
    }
    // The rate is vertices per second, and kInvert turns it into seconds per vertex: 10 iterations
    // over 10000 vertices in 2 s show as 20 microseconds.
    state.counters["per_vertex"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * t.listed,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildBaseline_Dgesv(benchmark::State& state)
{
    Training t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int n = t.n;
    const int nrhs = 3 * t.listed;
    // Declared outside the loop so that their storage is allocated in the first iteration and
    // reused afterwards.
    std::vector<double> a, b;
    std::vector<int> pivots(static_cast<size_t>(n));
    for (auto _ : state) {
        // dgesv destroys its matrix, so each iteration needs a new copy. The rows can be passed as
        // columns without transposing because the kernel is symmetric.
        a = t.kernel;
        b.resize(static_cast<size_t>(n) * static_cast<size_t>(nrhs));
        for (int k = 0; k < t.listed; ++k)
            for (int c = 0; c < 3; ++c) {
                // There is one right-hand side per vertex and axis, holding that component from
                // each pose in turn. The y values of vertex 2 fill column 7, which starts at 7 *
                // n. This gathering is timed along with the solve.
                double* col = &b[(static_cast<size_t>(3 * k + c)) * static_cast<size_t>(n)];
                for (int i = 0; i < n; ++i) {
                    const vec3& d = t.sets[static_cast<size_t>(i)].deltas[k];
                    col[i] = c == 0 ? d.x : c == 1 ? d.y : d.z;
                }
            }
        int info = 0;
        dgesv_(&n, &nrhs, a.data(), &n, pivots.data(), b.data(), &n, &info);
        if (info != 0) {
            state.SkipWithError("dgesv failed");
            // SkipWithError does not leave a range-based loop by itself, so the break is required.
            break;
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["per_vertex"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * t.listed,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Used both to register the benchmarks and to name them in declareRatios, so the two lists cannot
// drift apart.
const int kPoseCounts[] = {10, 100, 1000};

void buildArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"poses", "listed"});
    for (int poses : kPoseCounts) b->Args({poses, kVertices});
    // Wall-clock time is needed because work done on pool threads would not show in the calling
    // thread's CPU time. It also adds the "/real_time" suffix that declareRatios spells out.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

QUARLIN_THREADED_BENCHMARK(BM_BuildRbfModel, buildArgs);
BENCHMARK(BM_BuildBaseline_Dgesv)->Apply(buildArgs);

// A model over every vertex. Evaluation costs the same whatever the
// coefficients are, so they are filled with fixed pseudo-random values
// instead of solving 30000 systems of 1000 poses first. Every pose's set lists
// every vertex; evaluation reads only the listings, so the n sets share one
// set's arrays.
struct Evaluation {
    int n;
    std::vector<double> poses;
    delta_set all{};
    std::vector<delta_set> sets;
    rbf_model model{};
    delta_set out{};
    std::vector<vec3> plainOut;

    explicit Evaluation(int poseCount) : n(poseCount)
    {
        std::mt19937 rng(5u);
        std::uniform_real_distribution<double> u(-1.0, 1.0), angle(-2.0, 2.0);
        poses.resize(static_cast<size_t>(n) * kDims);
        for (double& p : poses) p = angle(rng);
        if (create_delta_set(&all, kVertices) != 0 || create_delta_set(&out, kVertices) != 0) std::abort();
        for (int k = 0; k < kVertices; ++k) all.indices[all.count++] = k;
        // This copies the struct and not the arrays behind it, so every element points at the
        // arrays of all, and they must stay alive as long as sets is used.
        sets.assign(static_cast<size_t>(n), all);
        const size_t per = static_cast<size_t>(n);
        model.capacity = kVertices;
        // The model is assembled by hand with malloc and calloc because free_rbf_model releases it
        // in the destructor; new or a vector's storage would not match.
        model.vertices = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kVertices));
        model.coefficients = static_cast<double**>(std::calloc(3 * static_cast<size_t>(kVertices), sizeof(double*)));
        if (!model.vertices || !model.coefficients) std::abort();
        for (int k = 0; k < kVertices; ++k) {
            model.vertices[k] = k;
            for (int c = 0; c < 3; ++c) {
                double* a = static_cast<double*>(std::malloc(sizeof(double) * per));
                if (!a) std::abort();
                for (size_t i = 0; i < per; ++i) a[i] = u(rng);
                // Each vertex has three consecutive slots, one per axis, each pointing to its own
                // array of n weights. The z weights of vertex 4 are in slot 14.
                model.coefficients[3 * static_cast<size_t>(k) + c] = a;
            }
        }
        plainOut.resize(kVertices);
    }
    ~Evaluation()
    {
        free_rbf_model(&model);
        // Frees the shared arrays once. Freeing the elements of sets as well would release the
        // same memory again.
        free_delta_set(&all);
        free_delta_set(&out);
    }
};

void BM_EvaluateRbf(benchmark::State& state)
{
    Evaluation e(static_cast<int>(state.range(0)));
    std::vector<double> query = {0.3, -0.2, 1.1};
    for (auto _ : state) {
        if (evaluate_rbf(&e.out, query.data(), e.sets.data(), e.poses.data(), e.n, kDims, kType, &e.model, kEps) !=
            0) {
            state.SkipWithError("evaluate failed");
            break;
        }
        benchmark::DoNotOptimize(e.out.deltas);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// The same kernel row and weighted sums over the model's coefficients for
// every vertex in order, written into a plain array.
void BM_EvaluateBaseline_Plain(benchmark::State& state)
{
    Evaluation e(static_cast<int>(state.range(0)));
    const int n = e.n;
    std::vector<double> query = {0.3, -0.2, 1.1};
    std::vector<double> w(static_cast<size_t>(n));
    for (auto _ : state) {
        // The weights depend on the query and the poses but not on the vertex, so one row of n
        // values serves the whole mesh.
        for (int i = 0; i < n; ++i) {
            double r2 = 0.0;
            for (int d = 0; d < kDims; ++d) {
                double diff = query[static_cast<size_t>(d)] - e.poses[static_cast<size_t>(i * kDims + d)];
                r2 += diff * diff;
            }
            // With kEps at 0.5 the divisor is -0.5, so a squared distance of 0.25 gives exp(-0.5),
            // about 0.607, and a query lying on a pose gives 1.
            w[static_cast<size_t>(i)] = std::exp(r2 / (-2.0 * kEps * kEps));
        }
        for (int k = 0; k < kVertices; ++k) {
            double s[3] = {0, 0, 0};
            for (int a = 0; a < 3; ++a) {
                const double* c = e.model.coefficients[3 * static_cast<size_t>(k) + static_cast<size_t>(a)];
                // This inner loop dominates the cost: at 1000 poses it runs 30 million
                // multiply-adds per iteration.
                for (int i = 0; i < n; ++i) s[a] += c[i] * w[static_cast<size_t>(i)];
            }
            e.plainOut[static_cast<size_t>(k)] = vec3{s[0], s[1], s[2]};
        }
        benchmark::DoNotOptimize(e.plainOut.data());
        // DoNotOptimize above keeps only the pointer alive; this makes the compiler treat the
        // stored results as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

BENCHMARK(BM_EvaluateRbf)->ArgName("poses")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvaluateBaseline_Plain)->ArgName("poses")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// deltas_from_frames over every vertex of a 100 x 100 grid.
struct Grid {
    std::vector<point> points;
    // Owns the triangles that adj points into, so these lists must not grow or go away while adj
    // is in use.
    std::vector<std::vector<triangle>> perVertex;
    std::vector<adjacency> adj;
    delta_set local{};
    delta_set work{};

    Grid()
    {
        const int n = 100;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                points.push_back(point{{static_cast<double>(i), static_cast<double>(j),
                                        0.3 * std::sin(0.2 * i) * std::cos(0.3 * j)}, 1.0});
        perVertex.resize(points.size());
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // Corners of one grid cell: i = 2, j = 1 gives a = 102, b = 103, c = 202, d = 203.
                // Both triangles share the diagonal a-d and wind the same way.
                int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                for (triangle t : {triangle{{a, b, d}}, triangle{{a, d, c}}})
                    for (int v : t.v) perVertex[static_cast<size_t>(v)].push_back(t);
            }
        // Must run after the last push_back, since growing a list can move its triangles and leave
        // the stored pointer dangling.
        for (auto& tris : perVertex) adj.push_back(adjacency{tris.data(), static_cast<int32_t>(tris.size())});
        if (create_delta_set(&local, kVertices) != 0 || create_delta_set(&work, kVertices) != 0) std::abort();
        for (int k = 0; k < kVertices; ++k) {
            local.indices[local.count++] = k;
            // The remainders vary the deltas from vertex to vertex, while the constant y keeps
            // each of them nonzero. Vertex 10 gets (0.03, 0.02, -0.01).
            local.deltas[k] = vec3{0.01 * (k % 7), 0.02, -0.01 * (k % 3)};
        }
    }
    ~Grid()
    {
        free_delta_set(&local);
        free_delta_set(&work);
    }
};

void fromFrames(benchmark::State& state)
{
    Grid g;
    for (auto _ : state) {
        state.PauseTiming();
        // deltas_from_frames converts work in place, so without this reset each iteration would
        // convert the previous one's result. Timing is paused to keep the copy out of the
        // measurement.
        std::copy(g.local.indices, g.local.indices + kVertices, g.work.indices);
        std::copy(g.local.deltas, g.local.deltas + kVertices, g.work.deltas);
        g.work.count = g.local.count;
        state.ResumeTiming();
        if (deltas_from_frames(&g.work, g.points.data(), g.adj.data()) != 0) {
            state.SkipWithError("frame failed");
            break;
        }
        benchmark::DoNotOptimize(g.work.deltas);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_DeltasFromFrames_1Thread(benchmark::State& state)
{
    hosttest::setPoolThreads(1);
    MThreadPool::init();
    // The grid is created and freed inside this call, so nothing of it outlives the pool.
    fromFrames(state);
    MThreadPool::release();
    // Puts the default thread count back so that later benchmarks do not inherit the single
    // thread.
    hosttest::setPoolThreads(0);
}

void BM_DeltasFromFrames_AllThreads(benchmark::State& state)
{
    hosttest::setPoolThreads(0);
    MThreadPool::init();
    fromFrames(state);
    MThreadPool::release();
}

BENCHMARK(BM_DeltasFromFrames_1Thread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DeltasFromFrames_AllThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void declareRatios(const std::vector<int>& threads)
{
    for (int n : threads)
        for (int poses : kPoseCounts) {
            // The text must equal the registered name exactly, such as
            // "/poses:100/listed:10000/real_time". The baseline name carries no thread count, so
            // one dgesv time serves every thread count.
            const std::string args = "/poses:" + std::to_string(poses) + "/listed:" + std::to_string(kVertices) +
                                     "/real_time";
            bench::ratio("build / dgesv, " + std::to_string(poses) + " poses, threads " + std::to_string(n),
                         bench::threadedName("BM_BuildRbfModel", n) + args, "BM_BuildBaseline_Dgesv" + args);
        }
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1, 0)
