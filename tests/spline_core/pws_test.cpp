// Tests of the piecewise spline record: lifecycle, deep copy, segment
// replacement, the point and length caches against independent evaluation,
// and the conversions between t, arc length and bone parameters.
#include "spline_core/exports.h"
#include "spline_core/pws.h"
#include "spline_core/status.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using sample::Spline;

// Reference point at global t: segment floor(n t) evaluated by de Casteljau.
vec3 refPoint(const std::vector<bezier>& segs, double t)
{
    // At t = 1 the product equals n, so the index is held at n - 1 and the local parameter becomes
    // 1, the end of the last segment. With n = 3, t = 0.5 gives segment 1 at 0.5. There is no
    // lower bound, so t must not be negative.
    int n = static_cast<int>(segs.size());
    int i = std::min(n - 1, static_cast<int>(std::floor(t * n)));
    return ref::eval(segs[static_cast<size_t>(i)], t * n - i);
}

// Reference arc length from 0 to t by chords.
double refLength(const std::vector<bezier>& segs, double t)
{
    // Whole segments before the one holding t are summed, then the part of that segment up to its
    // local parameter. With n = 4, t = 0.61 adds segments 0 and 1 and then segment 2 from 0 to
    // 0.44.
    int n = static_cast<int>(segs.size());
    int i = std::min(n - 1, static_cast<int>(std::floor(t * n)));
    double sum = 0.0;
    for (int k = 0; k < i; ++k) sum += ref::arc_length(segs[static_cast<size_t>(k)], 0.0, 1.0, 4000);
    return sum + ref::arc_length(segs[static_cast<size_t>(i)], 0.0, t * n - i, 4000);
}

TEST(Pws, PointCacheMatchesExactEvaluation)
{
    std::vector<bezier> segs = sample::wave(3);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    // Three segments round up to the power of two 4, and 64 * 4 + 1 = 257 entries make 256 equal
    // intervals.
    ASSERT_EQ(sp.s.point_cache_size, 257);
    for (int i = 0; i < sp.s.point_cache_size; ++i) {
        double t = double(i) / (sp.s.point_cache_size - 1);
        vec3 e = refPoint(segs, t);
        const point& c = sp.s.point_cache[i];
        ASSERT_NEAR(c.x, e.x, 1e-12) << i;
        ASSERT_NEAR(c.y, e.y, 1e-12) << i;
        ASSERT_NEAR(c.z, e.z, 1e-12) << i;
        // The reference returns no w, so the weight is checked apart from the coordinates.
        ASSERT_EQ(c.w, 1.0);
    }
    // Between entries: linear interpolation, close to the curve.
    for (double t : {0.1, 0.377, 0.9}) {
        point p;
        the_happy_little_elves(&p, &sp.s, t);
        // For t = 0.1 this is 25.6, so the point lies 0.6 of the way from entry 25 to entry 26.
        double x = t * 256, r = x - std::floor(x);
        const point& a = sp.s.point_cache[static_cast<int>(x)];
        const point& b = sp.s.point_cache[static_cast<int>(x) + 1];
        EXPECT_NEAR(p.x, a.x + (b.x - a.x) * r, 1e-12);
        EXPECT_NEAR(p.y, a.y + (b.y - a.y) * r, 1e-12);
        // The bound is looser here because a chord between two entries cuts the curve's corner
        // slightly.
        EXPECT_LT(ref::dist(p, refPoint(segs, t)), 1e-3);
    }
    // Without cache_points: exact.
    sp.s.cache_points = 0;
    point p;
    the_happy_little_elves(&p, &sp.s, 0.377);
    // The cache is still allocated, so this accuracy shows that clearing the flag alone switches
    // the lookup to direct evaluation.
    EXPECT_LT(ref::dist(p, refPoint(segs, 0.377)), 1e-12);
}

