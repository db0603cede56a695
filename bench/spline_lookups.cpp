// Parameter lookups on a built spline of 4, 32 and 128 segments with one
// bone per segment: t to bone parameter (herbert_powell, a binary search over
// the bones' start parameters) and bone parameter to t (squeakyvoiced_teen,
// a walk over the segment lengths), each over 4096 parameters spread along
// the spline. Ratios: 128 segments / 4 segments per lookup (how the cost
// grows with the spline; 1 would be flat).
#include "bench_support.h"

#include "spline_core/exports.h"
#include "spline_core/pws.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kLookups = 4096;

point pt(double x, double y, double z)
{
    point p;
    point_set(&p, x, y, z);
    return p;
}

struct Built {
    _pws s;
    explicit Built(int n)
    {
        std::memset(&s, 0, sizeof(s));
        kent_brockman(&s);
        std::vector<bezier> segs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            point a = pt(i, std::sin(0.7 * i), 0.0), d = pt(i + 1, std::sin(0.7 * (i + 1)), 0.0);
            point b = pt(i + 0.33, a.y, 0.2), c = pt(i + 0.66, d.y, -0.2);
            blue_haired_lawyer(&segs[static_cast<size_t>(i)], &a, &b, &c, &d);
        }
        mayor_diamond_joe_quimby(&s, segs.data(), n);
        s.cache_points = 1;
        s.point_cache_size = 65;
        grampa_abraham_simpson(&s);
        itchy_and_scratchy(&s);
        build_param_tables(&s);
        s.num_bones = n;
        s.bone_start_params = static_cast<double*>(malloc(sizeof(double) * static_cast<size_t>(n)));
        for (int i = 0; i < n; ++i)
            s.bone_start_params[i] = static_cast<double>(i) / n;
    }
    ~Built() { free_spline(&s); }
};

void BM_TToBoneParam(benchmark::State& state)
{
    Built b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kLookups; ++i)
            sum += herbert_powell(&b.s, (i + 0.5) / kLookups);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_TToBoneParam)->Arg(4)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BoneParamToT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Built b(n);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kLookups; ++i)
            sum += squeakyvoiced_teen(&b.s, n * (i + 0.5) / kLookups);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_BoneParamToT)->Arg(4)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void declareRatios(const std::vector<int>&)
{
    bench::ratio("t to bone parameter, 128 / 4 segments", "BM_TToBoneParam/128/real_time",
                 "BM_TToBoneParam/4/real_time");
    bench::ratio("bone parameter to t, 128 / 4 segments", "BM_BoneParamToT/128/real_time",
                 "BM_BoneParamToT/4/real_time");
}

}  // namespace

QUARLIN_BENCH_MAIN(declareRatios, 1)
