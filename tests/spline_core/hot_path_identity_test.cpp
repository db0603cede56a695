// The spline's hot paths against the straightforward forms they replaced,
// kept here as references: the length cache (lengths before each entry summed
// again for every entry), the bisection on the length cache one target at a
// time, the bone lookup by a linear walk, the tree's boxes by fmin and fmax,
// and the closest-parameter search by marking subtrees and scanning every
// unmarked leaf. Every result must be the same to the bit. Also: the search
// far from the origin and with non-finite queries, and segment counts whose
// cache sizes do not fit an int.
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/surface_geometry.h"
#include "spline_core/volume_tree.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using sample::Spline;

uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// ---- references -------------------------------------------------------------

double refSegmentLength(const bezier* b)
{
    if (b->length > 0.0)
        return b->length;
    bezier scratch = *b;
    return bezier_length(&scratch);
}

// Length cache with the sum of the lengths before every entry recomputed.
std::vector<double> refLengthCache(_pws* s)
{
    int n = s->num_beziers, size = 30 * n;
    std::vector<double> cache(static_cast<size_t>(size));
    for (int i = 0; i < n; ++i)
        bezier_length(&s->beziers[i]);
    cache[0] = 0.0;
    double step = 1.0 / (size - 1);
    for (int k = 1; k < size; ++k) {
        segment_ref ref;
        spline_segment_at(&ref, s, k * step);
        double sum = 0.0;
        for (int i = 0; i < ref.index; ++i)
            sum += refSegmentLength(&s->beziers[i]);
        cache[static_cast<size_t>(k)] = sum + bezier_length_to(ref.segment, ref.u);
    }
    return cache;
}

// One bisection on the length cache.
double refParamAtCachedLength(const _pws* s, double L, double tol)
{
    double total = drederick_tatum(s);
    if (tol > total - L)
        return 1.0;
    if (tol > L)
        return 0.0;
    double t = 0.5, step = 0.25, previous = -1.0;
    for (int i = 0; i < 100; ++i) {
        double len = spline_cached_length_at(s, t);
        if (approx_equal_tol(len, previous, tol))
            return t;
        t += len > L ? -step : step;
        step *= 0.5;
        previous = len;
    }
    return 0.0;
}

// t to bone parameter with the bones walked in order.
double refHerbertPowell(const _pws* s, double t)
{
    if (approx_equal(t, 1.0))
        return s->num_bones;
    if (approx_equal(t, 0.0))
        return 0.0;
    int nb = s->bone_start_params ? s->num_bones : 0;
    int k = 0;
    double start = 0.0, end = 1.0;
    for (int i = 0; i < nb; ++i) {
        start = s->bone_start_params[i];
        end = i + 1 < nb ? s->bone_start_params[i + 1] : 1.0;
        if (start <= t && t <= end) {
            k = i;
            break;
        }
    }
    double total = drederick_tatum(s);
    auto F = [&](double x) {
        return (x >= 1.0 || approx_equal(x, 1.0)) ? 1.0 : spline_cached_length_at(s, x) / total;
    };
    const double from = F(start), to = F(end);
    if (from == to)
        return k;
    return k + inverse_lerp(from, to, F(t));
}

// Search by marking pruned subtrees, then every unmarked leaf in order.
double refClosest(const _pws* s, const point* p)
{
    const volume_tree* tree = &s->volume_tree;
    unsigned char marks[VOLUME_TREE_MAX_NODES] = {0};
    prune_volume_tree(tree, p, marks);
    double best = 1.7976931348623157e308;
    int bestIndex = 0;
    const point* cache = s->point_cache;
    for (int i = tree->tree_size / 2; i < tree->tree_size; ++i) {
        if (marks[i])
            continue;
        const box* b = &tree->tree[i].box;
        for (int j = b->start_index; j < b->end_index; ++j) {
            vec3 q;
            segment_closest_point(&q, &cache[j], &cache[j + 1], p);
            double d = vec3_distance_sq(&q, p);
            if (d < best) {
                best = d;
                bestIndex = j;
            }
        }
    }
    double u = segment_param(&cache[bestIndex], &cache[bestIndex + 1], p);
    double step = s->point_cache_size - 1;
    return lerp(bestIndex / step, (bestIndex + 1) / step, u);
}