TEST(Pws, CachedPointAtEndsAndOnSamples)
{
    Spline sp;
    // With 129 entries there are 128 intervals, which makes t = 0.25 land exactly on an entry in
    // binary arithmetic.
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(2), 129), STATUS_OK);
    point p;
    sp.s.point_cache[128].w = 7.0;  // the last entry is copied whole
    the_happy_little_elves(&p, &sp.s, 1.0);
    EXPECT_EQ(std::memcmp(&p, &sp.s.point_cache[128], sizeof(point)), 0);
    // A parameter this close to 1 counts as the end. The marker weight 7 shows that the result
    // came from the last entry.
    the_happy_little_elves(&p, &sp.s, 1.0 - 1e-8);
    EXPECT_EQ(p.w, 7.0);
    the_happy_little_elves(&p, &sp.s, 0.25);  // entry 32, fraction 0
    EXPECT_EQ(p.x, sp.s.point_cache[32].x);
    EXPECT_EQ(p.y, sp.s.point_cache[32].y);
    EXPECT_EQ(p.z, sp.s.point_cache[32].z);
    // Just outside [0, 1]: the first interval extrapolated, or the last entry.
    the_happy_little_elves(&p, &sp.s, -0.05);
    // This is -6.4 intervals: the line through entries 0 and 1 is continued backwards. Beyond t =
    // 1 the lookup does not extrapolate but returns the last entry.
    double r = -0.05 * 128;
    EXPECT_NEAR(p.x, sp.s.point_cache[0].x + (sp.s.point_cache[1].x - sp.s.point_cache[0].x) * r, 1e-12);
    the_happy_little_elves(&p, &sp.s, 1.05);
    EXPECT_EQ(p.x, sp.s.point_cache[128].x);
}

TEST(Pws, PointWithoutCacheIsExact)
{
    // cache_points set but no cache yet: evaluated, nothing written.
    std::vector<bezier> segs = sample::wave(2);
    Spline sp;
    // This call sets the segments alone. The flag and size below then announce a cache whose
    // pointer is still null, so a lookup has to test the pointer as well.
    ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, segs.data(), 2), STATUS_OK);
    sp.s.cache_points = 1;
    sp.s.point_cache_size = 129;
    point p;
    the_happy_little_elves(&p, &sp.s, 0.3);
    EXPECT_LT(ref::dist(p, refPoint(segs, 0.3)), 1e-12);
    EXPECT_EQ(sp.s.point_cache, nullptr);
}

TEST(Pws, LengthCacheMatchesArcLengths)
{
    std::vector<bezier> segs = sample::wave(3);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    // The length cache holds 30 entries per segment here, so 3 segments give 90 entries and 89
    // intervals.
    ASSERT_EQ(sp.s.length_cache_size, 90);
    EXPECT_EQ(sp.s.length_cache[0], 0.0);
    double total = refLength(segs, 1.0);
    EXPECT_NEAR(drederick_tatum(&sp.s), total, 1e-3 * total);
    EXPECT_EQ(drederick_tatum(&sp.s), sp.s.length_cache[89]);
    for (int k = 1; k < 90; k += 7) {
        double t = k * (1.0 / 89);
        // The first check ties the entry to the library's direct measurement, the second ties both
        // to the chord sums. Stepping by 7 keeps the number of costly reference sums low.
        EXPECT_NEAR(sp.s.length_cache[k], spline_length_at(&sp.s, t), 1e-12) << k;
        EXPECT_NEAR(sp.s.length_cache[k], refLength(segs, t), 1e-3 * total) << k;
    }
    // Interpolation between entries and the total at and beyond the end.
    double t = 0.4, x = t * 89, r = x - std::floor(x);
    // t = 0.4 gives x = 35.6, so entries 35 and 36 are blended with r = 0.6.
    int i = static_cast<int>(x);
    EXPECT_NEAR(spline_cached_length_at(&sp.s, t),
                sp.s.length_cache[i] + (sp.s.length_cache[i + 1] - sp.s.length_cache[i]) * r, 1e-12);
    EXPECT_EQ(spline_cached_length_at(&sp.s, 1.0), sp.s.length_cache[89]);
    EXPECT_EQ(spline_cached_length_at(&sp.s, 1.2), sp.s.length_cache[89]);
    // -0.01 * 89 = -0.89 intervals, and entry 0 is zero, so the extrapolated length is -0.89 times
    // entry 1. Lengths below the start can therefore be negative.
    EXPECT_NEAR(spline_cached_length_at(&sp.s, -0.01), -0.89 * sp.s.length_cache[1], 1e-12);  // extrapolated
    EXPECT_NEAR(spline_length_fraction_at(&sp.s, 1.0), 1.0, 1e-15);
    EXPECT_NEAR(spline_cached_length_fraction_at(&sp.s, 0.5), spline_cached_length_at(&sp.s, 0.5) / total, 1e-3);
    // A second call keeps the existing cache.
    double* before = sp.s.length_cache;
    itchy_and_scratchy(&sp.s);
    // The unchanged pointer shows that the existing array was kept rather than replaced.
    EXPECT_EQ(sp.s.length_cache, before);
}

