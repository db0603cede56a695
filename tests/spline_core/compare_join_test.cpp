// Tests of splitting and joining splines, spline equality, value splines,
// the joint lookup and the text dump. Geometry is checked against de Casteljau
// evaluation and brute-force arc lengths (reference.h).
#include "spline_core/exports.h"
#include "spline_core/spline_ops.h"
#include "spline_core/status.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ref::pt;
using sample::Spline;

// Compares each axis on its own, so tol bounds a box around b and not a distance. Callers also
// pass points, whose w is not looked at. A tol of 0.0 demands equal coordinates, and a coordinate
// that is not a number fails.
void expectNear(const vec3& a, const vec3& b, double tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// A straight segment from x0 to x1 along x with evenly spaced handles, so
// arc length grows linearly with the local parameter.
bezier straight(double x0, double x1)
{
    // Handles at the thirds make the cubic terms cancel, leaving x = x0 + (x1 - x0) t. For
    // straight(0, 10) the handles are at 3.33 and 6.67, and t = 0.8 is exactly at length 8.
    double d = (x1 - x0) / 3.0;
    return ref::seg(pt(x0, 0, 0), pt(x0 + d, 0, 0), pt(x0 + 2 * d, 0, 0), pt(x1, 0, 0));
}

// The assertion inside returns from this helper only; the calling test goes on after a failure.
// Unlike sample::build_caches, this route leaves segments without measured lengths, which the
// reader test below relies on.
void setSegments(_pws* s, const std::vector<bezier>& segs)
{
    ASSERT_EQ(mayor_diamond_joe_quimby(s, segs.data(), static_cast<int32_t>(segs.size())), STATUS_OK);
}

// Reference arc length of a chain from its start to global t.
double refLength(const std::vector<bezier>& segs, double t)
{
    int n = static_cast<int>(segs.size());
    // The clamp matters at t = 1: with three segments floor(3.0) gives 3, one past the end, so
    // segment 2 is taken with local parameter 3 - 2 = 1. At t = 0.5 the product is 1.5: segment 1
    // at 0.5. A negative t would index before the first segment, so callers keep t at 0 or above.
    int i = std::min(n - 1, static_cast<int>(std::floor(t * n)));
    double sum = 0.0;
    for (int k = 0; k < i; ++k)
        sum += ref::arc_length(segs[k], 0.0, 1.0, 4000);
    return sum + ref::arc_length(segs[i], 0.0, t * n - i, 4000);
}

vec3 refPoint(const std::vector<bezier>& segs, double t)
{
    // Uses the same mapping from global to local parameter as refLength, so a t found by
    // refParamAtLength names the same place here.
    int n = static_cast<int>(segs.size());
    int i = std::min(n - 1, static_cast<int>(std::floor(t * n)));
    return ref::eval(segs[i], t * n - i);
}

// Global t at arc length L by bisection on the reference lengths.
double refParamAtLength(const std::vector<bezier>& segs, double L)
{
    // Works because arc length never decreases with t. Fifty halvings shrink the bracket to 2^-50,
    // about 1e-15, far below the 1e-5 tolerances it serves. A length beyond the whole chain runs
    // to t = 1, and a negative one to t = 0.
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 50; ++k) {
        double mid = 0.5 * (lo + hi);
        (refLength(segs, mid) < L ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

vec3 unitTangent(const std::vector<bezier>& segs, double t)
{
    // A central difference, cut to a one-sided one at the ends by the clamps to 0 and 1. Dividing
    // by the distance between the two points removes the step size, but needs them to be distinct:
    // where the curve stands still this would divide by zero.
    double h = 1e-6;
    vec3 a = refPoint(segs, std::max(0.0, t - h)), b = refPoint(segs, std::min(1.0, t + h));
    double len = ref::dist(a, b);
    return vec3{(b.x - a.x) / len, (b.y - a.y) / len, (b.z - a.z) / len};
}

// ---- split -------------------------------------------------------------------

TEST(SplitSpline, MiddleOfASegment)
{
    std::vector<bezier> segs = sample::wave(3);
    Spline src, first, second;
    ASSERT_EQ(sample::build_caches(&src.s, segs), STATUS_OK);  // segments with tables
    ASSERT_EQ(split_spline(&first.s, &second.s, &src.s, 0.5), STATUS_OK);  // segment 1 at u = 0.5
    // Segment 0 and the left half of segment 1 on one side, the right half and segment 2 on the
    // other.
    ASSERT_EQ(first.s.num_beziers, 2);
    ASSERT_EQ(second.s.num_beziers, 2);

    // Copied segments keep their lengths and get tables of their own.
    EXPECT_TRUE(bezier_equal(&first.s.beziers[0], &segs[0]));
    // Compared exactly: a copied segment carries the stored length over, it is not measured again.
    EXPECT_EQ(first.s.beziers[0].length, src.s.beziers[0].length);
    ASSERT_EQ(first.s.beziers[0].param_table_count, 15);
    // The pointers must differ while the contents agree. With a shared table, freeing one spline
    // would leave the other pointing at released memory.
    EXPECT_NE(first.s.beziers[0].param_table, src.s.beziers[0].param_table);
    EXPECT_EQ(std::memcmp(first.s.beziers[0].param_table, src.s.beziers[0].param_table, 15 * sizeof(double)), 0);
    EXPECT_TRUE(bezier_equal(&second.s.beziers[1], &segs[2]));
    EXPECT_NE(second.s.beziers[1].param_table, src.s.beziers[2].param_table);

    // The two halves of segment 1 retrace it, with cleared caches.
    const bezier& left = first.s.beziers[1];
    const bezier& right = second.s.beziers[0];
    // Each half runs over its own 0 to 1, so s maps to half a step of the old parameter: s = 0.3
    // is 0.15 on segment 1 for the left half and 0.65 for the right.
    for (double s : {0.0, 0.3, 0.7, 1.0}) {
        expectNear(ref::eval(left, s), ref::eval(segs[1], 0.5 * s), 1e-12, "left");
        expectNear(ref::eval(right, s), ref::eval(segs[1], 0.5 + 0.5 * s), 1e-12, "right");
    }
    // A length of zero or less stands for one not measured yet. The halves must not inherit the
    // length and table of segment 1, which describe the uncut curve.
    EXPECT_LE(left.length, 0.0);
    EXPECT_EQ(left.param_table, nullptr);
    EXPECT_EQ(right.param_table, nullptr);
}

// A split with nothing on one side still yields two usable splines: the bare side gets a single
// segment shrunk to a point. The counts therefore add up to 4 for a source of 3.
TEST(SplitSpline, AtTheEndsAndJustOutside)
{
    std::vector<bezier> segs = sample::wave(3);
    Spline src;
    setSegments(&src.s, segs);
    vec3 end = ref::eval(segs[2], 1.0), start = ref::eval(segs[0], 0.0);
    // The value 1 - 1e-8 lies inside the last segment, at local parameter 1 - 3e-8. The 1e-12
    // check below passes only if such a near miss is moved onto the end itself; a cut made where
    // asked would leave a tiny sliver of curve.
    for (double t : {1.0, 1.0 - 1e-8, 1.0 + 1e-9, 1.25}) {
        Spline first, second;
        ASSERT_EQ(split_spline(&first.s, &second.s, &src.s, t), STATUS_OK) << t;
        ASSERT_EQ(first.s.num_beziers, 3);
        ASSERT_EQ(second.s.num_beziers, 1);
        EXPECT_TRUE(bezier_equal(&first.s.beziers[2], &segs[2])) << t;  // split at u = 1
        const bezier& dot = second.s.beziers[0];
        // All four control points are checked, since equal ends alone would also allow a small
        // loop.
        for (const point* p : {&dot.p1, &dot.p2, &dot.p3, &dot.p4})
            expectNear(*p, end, 1e-12, "degenerate end segment");
    }
    for (double t : {0.0, -1e-9, -0.3}) {
        Spline first, second;
        ASSERT_EQ(split_spline(&first.s, &second.s, &src.s, t), STATUS_OK) << t;
        ASSERT_EQ(first.s.num_beziers, 1);
        ASSERT_EQ(second.s.num_beziers, 3);
        expectNear(first.s.beziers[0].p4, start, 1e-12, "degenerate start segment");
        EXPECT_TRUE(bezier_equal(&second.s.beziers[0], &segs[0])) << t;
    }
}

TEST(SplitSpline, EmptySourceIsMissingInput)
{
    Spline src, first, second;
    // The status comes back before anything is stored: both outputs remain empty, so a caller has
    // nothing to release after this failure.
    EXPECT_EQ(split_spline(&first.s, &second.s, &src.s, 0.5), STATUS_MISSING_INPUT);
    EXPECT_EQ(first.s.num_beziers, 0);
    EXPECT_EQ(second.s.beziers, nullptr);
}

// ---- join --------------------------------------------------------------------

TEST(JoinSplines, CollinearStraightSplines)
{
    // A from 0 to 10 and B from 20 to 30 along x; cut 2 off each, handles of
    // 0.6666 * 2 along +x.
    Spline A, B, out;
    setSegments(&A.s, {straight(0, 10)});
    setSegments(&B.s, {straight(20, 30)});
    // A is cut 2 before its end, at x = 8, and B 2 after its start, at x = 22. The handles are
    // 1.3332 long, which puts the inner control points at 9.3332 and 20.6668.
    ASSERT_EQ(join_splines(&out.s, &A.s, &B.s, 2.0, 0.6666), STATUS_OK);
    ASSERT_EQ(out.s.num_beziers, 3);
    const bezier& bridge = out.s.beziers[1];
    const double h = 0.6666 * 2.0;
    expectNear(bridge.p1, vec3{8, 0, 0}, 1e-5, "bridge start");
    expectNear(bridge.p2, vec3{8 + h, 0, 0}, 1e-5, "first handle");
    expectNear(bridge.p3, vec3{22 - h, 0, 0}, 1e-5, "second handle");
    expectNear(bridge.p4, vec3{22, 0, 0}, 1e-5, "bridge end");
    // Tighter than the 1e-5 allowed for the positions above: the place of the cut may be slightly
    // off, but the handle length may not be.
    EXPECT_NEAR(bridge.p2.x - bridge.p1.x, h, 1e-12);  // handles exactly k L long
    EXPECT_NEAR(bridge.p4.x - bridge.p3.x, h, 1e-12);
    EXPECT_EQ(bridge.p1.w, 1.0);
    EXPECT_EQ(bridge.param_table, nullptr);
    // Along A up to the cut, along B after it.
    expectNear(out.s.beziers[0].p1, vec3{0, 0, 0}, 1e-12);
    // Zero tolerance: the neighbouring pieces must end on the very numbers the bridge starts and
    // stops with, or the joined spline would have a gap.
    expectNear(out.s.beziers[0].p4, bridge.p1, 0.0);
    expectNear(out.s.beziers[2].p1, bridge.p4, 0.0);
    expectNear(out.s.beziers[2].p4, vec3{30, 0, 0}, 1e-12);
}

TEST(JoinSplines, CurvedSplinesBridgeAtTheArcLengthsWithTangentHandles)
{
    std::vector<bezier> a = sample::wave(3), b = sample::wave(4, 0.7);
    for (bezier& s : b)  // shift B away from A
        for (point* p : {&s.p1, &s.p2, &s.p3, &s.p4})
            p->x += 5.0;
    Spline A, B, out;
    setSegments(&A.s, a);
    setSegments(&B.s, b);
    const double L = 0.8, k = 0.6666;
    ASSERT_EQ(join_splines(&out.s, &A.s, &B.s, L, k), STATUS_OK);

    // The two cuts are measured from the facing ends: L back from the end of A, and L forward from
    // the start of B.
    double totalA = refLength(a, 1.0);
    double tA = refParamAtLength(a, totalA - L), tB = refParamAtLength(b, L);
    int iA = static_cast<int>(tA * 3), iB = static_cast<int>(tB * 4);
    // A keeps iA whole segments and a part of the next, the bridge adds one, and B keeps the rest
    // of segment iB and all after it. Cuts in the last segment of A and the first of B, iA = 2 and
    // iB = 0, would give 3 + 1 + 4 = 8.
    ASSERT_EQ(out.s.num_beziers, (iA + 1) + 1 + (4 - iB));
    const bezier& bridge = out.s.beziers[iA + 1];
    expectNear(bridge.p1, refPoint(a, tA), 1e-5, "bridge start on A");
    expectNear(bridge.p4, refPoint(b, tB), 1e-5, "bridge end on B");
    vec3 ta = unitTangent(a, tA), tb = unitTangent(b, tB);
    // Both differences point in the direction of travel, the second from p3 to the end point. That
    // is why both are compared with plus the tangent, scaled to k L = 0.53328.
    vec3 h1{bridge.p2.x - bridge.p1.x, bridge.p2.y - bridge.p1.y, bridge.p2.z - bridge.p1.z};
    vec3 h2{bridge.p4.x - bridge.p3.x, bridge.p4.y - bridge.p3.y, bridge.p4.z - bridge.p3.z};
    expectNear(h1, vec3{ta.x * k * L, ta.y * k * L, ta.z * k * L}, 1e-5, "first handle along A");
    expectNear(h2, vec3{tb.x * k * L, tb.y * k * L, tb.z * k * L}, 1e-5, "second handle along B");
    // Segments before the cut are A's own.
    for (int i = 0; i < iA; ++i)
        EXPECT_TRUE(bezier_equal(&out.s.beziers[i], &a[i])) << i;
    // Holds as long as the cut in B falls before its last segment; a larger L that reached segment
    // 3 would leave only a part of it here.
    EXPECT_TRUE(bezier_equal(&out.s.beziers[out.s.num_beziers - 1], &b[3]));
}

TEST(JoinSplines, LeavesItsInputsAndTheirTablesAlone)
{
    // Inputs with parameter tables: the joined spline gets copies, so freeing
    // it and the inputs is clean (the sanitizer would catch a double free).
    std::vector<bezier> a = sample::wave(3), b = sample::wave(2);
    Spline A, B;
    ASSERT_EQ(sample::build_caches(&A.s, a), STATUS_OK);
    ASSERT_EQ(sample::build_caches(&B.s, b), STATUS_OK);
    // A shallow copy taken after the caches are built, so it holds the lengths and table pointers
    // too. The byte comparison at the end then notices a moved pointer or a refilled length as
    // well as a changed control point.
    std::vector<bezier> before(A.s.beziers, A.s.beziers + 3);
    {
        // The inner scope ends the life of the joined spline before the inputs are compared, so
        // its cleanup is part of what is tested.
        Spline out;
        ASSERT_EQ(join_splines(&out.s, &A.s, &B.s, 0.5, 0.6666), STATUS_OK);
        EXPECT_NE(out.s.beziers[0].param_table, A.s.beziers[0].param_table);
        EXPECT_NE(out.s.beziers[0].param_table, nullptr);
    }
    EXPECT_EQ(std::memcmp(before.data(), A.s.beziers, 3 * sizeof(bezier)), 0);
}

TEST(JoinSplines, CutAtTheVeryStartHasAFiniteBridge)
{
    // Cutting all of A leaves a point-like piece whose derivative vanishes:
    // the bridge must still be finite.
    Spline A, B, out;
    setSegments(&A.s, {straight(0, 1)});
    setSegments(&B.s, {straight(5, 15)});
    // A is only 1 long and 2 is to be cut off, so the cut stops at the start of A and the bridge
    // begins at x = 0.
    ASSERT_EQ(join_splines(&out.s, &A.s, &B.s, 2.0, 0.5), STATUS_OK);
    const bezier& bridge = out.s.beziers[1];
    for (const point* p : {&bridge.p1, &bridge.p2, &bridge.p3, &bridge.p4}) {
        // Scaling a zero derivative to a given length divides by zero, which would show here as an
        // infinite or non-number handle.
        EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z));
    }
    expectNear(bridge.p1, vec3{0, 0, 0}, 1e-12);
}

// Direction of travel of a segment at t, from the textbook derivative
// 3 (1-t)^2 (p2 - p1) + 6 t (1-t) (p3 - p2) + 3 t^2 (p4 - p3), scaled to length.
vec3 travel(const bezier& b, double t, double length)
{
    // The weights keep the direction readable near a degenerate end. With both handles on the end,
    // only the k1 term is left; at t = 1 - 1e-6 it is 3e-12 times p2 - p1, tiny but not zero, and
    // the division by l brings it to full length. At t = 1 itself the same division would be by
    // zero.
    const double k1 = 3 * (1 - t) * (1 - t), k2 = 6 * t * (1 - t), k3 = 3 * t * t;
    vec3 d{k1 * (b.p2.x - b.p1.x) + k2 * (b.p3.x - b.p2.x) + k3 * (b.p4.x - b.p3.x),
           k1 * (b.p2.y - b.p1.y) + k2 * (b.p3.y - b.p2.y) + k3 * (b.p4.y - b.p3.y),
           k1 * (b.p2.z - b.p1.z) + k2 * (b.p3.z - b.p2.z) + k3 * (b.p4.z - b.p3.z)};
    const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return vec3{d.x / l * length, d.y / l * length, d.z / l * length};
}

// Where a piece's derivative vanishes at the joined end (a handle on the end
// point), the bridge's handle follows the curve's direction of travel there:
// the limit of the derivative's direction, taken a little inside the end.
TEST(JoinSplines, HandleOnTheEndPointStillGivesTheDirectionOfTravel)
{
    struct Case {
        const char* name;
        bezier a, b;
    };
    // A regular piece is paired with each degenerate one, so a failing case points at one side of
    // the bridge.
    const bezier regularA = ref::seg(pt(0, 0, 0), pt(1, 2, 0), pt(3, 2, 1), pt(4, 0, 0));
    const bezier regularB = ref::seg(pt(10, 0, 0), pt(11, -1, 0), pt(12, 1, 2), pt(14, 0, 0));
    const Case cases[] = {
        {"regular ends", regularA, regularB},
        {"second handle on the end", ref::seg(pt(0, 0, 0), pt(2, 1, 0), pt(4, 0, 0), pt(4, 0, 0)), regularB},
        {"both handles on the end", ref::seg(pt(0, 0, 0), pt(3, 4, 0), pt(3, 4, 0), pt(3, 4, 0)), regularB},
        {"first handle on the start", regularA, ref::seg(pt(10, 0, 0), pt(10, 0, 0), pt(12, 1, 0), pt(14, 0, 1))},
        {"both handles on the start", regularA, ref::seg(pt(10, 0, 0), pt(10, 0, 0), pt(10, 0, 0), pt(12, 0, 2))},
    };
    // Different handle lengths for the two sides reveal a swap. The step h is how far inside the
    // end the expected direction is sampled.
    const double hA = 2.0, hB = 3.0, h = 1e-6;
    for (const Case& c : cases) {
        Spline A, B, out;
        setSegments(&A.s, {c.a});
        setSegments(&B.s, {c.b});
        // Joining at 1.0 on A and 0.0 on B cuts nothing off, so the bridge starts exactly at a
        // degenerate end. This entry point takes parameters and two handle lengths, where
        // join_splines takes one arc length and a factor.
        ASSERT_EQ(join_splines_at(&out.s, &A.s, &B.s, 1.0, 0.0, hA, hB), STATUS_OK) << c.name;
        ASSERT_EQ(out.s.num_beziers, 3) << c.name;
        const bezier& bridge = out.s.beziers[1];
        const vec3 endA = ref::eval(c.a, 1.0), startB = ref::eval(c.b, 0.0);
        // For the case with both handles on the end at (3, 4, 0), the direction is (0.6, 0.8, 0),
        // so the handle of length 2 is (1.2, 1.6, 0).
        const vec3 da = travel(c.a, 1.0 - h, hA), db = travel(c.b, h, hB);
        expectNear(bridge.p1, endA, 1e-12, c.name);
        // Looser than the end points, because the expected direction is taken a step h inside the
        // curve and turns slightly before the end.
        expectNear(vec3{bridge.p2.x - bridge.p1.x, bridge.p2.y - bridge.p1.y, bridge.p2.z - bridge.p1.z}, da, 1e-4,
                   c.name);
        expectNear(vec3{bridge.p4.x - bridge.p3.x, bridge.p4.y - bridge.p3.y, bridge.p4.z - bridge.p3.z}, db, 1e-4,
                   c.name);
        expectNear(bridge.p4, startB, 1e-12, c.name);
    }
}

TEST(JoinSplines, EmptySplineIsMissingInput)
{
    Spline A, B, out;
    setSegments(&A.s, {straight(0, 10)});
    // The empty spline is tried on either side, since checking only the first input would pass one
    // of these calls.
    EXPECT_EQ(join_splines_at(&out.s, &A.s, &B.s, 0.5, 0.5, 1, 1), STATUS_MISSING_INPUT);
    EXPECT_EQ(join_splines_at(&out.s, &B.s, &A.s, 0.5, 0.5, 1, 1), STATUS_MISSING_INPUT);
    EXPECT_EQ(out.s.num_beziers, 0);
    EXPECT_EQ(out.s.beziers, nullptr);
}

// ---- equality ------------------------------------------------------------------

void fillFrameData(_pws* s, int n)
{
    s->num_frame_data = n;
    // Replaces the pointer without freeing an earlier array, so call it on a spline that has no
    // frame data yet.
    s->frame_data = static_cast<frame_data*>(calloc(n, sizeof(frame_data)));
    for (int i = 0; i < n; ++i) {
        frame_data& d = s->frame_data[i];
        // Twist, bulge and the parameters change with i, so that samples read in the wrong order
        // compare unequal. The axis below has length 1: 0.36 + 0.64.
        d.twist = 0.1 * i;
        d.bulge = 1.0 + i;
        d.frame.spline_param = i / double(n);
        d.frame.tangent = vec3{1, 0, 0};
        d.frame.normal = vec3{0, 1, 0};
        d.frame.binormal = vec3{0, 0, 1};
        d.axis = vec3{0, 0.6, 0.8};
        d.param = i / double(n);
        d.joint_scale = mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        d.is_joint = i % 2;
        d.has_frame_adjustment = 1;
        d.inherit_twist = 0;
    }
}

// One edit to a copied spline and the verdict expected afterwards: 1 if the comparison should
// overlook the edit, 0 if not.
struct Mutation {
    const char* name;
    std::function<void(_pws*)> apply;
    int equal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Mutation. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Mutation& m, std::ostream* os)
{
    *os << m.name;
}

class MonaSimpson : public ::testing::TestWithParam<Mutation> {};

TEST_P(MonaSimpson, ComparesSegmentsAndFrameDataOnly)
{
    Spline a, b;
    ASSERT_EQ(sample::build_caches(&a.s, sample::wave(3)), STATUS_OK);
    fillFrameData(&a.s, 4);
    sample::set_bones(&a.s, {0.0, 0.5});
    // The copy has to be deep: if the two shared arrays, an edit to b would change a as well and
    // the unequal cases would come out equal.
    ASSERT_EQ(copy_spline(&b.s, &a.s), STATUS_OK);
    // Equality is established before the edit, so a later difference can only come from the edit.
    EXPECT_EQ(mona_simpson(&a.s, &b.s), 1);
    GetParam().apply(&b.s);
    EXPECT_EQ(mona_simpson(&a.s, &b.s), GetParam().equal) << GetParam().name;
    // Tested in both directions because the cases with fewer segments or samples make one side the
    // shorter one.
    EXPECT_EQ(mona_simpson(&b.s, &a.s), GetParam().equal) << GetParam().name;
}

// The cases sit on both sides of the 1e-7 limit: a move of 2e-7 counts, 0.5e-7 does not. Those
// expecting 1 after an edit list what equality ignores: w, the spline_param of a frame, bones,
// caches and matrices. A field added to the comparison needs a case here.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonaSimpson,
    ::testing::Values(
        Mutation{"unchanged copy", [](_pws*) {}, 1},
        Mutation{"control point moved by 2e-7", [](_pws* s) { s->beziers[1].p3.y += 2e-7; }, 0},
        Mutation{"control point moved by 0.5e-7", [](_pws* s) { s->beziers[1].p3.y += 0.5e-7; }, 1},
        Mutation{"w differs", [](_pws* s) { s->beziers[0].p1.w = 5; }, 1},
        Mutation{"frame spline_param differs", [](_pws* s) { s->frame_data[2].frame.spline_param += 0.3; }, 1},
        Mutation{"twist differs", [](_pws* s) { s->frame_data[2].twist += 2e-7; }, 0},
        Mutation{"bulge differs", [](_pws* s) { s->frame_data[0].bulge += 1e-3; }, 0},
        Mutation{"param differs", [](_pws* s) { s->frame_data[3].param += 1e-3; }, 0},
        Mutation{"frame normal differs", [](_pws* s) { s->frame_data[1].frame.normal.z = 1e-6; }, 0},
        Mutation{"axis differs", [](_pws* s) { s->frame_data[1].axis.x = 1e-6; }, 0},
        Mutation{"joint scale differs", [](_pws* s) { s->frame_data[1].joint_scale.m[2][1] = 1e-6; }, 0},
        Mutation{"is_joint differs", [](_pws* s) { s->frame_data[1].is_joint ^= 1; }, 0},
        Mutation{"has_frame_adjustment differs", [](_pws* s) { s->frame_data[1].has_frame_adjustment = 0; }, 0},
        Mutation{"inherit_twist differs", [](_pws* s) { s->frame_data[1].inherit_twist = 1; }, 0},
        Mutation{"fewer frame samples", [](_pws* s) { s->num_frame_data = 3; }, 0},
        Mutation{"fewer segments",
                 [](_pws* s) {
                     // The table goes first: once the count is 2, nothing that walks the segments
                     // reaches the third one any more and its table would leak.
                     bezier_free_table(&s->beziers[2]);
                     s->num_beziers = 2;
                 },
                 0},
        Mutation{"bones, caches and matrices differ",
                 [](_pws* s) {
                     // These indices exist because the test builds the caches and sets two bones
                     // before copying.
                     s->bone_start_params[1] = 0.7;
                     s->point_cache[3].x += 1.0;
                     s->length_cache[2] += 1.0;
                     s->world_matrix.translation.x = 4.0;
                     s->cache_points = 0;
                 },
                 1}),
    [](const ::testing::TestParamInfo<Mutation>& info) {
        // Test names may hold only letters, digits and underscores, so "w differs" becomes
        // "w_differs". The names must remain distinct after this replacement.
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(MonaSimpson, NonNumberIsUnequalEvenToItself)
{
    // Every pair is compared by |a - b| < 1e-7, which no non-number passes,
    // also when both records are the same one.
    Spline a;
    setSegments(&a.s, sample::wave(2));
    fillFrameData(&a.s, 3);
    EXPECT_EQ(mona_simpson(&a.s, &a.s), 1);
    a.s.beziers[1].p2.z = std::nan("");
    EXPECT_EQ(mona_simpson(&a.s, &a.s), 0);
    // Puts a number back so that the twist is the only non-number left. Any number will do, as the
    // spline is compared with itself.
    a.s.beziers[1].p2.z = 0.0;
    a.s.frame_data[2].twist = std::nan("");
    EXPECT_EQ(mona_simpson(&a.s, &a.s), 0);
}

TEST(MonaSimpsonReaders, ManyThreadsCompareOneSharedSplineWithoutWriting)
{
    // Segments whose lengths were never measured: comparing must not fill them.
    Spline a, b;
    setSegments(&a.s, sample::wave(4));
    fillFrameData(&a.s, 5);
    ASSERT_EQ(copy_spline(&b.s, &a.s), STATUS_OK);
    std::vector<bezier> snapshot(a.s.beziers, a.s.beziers + 4);
    // Each thread writes only its own element, so no lock is needed. The -1 makes a thread that
    // never stored a result fail the check.
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing k while the threads run.
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            int all = 1;
            // The &= keeps a single 0 among the 200 comparisons; a plain assignment would report
            // only the last.
            for (int i = 0; i < 200; ++i)
                all &= mona_simpson(&a.s, &b.s);
            results[k] = all;
        });
    for (std::thread& th : threads)
        th.join();
    for (int r : results)
        EXPECT_EQ(r, 1);
    // Catches a length filled in on first use, which the equality results alone would not reveal.
    EXPECT_EQ(std::memcmp(snapshot.data(), a.s.beziers, 4 * sizeof(bezier)), 0);
}

