// Cubic Bezier segment evaluation, arc length and chain fitting, beside a
// baseline that only reads points from memory, transforms them and writes
// them back. Single-threaded; takes the common --threads flag (unused).
#include "spline_core/bezier.h"
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"

#include "bench_support.h"

#include <cmath>
#include <vector>

namespace {

// Turns the out-parameter setter into a return value, so points can be written inline as arguments
// in sample() and chainPoints().
point makePoint(double x, double y, double z)
{
    point p;
    point_set(&p, x, y, z);
    return p;
}

// One fixed segment, shared by the evaluation, derivative and length benchmarks so that their
// times refer to the same curve.
bezier sample()
{
    bezier b;
    bezier_from_values(&b, makePoint(0, 0, 0), makePoint(1, 2, 0), makePoint(3, -1, 1),
                       makePoint(4, 0.5, 0));
    return b;
}

// x equals the index, so neighbouring points are at least 1 apart and never coincide, whatever n;
// sine and cosine bend the chain in y and z.
std::vector<point> chainPoints(int n)
{
    std::vector<point> points;
    for (int i = 0; i < n; ++i)
        points.push_back(makePoint(i, std::sin(i * 0.3), std::cos(i * 0.7)));
    return points;
}

// Baseline: read each point from memory, apply a fixed rotation, write it
// back in place (a rotation keeps repeated passes bounded).
void BM_BaselineReadTransformWrite(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<point> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        point_set(&points[static_cast<size_t>(i)], i * 0.001, std::sin(i * 0.01), 1.0);
    // The braces zero the whole transform, so only the non-zero rotation entries are filled in and
    // the translation stays zero.
    transform T{};
    const double c = std::cos(0.01), s = std::sin(0.01);
    T.rotation_matrix.m[0][0] = c;
    T.rotation_matrix.m[0][1] = -s;
    T.rotation_matrix.m[1][0] = s;
    T.rotation_matrix.m[1][1] = c;
    T.rotation_matrix.m[2][2] = 1.0;
    for (auto _ : state) {
        // Source and target are the same element, so each pass starts from the last one's result:
        // 100 passes turn a point by about 1 radian.
        for (int i = 0; i < n; ++i)
            mrs_alice(&points[static_cast<size_t>(i)], &T, &points[static_cast<size_t>(i)]);
        // Exposing the buffer and then clobbering memory makes the writes observable; without both
        // the compiler could drop them.
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BaselineReadTransformWrite)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_Evaluate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bezier b = sample();
    std::vector<point> out(static_cast<size_t>(n));
    for (auto _ : state) {
        // The cast comes before the division, as integer i / n would be 0 throughout. For n =
        // 10000 the parameter runs from 0 to 0.9999 and never reaches 1.
        for (int i = 0; i < n; ++i)
            lionel_hutz(&out[static_cast<size_t>(i)], &b, static_cast<double>(i) / n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Evaluate)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_Derivative(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bezier b = sample();
    std::vector<vec3> out(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            bezier_derivative(&out[static_cast<size_t>(i)], &b, static_cast<double>(i) / n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Derivative)->Arg(100000);

// Uncached arc length: three derivative evaluations per call.
void BM_ArcLength(benchmark::State& state)
{
    bezier b = sample();
    for (auto _ : state) {
        // Clears the length kept in the segment, so that later passes cannot be answered from the
        // first one's result.
        b.length = 0.0;
        benchmark::DoNotOptimize(bezier_length(&b));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArcLength);

// Partial arc length: a split and a measurement of the left piece.
void BM_ArcLengthTo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    bezier b = sample();
    for (auto _ : state) {
        // The sum depends on every call's result, so keeping this one value alive keeps all n
        // calls.
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += bezier_length_to(&b, static_cast<double>(i) / n);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArcLengthTo)->Arg(10000)->Arg(100000);

// n points are joined by n - 1 segments, so 1024 points need 1023 output slots. The count is
// passed as int16_t, which limits the sizes registered below to 32767.
void BM_FitChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<point> points = chainPoints(n);
    std::vector<bezier> out(static_cast<size_t>(n - 1));
    for (auto _ : state) {
        int status = fit_beziers_through_points(out.data(), points.data(), static_cast<int16_t>(n));
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FitChain)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

// With nullptr no ratios are declared. Nothing here is registered as threaded, so the default
// count 1 has no effect, but --threads is still removed from the arguments before the library
// could reject it.
QUARLIN_BENCH_MAIN(nullptr, 1)