TEST(Pws, ArcLengthAndParameterRoundTrip)
{
    std::vector<bezier> segs = sample::wave(4);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    double total = drederick_tatum(&sp.s);
    // The tolerance is a length, not a parameter, so it is scaled by the total and the searches
    // below are judged by the lengths they reach.
    double tol = total * 1e-8;
    for (double f : {0.03, 0.25, 0.5, 0.61, 0.97}) {
        double L = f * total;
        double tc = spline_param_at_cached_length(&sp.s, L, tol);
        // Each search is checked with the forward function it inverts: this one with the cached
        // lengths, the bisection with the directly measured ones.
        EXPECT_NEAR(spline_cached_length_at(&sp.s, tc), L, 4 * tol) << f;
        double tb = spline_param_at_length_bisect(&sp.s, L, tol);
        EXPECT_NEAR(spline_length_at(&sp.s, tb), L, 4 * tol) << f;
        // Through the parameter tables: within the tables' interpolation.
        double tt = spline_param_at_length(&sp.s, L);
        EXPECT_NEAR(refLength(segs, tt), L, 2e-3 * total) << f;
        EXPECT_NEAR(spline_param_at_length_fraction(&sp.s, f), tt, 1e-12) << f;
    }
    // Lengths within the tolerance of either end snap to exactly 1 or 0, and lengths past the
    // total also give 1, so these comparisons are exact.
    EXPECT_EQ(spline_param_at_cached_length(&sp.s, total - 0.5 * tol, tol), 1.0);
    EXPECT_EQ(spline_param_at_cached_length(&sp.s, 0.5 * tol, tol), 0.0);
    EXPECT_EQ(spline_param_at_length_bisect(&sp.s, total + 1.0, tol), 1.0);
    EXPECT_EQ(spline_param_at_length(&sp.s, total * 1.5), 1.0);
    // The local parameter is added to the segment index and divided by the segment count: (2 +
    // 0.5) / 4 = 0.625.
    EXPECT_DOUBLE_EQ(spline_param_from_segment(2, &sp.s, 0.5), 2.5 / 4);
}

TEST(Pws, BoneParameterRoundTrip)
{
    std::vector<bezier> segs = sample::wave(4);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    // Bone k runs from its start parameter to the next one, and the last bone runs to t = 1. The
    // integer part of a bone parameter picks the bone, the fraction is a share of that bone's arc
    // length.
    sample::set_bones(&sp.s, {0.0, 0.3, 0.75});
    double total = drederick_tatum(&sp.s);
    EXPECT_EQ(squeakyvoiced_teen(&sp.s, 3.0), 1.0);
    EXPECT_EQ(herbert_powell(&sp.s, 1.0), 3.0);
    EXPECT_EQ(herbert_powell(&sp.s, 0.0), 0.0);
    for (double b : {0.1, 0.5, 1.0, 1.25, 1.9, 2.0, 2.7}) {
        double t = squeakyvoiced_teen(&sp.s, b);
        EXPECT_NEAR(herbert_powell(&sp.s, t), b, 2e-3) << b;
        EXPECT_NEAR(bone_param_to_spline_param(&sp.s, b), t, 1e-4) << b;
        // Arc length at t is the bone's fraction of its own length.
        int k = static_cast<int>(b);
        // For b = 1.25 this picks bone 1, from 0.3 to 0.75, and the expected point lies a quarter
        // of the arc length between them. Bone 2 has no successor entry, so its end is 1.
        double s0 = sp.s.bone_start_params[k], s1 = k < 2 ? sp.s.bone_start_params[k + 1] : 1.0;
        double L0 = refLength(segs, s0), L1 = refLength(segs, s1);
        EXPECT_NEAR(refLength(segs, t), L0 + (b - k) * (L1 - L0), 2e-3 * total) << b;
    }
    // Outside the bones: no index beyond the array.
    EXPECT_EQ(squeakyvoiced_teen(&sp.s, 5.5), 1.0);
    EXPECT_EQ(squeakyvoiced_teen(&sp.s, -2.0), squeakyvoiced_teen(&sp.s, 0.0));
    // For parameters outside the curve no particular value is required, just a finite one.
    EXPECT_TRUE(std::isfinite(herbert_powell(&sp.s, 1.2)));
    EXPECT_TRUE(std::isfinite(herbert_powell(&sp.s, -0.2)));
}