// ---- value splines -------------------------------------------------------------

TEST(ValueSpline, LookupThroughThreeKeys)
{
    point keys[3] = {pt(0, 1, 0), pt(5, 2, 0), pt(10, 1, 0)};
    _pws v;
    // Uses a bare record so that it can start as garbage. Fields the build forgets to reset would
    // keep their filler and fail below; the translation is set afterwards because the build must
    // leave it alone.
    std::memset(&v, 0x7f, sizeof(v));  // leftovers that the build must clear
    v.world_matrix.translation = vec3{1, 2, 3};
    ASSERT_EQ(build_value_spline(&v, keys, 3), STATUS_OK);
    EXPECT_EQ(v.num_beziers, 2);
    EXPECT_EQ(v.point_cache, nullptr);
    EXPECT_EQ(v.length_cache_size, 0);
    EXPECT_EQ(v.frame_data, nullptr);
    EXPECT_EQ(v.num_bones, 0);
    EXPECT_EQ(v.volume_tree.tree_size, 0);
    EXPECT_EQ(v.world_matrix.translation.y, 2.0);  // untouched

    // Lies outside 0 to 1, so the check after the three failing lookups shows that none of them
    // wrote a result.
    double t = -1;
    EXPECT_EQ(spline_param_at_x(&t, &v, -1.0, 1e-6), STATUS_NOT_CONVERGED);
    EXPECT_EQ(spline_param_at_x(&t, &v, 11.0, 1e-6), STATUS_NOT_CONVERGED);
    EXPECT_EQ(spline_param_at_x(&t, &v, NAN, 1e-6), STATUS_NOT_CONVERGED);
    EXPECT_EQ(t, -1);  // unwritten
    // X = 5 ends the first segment and starts the second: the first wins.
    ASSERT_EQ(spline_param_at_x(&t, &v, 5.0, 1e-6), STATUS_OK);
    EXPECT_NEAR(t, 0.5, 1e-6);
    // Inputs are spread evenly along x within a segment; the value at each
    // key is the key's y.
    struct {
        // A y of NAN marks an input between two keys, where only the position along x is checked.
        double X, t, y;
    } cases[] = {{0.0, 0.0, 1.0}, {2.5, 0.25, NAN}, {5.0, 0.5, 2.0}, {7.5, 0.75, NAN}, {10.0, 1.0, 1.0}};
    for (auto c : cases) {
        ASSERT_EQ(spline_param_at_x(&t, &v, c.X, 1e-6), STATUS_OK) << c.X;
        EXPECT_NEAR(t, c.t, 1e-6) << c.X;
        point p;
        spline_point_exact(&p, &v, t);
        // The lookup is checked by going back from t to a point. Here x = 10 t, so the 1e-6
        // allowed in t becomes 1e-5 in x.
        EXPECT_NEAR(p.x, c.X, 1e-5);
        if (!std::isnan(c.y)) {
            EXPECT_NEAR(p.y, c.y, 1e-5) << c.X;
        }
    }
    // A bare record has no wrapper to release the segments, so the test does it.
    free_spline(&v);
}