// Leaves left unmarked by prune_volume_tree.
int refSurvivors(const _pws* s, const point* p)
{
    const volume_tree* tree = &s->volume_tree;
    unsigned char marks[VOLUME_TREE_MAX_NODES] = {0};
    prune_volume_tree(tree, p, marks);
    int n = 0;
    for (int i = tree->tree_size / 2; i < tree->tree_size; ++i)
        n += marks[i] ? 0 : 1;
    return n;
}

// ---- samples ----------------------------------------------------------------

// A curve whose every other segment is a single point, and one of points only.
std::vector<bezier> withPointSegments(int n, bool all)
{
    std::vector<bezier> segs = sample::wave(n);
    for (int i = 0; i < n; ++i) {
        if (!all && i % 2 == 0)
            continue;
        point a = segs[static_cast<size_t>(i)].p1;
        segs[static_cast<size_t>(i)] = ref::seg(a, a, a, a);
    }
    return segs;
}

struct Shape {
    const char* name;
    std::vector<bezier> segs;
};

std::vector<Shape> shapes()
{
    return {{"one segment", sample::wave(1)},
            {"five segments", sample::wave(5)},
            {"33 segments", sample::wave(33)},
            {"129 segments, large", sample::wave(129, 1e3)},
            {"every other a point", withPointSegments(16, false)},
            {"points only", withPointSegments(8, true)}};
}

// ---- tests ------------------------------------------------------------------

TEST(HotPathIdentity, LengthCacheEqualsTheSumBeforeEveryEntry)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Spline sp;
        ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, shape.segs.data(),
                                           static_cast<int32_t>(shape.segs.size())),
                  STATUS_OK);
        Spline twin;
        ASSERT_EQ(mayor_diamond_joe_quimby(&twin.s, shape.segs.data(),
                                           static_cast<int32_t>(shape.segs.size())),
                  STATUS_OK);
        std::vector<double> expected = refLengthCache(&twin.s);
        ASSERT_EQ(itchy_and_scratchy(&sp.s), STATUS_OK);
        ASSERT_EQ(sp.s.length_cache_size, static_cast<int>(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(bits(sp.s.length_cache[k]), bits(expected[k])) << "entry " << k;
        for (int i = 0; i < sp.s.num_beziers; ++i)
            EXPECT_EQ(bits(sp.s.beziers[i].length), bits(twin.s.beziers[i].length)) << "segment " << i;
    }
}

// Lookups read the stored lengths once the length cache exists (a stored 0
// is then a measured 0); before, they measured a copy of each such segment.
TEST(HotPathIdentity, LookupsOverStoredLengthsEqualMeasuredOnes)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Spline sp;
        ASSERT_EQ(sample::build_caches(&sp.s, shape.segs), STATUS_OK);
        const _pws* s = &sp.s;
        auto refLengthAt = [s](double t) {
            segment_ref ref;
            spline_segment_at(&ref, s, t);
            double sum = 0.0;
            for (int i = 0; i < ref.index; ++i)
                sum += refSegmentLength(&s->beziers[i]);
            return sum + bezier_length_to(ref.segment, ref.u);
        };
        auto refParamAt = [s](double L) {
            int n = s->num_beziers;
            double acc = 0.0;
            for (int i = 0; i < n; ++i) {
                bezier scratch = s->beziers[i];
                double len = refSegmentLength(&scratch);
                if (len > L - acc)
                    return (i + bezier_param_at_length(&scratch, L - acc)) * (1.0 / n);
                acc += len;
            }
            return 1.0;
        };
        const double total = drederick_tatum(s);
        for (int k = 0; k <= 64; ++k) {
            const double t = k / 64.0, L = total * k / 64.0;
            EXPECT_EQ(bits(spline_length_at(s, t)), bits(refLengthAt(t))) << "t " << t;
            EXPECT_EQ(bits(spline_param_at_length(s, L)), bits(refParamAt(L))) << "L " << L;
        }
    }
}