TEST(Pws, OneBoneHalfwayIsHalfTheLength)
{
    std::vector<bezier> segs = sample::wave(2);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    // A single start entry makes the bone cover the whole curve, so half the bone is half the
    // total length, which need not be at t = 0.5.
    sample::set_bones(&sp.s, {0.0});
    double total = refLength(segs, 1.0);
    double t = squeakyvoiced_teen(&sp.s, 0.5);
    EXPECT_NEAR(refLength(segs, t), 0.5 * total, 2e-3 * total);
    EXPECT_NEAR(herbert_powell(&sp.s, t), 0.5, 2e-3);
}

TEST(Pws, ClearAndFree)
{
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(2)), STATUS_OK);
    sample::set_bones(&sp.s, {0.0, 0.5});
    // No frame data array is allocated, so freeing also has to cope with a count that has no array
    // behind it.
    sp.s.num_frame_data = 4;
    sp.s.world_matrix.translation.x = 3.0;
    sp.s.inverse_world_matrix.translation.x = -3.0;
    free_spline(&sp.s);
    // Freeing releases the arrays and clears their pointers and the segment count, but these other
    // counts stay until the reset further down.
    EXPECT_EQ(sp.s.num_bones, 2);
    EXPECT_EQ(sp.s.num_frame_data, 4);
    EXPECT_EQ(sp.s.point_cache_size, 129);
    EXPECT_EQ(sp.s.num_beziers, 0);
    EXPECT_EQ(sp.s.beziers, nullptr);
    EXPECT_EQ(sp.s.bone_start_params, nullptr);
    EXPECT_EQ(sp.s.point_cache, nullptr);
    EXPECT_EQ(sp.s.length_cache, nullptr);
    // The pointers were nulled by the first call, which makes repeating it possible. The
    // destructor of Spline relies on this too, as it frees the record once more.
    free_spline(&sp.s);  // twice is harmless
    kent_brockman(&sp.s);
    EXPECT_EQ(sp.s.num_bones, 0);
    EXPECT_EQ(sp.s.point_cache_size, 0);
    EXPECT_EQ(sp.s.volume_tree.tree_size, 0);
    // The reset clears counts but leaves both matrices as they were.
    EXPECT_EQ(sp.s.world_matrix.translation.x, 3.0);
    EXPECT_EQ(sp.s.inverse_world_matrix.translation.x, -3.0);
}

TEST(Pws, CopyIsIndependentOfItsSource)
{
    std::vector<bezier> segs = sample::wave(3);
    // The source lives on the heap without the Spline wrapper so that the record itself can be
    // released before the copy is read.
    _pws* source = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    kent_brockman(source);
    ASSERT_EQ(sample::build_caches(source, segs), STATUS_OK);
    sample::set_bones(source, {0.0, 0.5});
    double before = squeakyvoiced_teen(source, 1.5);
    Spline copy;
    ASSERT_EQ(copy_spline(&copy.s, source), STATUS_OK);
    EXPECT_NE(copy.s.beziers, source->beziers);
    // The tables hang off the segments, so copying the segment array alone would leave both
    // records pointing at the same tables and freeing them twice.
    EXPECT_NE(copy.s.beziers[0].param_table, source->beziers[0].param_table);
    EXPECT_NE(copy.s.point_cache, source->point_cache);
    EXPECT_NE(copy.s.length_cache, source->length_cache);
    EXPECT_NE(copy.s.bone_start_params, source->bone_start_params);
    free_spline(source);
    free(source);
    // Read the copy after its source is gone (AddressSanitizer checks).
    EXPECT_EQ(squeakyvoiced_teen(&copy.s, 1.5), before);
    point p;
    the_happy_little_elves(&p, &copy.s, 0.4);
    EXPECT_LT(ref::dist(p, refPoint(segs, 0.4)), 1e-3);
}