TEST(ValueSpline, EqualNeighbouringKeyXIsDegenerate)
{
    // Strictly increasing values through a key whose neighbours share x.
    point keys[4] = {pt(3, 0, 0), pt(3, 1, 0), pt(3, 2, 0), pt(5, 4, 0)};
    Spline v;
    // The second key has x = 3 on both sides, so there is no x distance to work with there.
    // Nothing may be left in the output, although the later keys are fine.
    EXPECT_EQ(build_value_spline(&v.s, keys, 4), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(v.s.num_beziers, 0);
    EXPECT_EQ(v.s.beziers, nullptr);
    double t;
    EXPECT_EQ(spline_param_at_x(&t, &v.s, 3.0, 1e-6), STATUS_NOT_CONVERGED);  // empty: no segment
    // One key has no neighbour to form a segment with.
    EXPECT_EQ(build_value_spline(&v.s, keys, 1), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(v.s.beziers, nullptr);
}

TEST(ValueSpline, ParallelLookupsOnlyRead)
{
    point keys[5] = {pt(0, 0, 0), pt(1, 0.1, 0), pt(2, 1, 0), pt(4, 0.5, 0), pt(7, 2, 0)};
    Spline v;
    ASSERT_EQ(build_value_spline(&v.s, keys, 5), STATUS_OK);
    std::vector<bezier> snapshot(v.s.beziers, v.s.beziers + 4);
    // The record and the segments are saved separately: this copy holds only the pointer to the
    // segments, so a write to a segment would not show in it.
    _pws record = v.s;
    std::vector<double> results(8 * 100);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Covers the whole key range, from x = 0 at i = 0 to x = 7 at i = 99. Slot k * 100 + i
            // belongs to one thread alone.
            for (int i = 0; i < 100; ++i) {
                double t = -1;
                spline_param_at_x(&t, &v.s, 7.0 * i / 99.0, 1e-6);
                results[k * 100 + i] = t;
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(results[k * 100 + i], results[i]);
    // Compared as bytes, so a cached value or a counter written during a lookup would show.
    EXPECT_EQ(std::memcmp(&record, &v.s, sizeof(_pws)), 0);
    EXPECT_EQ(std::memcmp(snapshot.data(), v.s.beziers, 4 * sizeof(bezier)), 0);
}

// ---- joint lookup ----------------------------------------------------------------

TEST(JointFrameData, CountsJointsFromTheSecondSample)
{
    Spline s;
    fillFrameData(&s.s, 6);
    // Joints at samples 1, 3 and 4, with gaps between them, so that the joint number and the
    // sample index differ from the second joint on.
    int flags[6] = {0, 1, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        s.s.frame_data[i].is_joint = flags[i];
    const frame_data* d = nullptr;
    ASSERT_EQ(joint_frame_data(&d, &s.s, 0), STATUS_OK);
    EXPECT_EQ(d, &s.s.frame_data[0]);  // even though it is not a joint
    // Index 0 means the first sample whatever its flag; from 1 on, the number counts flagged
    // samples: joint 2 is sample 3 and joint 3 is sample 4.
    int expected[4] = {0, 1, 3, 4};
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(joint_frame_data(&d, &s.s, k), STATUS_OK) << k;
        EXPECT_EQ(d, &s.s.frame_data[expected[k]]) << k;
    }
    // Cleared so that the check below shows the failing calls leave the pointer unwritten.
    d = nullptr;
    EXPECT_EQ(joint_frame_data(&d, &s.s, 4), STATUS_NO_SUCH_JOINT);
    EXPECT_EQ(joint_frame_data(&d, &s.s, -1), STATUS_NO_SUCH_JOINT);
    EXPECT_EQ(d, nullptr);
    // Only the count shrinks; the array still holds flagged samples behind it. The search has to
    // stop at the count, and joint 0 must still be found.
    s.s.num_frame_data = 1;
    EXPECT_EQ(joint_frame_data(&d, &s.s, 1), STATUS_NO_SUCH_JOINT);
    ASSERT_EQ(joint_frame_data(&d, &s.s, 0), STATUS_OK);
    Spline empty;
    EXPECT_EQ(joint_frame_data(&d, &empty.s, 0), STATUS_NO_SUCH_JOINT);
}

// ---- dump ----------------------------------------------------------------------

struct Dump {
    char* data = nullptr;
    size_t size = 0;
    FILE* f;
    // open_memstream updates data and size only on a flush or close, which is what lets flushed()
    // tell flushed output from pending output.
    Dump() { f = open_memstream(&data, &size); }
    ~Dump()
    {
        // Close before freeing: closing writes pending output and may still move the buffer, which
        // then belongs to the caller.
        if (f)
            fclose(f);
        free(data);
    }
    // What has reached the buffer so far: only flushed output does.
    std::string flushed() const { return std::string(data ? data : "", size); }
};

// One segment, one sample, one tree node, matrices set; no caches.
void dumpSample(_pws* s)
{
    setSegments(s, {ref::seg(pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 0), pt(3, 1, 0.5))});
    s->beziers[0].length = 3.25;
    s->cache_points = 1;
    // The cache sizes are plain numbers here with no arrays behind them; the expected dump
    // contains the sizes alone.
    s->point_cache_size = 65;
    s->length_cache_size = 30;
    // Must come before the assignments below, which overwrite its values. They are mostly
    // distinct, so that a field printed under the wrong label is noticed; is_joint has to be set,
    // as sample 0 gets 0 from the helper.
    fillFrameData(s, 1);
    frame_data& d = s->frame_data[0];
    d.frame.spline_param = 0.25;
    d.twist = 0.5;
    d.bulge = 1.5;
    d.param = 0.125;
    d.is_joint = 1;
    d.joint_scale = mat3{{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    s->world_matrix = transform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, 2, 3}};
    s->inverse_world_matrix = transform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {-1, -2, -3}};
    s->frame_cache_size = 51;
    s->volume_tree.tree_size = 1;
    // Zeroed memory provides the min_point, index and start_index that the expected text prints as
    // zeros.
    s->volume_tree.tree = static_cast<volume_node*>(calloc(1, sizeof(volume_node)));
    s->volume_tree.tree[0].box.max_point = pt(3, 1, 0.5);
    s->volume_tree.tree[0].box.end_index = 64;
}

TEST(PrintSpline, ExactFormatWithoutBones)
{
    Spline s;
    dumpSample(&s.s);
    Dump out;
    print_spline(out.f, &s.s, "> ");
    // The two constants cover the values printed with 12 decimals; other numbers have 6. Further
    // matrix rows are padded to stand under the first: "world_matrix rotation_matrix: " is 30
    // characters, hence the 30 spaces, and 17 spaces plus "translation: " reach the same column.
    const std::string P = "> ", one = "1.000000000000", zero = "0.000000000000";
    std::string expected = P + "num_beziers: 1\n" +
                           P + "  bezier 0 p1: (0.000000 0.000000 0.000000)\n" +
                           P + "  bezier 0 p2: (1.000000 0.000000 0.000000)\n" +
                           P + "  bezier 0 p3: (2.000000 1.000000 0.000000)\n" +
                           P + "  bezier 0 p4: (3.000000 1.000000 0.500000)\n" +
                           P + "  bezier 0 length: 3.250000\n" +
                           P + "cache_points: 1\n" +
                           P + "point_cache_size: 65\n" +
                           P + "length_cache_size: 30\n" +
                           P + "num_bones: 0\n" +
                           P + "num_frame_data: 1\n" +
                           P + "  frame 0 frame.tangent: " + one + " " + zero + " " + zero + "\n" +
                           P + "  frame 0 frame.normal: " + zero + " " + one + " " + zero + "\n" +
                           P + "  frame 0 frame.binormal: " + zero + " " + zero + " " + one + "\n" +
                           P + "  frame 0 frame.spline_param: 0.250000\n" +
                           P + "  frame 0 twist: 0.500000\n" +
                           P + "  frame 0 bulge: 1.500000\n" +
                           P + "  frame 0 axis: " + zero + " 0.600000000000 0.800000000000\n" +
                           P + "  frame 0 param: 0.125000\n" +
                           P + "  frame 0 is_joint: 1\n" +
                           P + "  frame 0 inherit_twist: 0\n" +
                           P + "  frame 0 joint_scale: " + one + " " + zero + " " + zero + "\n" +
                           P + std::string(24, ' ') + zero + " 2.000000000000 " + zero + "\n" +
                           P + std::string(24, ' ') + zero + " " + zero + " 3.000000000000\n" +
                           P + "world_matrix rotation_matrix: " + one + " " + zero + " " + zero + "\n" +
                           P + std::string(30, ' ') + zero + " " + one + " " + zero + "\n" +
                           P + std::string(30, ' ') + zero + " " + zero + " " + one + "\n" +
                           P + std::string(17, ' ') + "translation: " + one + " 2.000000000000 3.000000000000\n" +
                           P + "inverse_world_matrix rotation_matrix: " + one + " " + zero + " " + zero + "\n" +
                           P + std::string(38, ' ') + zero + " " + one + " " + zero + "\n" +
                           P + std::string(38, ' ') + zero + " " + zero + " " + one + "\n" +
                           P + std::string(25, ' ') +
                           "translation: -1.000000000000 -2.000000000000 -3.000000000000\n" +
                           P + "frame_cache_size: 51\n" +
                           P + "  volume_tree.tree_size: 1\n" +
                           P + "    volume_tree.tree[0].box.min_point: 0.000000 0.000000 0.000000\n" +
                           P + "    volume_tree.tree[0].box.max_point: 3.000000 1.000000 0.500000\n" +
                           P + "    spline->volume_tree.tree[0].box.index: 0\n" +
                           P + "    spline->volume_tree.tree[0].box.start_index: 0\n" +
                           P + "    spline->volume_tree.tree[0].box.end_index: 64\n";
    // Every line is flushed, so all of it is in the buffer before closing.
    EXPECT_EQ(out.flushed(), expected);
}

TEST(PrintSpline, BonesAndAdjustmentLines)
{
    Spline s;
    dumpSample(&s.s);
    sample::set_bones(&s.s, {0.0, 0.5});
    // One adjustment for two bones, so the line must follow its own count and not the number of
    // bones.
    s.s.num_joint_frame_adjustments = 1;
    s.s.joint_frame_adjustments = static_cast<double*>(malloc(sizeof(double)));
    s.s.joint_frame_adjustments[0] = -0.25;
    Dump out;
    print_spline(out.f, &s.s, "");
    std::string text = out.flushed();
    // Each number in the two lists is followed by a space, the last one too. Neither line appears
    // in the dump without bones above.
    const std::string block = "num_bones: 2\n"
                              "bone_start_params: 0.000000000000 0.500000000000 \n"
                              "joint_frame_adjustments: -0.250000000000 \n"
                              "num_frame_data: 1\n";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the segment count and that an empty prefix adds nothing.
    EXPECT_EQ(text.rfind("num_beziers: 1\n", 0), 0u);
}

}  // namespace