TEST(HotPathIdentity, BatchedBisectionsEqualSingleOnes)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Spline sp;
        ASSERT_EQ(sample::build_caches(&sp.s, shape.segs), STATUS_OK);
        const double total = drederick_tatum(&sp.s);
        // Targets across the spline, at both ends, within tol of them, beyond.
        std::vector<double> L = {0.0, 1e-12, total, total - 1e-12, total * 2, -1.0};
        std::mt19937 rng(3u);
        std::uniform_real_distribution<double> f(0.0, 1.0);
        for (int i = 0; i < 37; ++i)
            L.push_back(f(rng) * total);
        for (double tol : {total * 1e-8, 1e-3, 0.0}) {
            std::vector<double> got(L.size());
            spline_params_at_cached_lengths(got.data(), &sp.s, L.data(), static_cast<int>(L.size()), tol);
            for (size_t i = 0; i < L.size(); ++i) {
                EXPECT_EQ(bits(got[i]), bits(refParamAtCachedLength(&sp.s, L[i], tol))) << "L " << L[i];
                EXPECT_EQ(bits(spline_param_at_cached_length(&sp.s, L[i], tol)),
                          bits(refParamAtCachedLength(&sp.s, L[i], tol)));
            }
        }
        // The tables built through the batches equal tables from single
        // bisections (the table's own formula: 13 inner entries).
        double s0 = 0.0;
        for (int i = 0; i < sp.s.num_beziers; ++i) {
            const bezier& b = sp.s.beziers[i];
            ASSERT_EQ(b.param_table_count, 15);
            for (int e = 1; e < 14; ++e) {
                double t = refParamAtCachedLength(&sp.s, s0 + e * b.length / 14.0, b.length * 1e-8);
                segment_ref ref;
                spline_segment_at(&ref, &sp.s, t);
                ASSERT_EQ(bits(b.param_table[e]), bits(ref.u)) << "segment " << i << " entry " << e;
            }
            s0 += b.length;
        }
    }
}

TEST(HotPathIdentity, BoneLookupFindsTheBracketOfTheWalk)
{
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(12)), STATUS_OK);
    // Ties (repeated starts, t on a start), a first bone starting late, one
    // bone, many bones.
    const std::vector<std::vector<double>> tables = {
        {0.0},
        {0.0, 0.25, 0.25, 0.5, 0.75},
        {0.2, 0.4, 0.4, 0.4, 0.9},
        {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1.0},
        {0.0, 0.5, 1.0},
    };
    std::vector<double> ts = {-0.5, 1e-9, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.45, 0.5, 0.6,
                              0.75, 0.9, 0.95, 0.999, 1.0, 1.5, std::nan("")};
    for (int i = 1; i < 200; ++i)
        ts.push_back(i / 200.0);
    for (const std::vector<double>& starts : tables) {
        sample::set_bones(&sp.s, starts);
        for (double t : ts)
            EXPECT_EQ(bits(herbert_powell(&sp.s, t)), bits(refHerbertPowell(&sp.s, t)))
                << "t " << t << " first start " << starts[0] << " bones " << starts.size();
    }
}