TEST(Pws, CopyOfSegmentsOnlyHasNoCaches)
{
    std::vector<bezier> segs = sample::wave(2);
    Spline source;
    ASSERT_EQ(sample::build_caches(&source.s, segs), STATUS_OK);
    free(source.s.point_cache);
    // The pointer must be cleared after the free, or the source's destructor would free it again.
    // The sizes stay nonzero, so the copy has to go by the pointers.
    source.s.point_cache = nullptr;
    free(source.s.length_cache);
    source.s.length_cache = nullptr;
    Spline copy;
    ASSERT_EQ(copy_spline(&copy.s, &source.s), STATUS_OK);
    EXPECT_EQ(copy.s.num_beziers, 2);
    EXPECT_EQ(copy.s.point_cache, nullptr);
    EXPECT_EQ(copy.s.length_cache, nullptr);
    EXPECT_EQ(copy.s.frame_cache, nullptr);
    EXPECT_EQ(copy.s.volume_tree.tree, nullptr);
    // Parameter tables belong to the segments, so they are copied even when the spline-level
    // caches are absent.
    ASSERT_NE(copy.s.beziers[1].param_table, nullptr);
    EXPECT_NE(copy.s.beziers[1].param_table, source.s.beziers[1].param_table);
    EXPECT_EQ(std::memcmp(copy.s.beziers[1].param_table, source.s.beziers[1].param_table, 15 * sizeof(double)), 0);
}

TEST(Pws, ReplacingSegmentsCopiesThem)
{
    // The second curve has twice the scale and one more segment, so its end points tell which
    // curve the spline holds.
    std::vector<bezier> first = sample::wave(2), second = sample::wave(3, 2.0);
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, first), STATUS_OK);
    // The caller's segments, with a table of their own, stay the caller's.
    Spline other;
    ASSERT_EQ(sample::build_caches(&other.s, second), STATUS_OK);
    ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, other.s.beziers, 3), STATUS_OK);
    EXPECT_EQ(sp.s.num_beziers, 3);
    // Both splines free their tables on destruction, so sharing one would release it twice.
    EXPECT_NE(sp.s.beziers[0].param_table, other.s.beziers[0].param_table);
    EXPECT_EQ(sp.s.beziers[2].p4.x, second[2].p4.x);
    // 60 is 2 segments at 30 entries, left from the first curve; a rebuilt cache for three
    // segments would have 90.
    EXPECT_EQ(sp.s.length_cache_size, 60);  // nothing else changes
    // Its own array passed back in.
    ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, sp.s.beziers, 2), STATUS_OK);
    EXPECT_EQ(sp.s.num_beziers, 2);
    EXPECT_EQ(sp.s.beziers[1].p4.x, second[1].p4.x);
    ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, nullptr, 0), STATUS_OK);
    EXPECT_EQ(sp.s.beziers, nullptr);
    EXPECT_EQ(sp.s.num_beziers, 0);
}

TEST(Pws, LookupsWriteNothing)
{
    // A spline whose segment lengths were never measured: lookups still only read.
    std::vector<bezier> segs = sample::wave(3);
    Spline sp;
    ASSERT_EQ(mayor_diamond_joe_quimby(&sp.s, segs.data(), 3), STATUS_OK);
    sample::set_bones(&sp.s, {0.0, 0.4});
    std::vector<bezier> snapshot(sp.s.beziers, sp.s.beziers + 3);
    // This is a shallow copy that shares the arrays. Comparing it later reveals changed fields and
    // newly stored pointers, while the snapshot above catches writes inside the segments.
    _pws record = sp.s;
    point p;
    vec3 d;
    the_happy_little_elves(&p, &sp.s, 0.3);
    spline_derivative_at(&d, &sp.s, 0.3);
    spline_length_at(&sp.s, 0.6);
    spline_param_at_length_bisect(&sp.s, 1.0, 1e-6);
    spline_param_at_length(&sp.s, 1.0);
    herbert_powell(&sp.s, 0.5);
    squeakyvoiced_teen(&sp.s, 0.5);
    bone_param_to_spline_param(&sp.s, 0.5);
    EXPECT_EQ(std::memcmp(&record, &sp.s, sizeof(_pws)), 0);
    EXPECT_EQ(std::memcmp(snapshot.data(), sp.s.beziers, 3 * sizeof(bezier)), 0);
}

TEST(Pws, FrameDataCopiedWhole)
{
    frame_data a;
    // A nonzero pattern in all bytes, against a zeroed target, makes a field or padding byte
    // missed by the copy show up in the comparison.
    std::memset(&a, 0x5a, sizeof(a));
    a.twist = 0.25;
    a.inherit_twist = 1;
    frame_data b{};
    EXPECT_EQ(martin_prince(&b, &a), &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

}  // namespace