TEST(HotPathIdentity, TreeBoxesEqualFminAndFmax)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Spline sp;
        ASSERT_EQ(sample::build_full(&sp.s, shape.segs), STATUS_OK);
        const volume_tree& tree = sp.s.volume_tree;
        const int leaves = (tree.tree_size + 1) / 2;
        std::vector<box> expected(static_cast<size_t>(tree.tree_size));
        for (int i = tree.tree_size - 1; i >= 0; --i) {
            box& b = expected[static_cast<size_t>(i)];
            if (i >= leaves - 1) {
                const point* q = &sp.s.point_cache[32 * (i - (leaves - 1))];
                b.min_point = q[0];
                b.max_point = q[0];
                for (int j = 1; j <= 32; ++j) {
                    b.min_point.x = fmin(b.min_point.x, q[j].x);
                    b.min_point.y = fmin(b.min_point.y, q[j].y);
                    b.min_point.z = fmin(b.min_point.z, q[j].z);
                    b.max_point.x = fmax(b.max_point.x, q[j].x);
                    b.max_point.y = fmax(b.max_point.y, q[j].y);
                    b.max_point.z = fmax(b.max_point.z, q[j].z);
                }
            } else {
                const box& l = expected[static_cast<size_t>(2 * i + 1)];
                const box& r = expected[static_cast<size_t>(2 * i + 2)];
                b.min_point = l.min_point;
                b.max_point = l.max_point;
                b.min_point.x = fmin(b.min_point.x, r.min_point.x);
                b.min_point.y = fmin(b.min_point.y, r.min_point.y);
                b.min_point.z = fmin(b.min_point.z, r.min_point.z);
                b.max_point.x = fmax(b.max_point.x, r.max_point.x);
                b.max_point.y = fmax(b.max_point.y, r.max_point.y);
                b.max_point.z = fmax(b.max_point.z, r.max_point.z);
            }
            const box& got = tree.tree[i].box;
            const double g[8] = {got.min_point.x, got.min_point.y, got.min_point.z, got.min_point.w,
                                 got.max_point.x, got.max_point.y, got.max_point.z, got.max_point.w};
            const double e[8] = {b.min_point.x, b.min_point.y, b.min_point.z, b.min_point.w,
                                 b.max_point.x, b.max_point.y, b.max_point.z, b.max_point.w};
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(bits(g[c]), bits(e[c])) << "node " << i << " coordinate " << c;
        }
    }
}

// Every cache size the tree takes, queries near and far from the curve, on
// cached points, and exactly between two parts of it.
TEST(HotPathIdentity, ClosestSearchEqualsMarkingSearch)
{
    for (int k = 0; k <= 9; ++k) {
        const int size = 32 * (1 << k) + 1;
        Spline sp;
        ASSERT_EQ(sample::build_full(&sp.s, sample::wave(6), size), STATUS_OK);
        ASSERT_EQ(sp.s.volume_tree.tree_size, 2 * (1 << k) - 1);
        std::mt19937 rng(static_cast<unsigned>(k) + 11u);
        std::uniform_real_distribution<double> t01(0.0, 1.0), near(-0.6, 0.6), far(-50.0, 50.0);
        std::vector<point> queries;
        for (int i = 0; i < 300; ++i) {
            point on;
            the_happy_little_elves(&on, &sp.s, t01(rng));
            queries.push_back(ref::pt(on.x + near(rng), on.y + near(rng), on.z + near(rng)));
            queries.push_back(ref::pt(far(rng), far(rng), far(rng)));
        }
        for (int i = 0; i < size; i += 7)
            queries.push_back(sp.s.point_cache[i]);
        queries.push_back(ref::pt(3.0, 40.0, 0.0));
        queries.push_back(ref::pt(1e150, -1e150, 1e150));  // large, below the scaled range
        for (const point& q : queries) {
            double t = -1.0;
            ASSERT_EQ(closest_param_search(&t, &sp.s, &q), STATUS_OK);
            ASSERT_EQ(bits(t), bits(refClosest(&sp.s, &q)))
                << "cache " << size << " query " << q.x << " " << q.y << " " << q.z;
            ASSERT_EQ(volume_tree_surviving_leaves(&sp.s, &q), refSurvivors(&sp.s, &q));
        }
    }
}

// Beyond 2^500 the search scales by a power of two; where the unscaled
// search does not overflow yet, both give the same bits.
TEST(HotPathIdentity, ScaledSearchEqualsUnscaledWhereNeitherOverflows)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(4, 1e152)), STATUS_OK);
    std::mt19937 rng(5u);
    std::uniform_real_distribution<double> t01(0.0, 1.0), off(-3e152, 3e152);
    int scaled = 0;
    for (int i = 0; i < 200; ++i) {
        point on;
        the_happy_little_elves(&on, &sp.s, t01(rng));
        point q = ref::pt(on.x + off(rng), on.y + off(rng), on.z + off(rng));
        scaled += std::fabs(q.x) >= 0x1p500 || std::fabs(on.x) >= 0x1p500;
        double t = -1.0;
        ASSERT_EQ(closest_param_search(&t, &sp.s, &q), STATUS_OK);
        ASSERT_EQ(bits(t), bits(refClosest(&sp.s, &q))) << q.x << " " << q.y << " " << q.z;
    }
    EXPECT_GT(scaled, 0);  // the scaled path was taken
}

}  // namespace

// The search far from a spline whose squared distances overflow: one straight
// segment from the origin to (3e12, -3e12, 0) with a 65-point cache and tree.
TEST(ClosestParamFar, FiniteQueriesFarAwayGiveTheNearestEnd)
{
    Spline sp;
    point a = ref::pt(0, 0, 0), d = ref::pt(3e12, -3e12, 0);
    point b = ref::pt(1e12, -1e12, 0), c = ref::pt(2e12, -2e12, 0);
    std::vector<bezier> segs = {ref::seg(a, b, c, d)};
    ASSERT_EQ(sample::build_full(&sp.s, segs), STATUS_OK);
    ASSERT_EQ(sp.s.point_cache_size, 65);
    // Square to the segment, the start is the nearest point. Along it, every
    // cached point is at the same squared distance to double precision, so
    // the search can only give one of them (the first of the ties).
    struct Case {
        point q;
        double t;  // -1: any t in [0, 1]
    } cases[] = {
        {ref::pt(1e300, 1e300, 0), 0.0},
        {ref::pt(-1.7e308, -1.7e308, 1.7e308), 0.0},
        {ref::pt(-1e300, 1e300, 0), 0.0},  // far before the start: first of ties
        {ref::pt(1e300, -1e300, 0), -1.0},
        {ref::pt(1.7e308, -1.7e308, -1.7e308), -1.0},
        {ref::pt(1e200, 3e12, 0), -1.0},
    };
    for (const Case& c : cases) {
        double t = -1.0;
        EXPECT_EQ(closest_param_search(&t, &sp.s, &c.q), STATUS_OK);
        EXPECT_TRUE(t >= 0.0 && t <= 1.0) << t;
        if (c.t >= 0.0) {
            EXPECT_EQ(t, c.t) << c.q.x << " " << c.q.y << " " << c.q.z;
        }
        EXPECT_EQ(bits(groundskeeper_willie(&sp.s, &c.q)), bits(t));
    }
}

TEST(ClosestParamFar, NonFiniteQueriesGetAStatus)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(2)), STATUS_OK);
    const double inf = INFINITY, nan = std::nan("");
    const point queries[] = {ref::pt(nan, 0, 0), ref::pt(0, inf, 0), ref::pt(0, 0, -inf),
                             ref::pt(inf, -inf, nan)};
    for (const point& q : queries) {
        double t = -1.0;
        EXPECT_EQ(closest_param_search(&t, &sp.s, &q), STATUS_DEGENERATE_INPUT);
        EXPECT_EQ(t, 0.0);
        EXPECT_EQ(groundskeeper_willie(&sp.s, &q), 0.0);
    }
}

// A segment count whose 30 n length-cache entries (or 50 n + 1 frames) do
// not fit an int is refused before anything is read or allocated.
TEST(CacheSizes, CountsWhoseCacheSizeOverflowsAreRefused)
{
    bezier one[1];
    beziers_clear_caches(one, 1);
    struct Case {
        int32_t count;
        bool length_refused;  // 30 n > INT32_MAX
        bool frames_refused;  // 50 n + 1 > INT32_MAX
    } cases[] = {
        {71582789, true, true},
        {42949673, false, true},
        {INT32_MAX, true, true},
    };
    for (const Case& c : cases) {
        _pws s;
        std::memset(&s, 0, sizeof s);
        s.num_beziers = c.count;
        s.beziers = one;  // never read when refused
        if (c.length_refused) {
            EXPECT_EQ(itchy_and_scratchy(&s), STATUS_COUNT_TOO_LARGE) << c.count;
            EXPECT_EQ(s.length_cache, nullptr);
            EXPECT_EQ(s.length_cache_size, 0);
        }
        if (c.frames_refused) {
            frame_data fd{};
            s.num_frame_data = 1;
            s.frame_data = &fd;
            EXPECT_EQ(build_frame_cache(&s), STATUS_COUNT_TOO_LARGE) << c.count;
            EXPECT_EQ(s.frame_cache, nullptr);
        }
    }
}
