// Tests of the spline record's segment mapping and length-cache lookups.
#include "spline_core/pws.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MappingCase {
    int n;
    double t;
    int index;
    double u;
};

void PrintTo(const MappingCase& c, std::ostream* os)
{
    *os << "n=" << c.n << " t=" << c.t;
}

class SplineSegmentAt : public ::testing::TestWithParam<MappingCase> {};

TEST_P(SplineSegmentAt, MapsGlobalToLocalParameter)
{
    const MappingCase& c = GetParam();
    std::vector<bezier> segments(static_cast<size_t>(c.n));
    _pws spline{};
    spline.num_beziers = c.n;
    spline.beziers = segments.data();
    segment_ref ref;
    spline_segment_at(&ref, &spline, c.t);
    EXPECT_EQ(ref.index, c.index);
    EXPECT_EQ(ref.segment, &segments[static_cast<size_t>(c.index)]);
    EXPECT_NEAR(ref.u, c.u, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplineSegmentAt,
    ::testing::Values(MappingCase{2, 0.5, 1, 0.0}, MappingCase{2, 0.25, 0, 0.5},
                      MappingCase{3, 0.0, 0, 0.0}, MappingCase{4, 0.9, 3, 0.6},
                      MappingCase{2, 1.0 - 1e-8, 1, 1.0},  // within 1e-7 of the end
                      MappingCase{2, 1.0, 1, 1.0}, MappingCase{1, 0.3, 0, 0.3},
                      // Outside [0, 1]: the end segments, extrapolated.
                      MappingCase{2, 1.25, 1, 1.5}, MappingCase{2, -0.75, 0, -1.5}));

TEST(SplineSegmentAtDegenerate, NoSegmentsGivesNoSegment)
{
    _pws spline{};
    segment_ref ref;
    ref.segment = reinterpret_cast<bezier*>(&spline);
    spline_segment_at(&ref, &spline, 0.5);
    EXPECT_EQ(ref.segment, nullptr);
}

// Length cache of a spline whose arc length grows as 10 t^2.
struct QuadraticLengths {
    std::vector<double> cache;
    _pws spline{};
    explicit QuadraticLengths(int size)
    {
        for (int k = 0; k < size; ++k) {
            double t = static_cast<double>(k) / (size - 1);
            cache.push_back(10 * t * t);
        }
        spline.length_cache_size = size;
        spline.length_cache = cache.data();
    }
};

TEST(SplineCachedLength, InterpolatesTheCache)
{
    QuadraticLengths q(11);  // samples at t = 0, 0.1, ..., 1
    EXPECT_NEAR(spline_cached_length_at(&q.spline, 0.3), 0.9, 1e-12);
    EXPECT_NEAR(spline_cached_length_at(&q.spline, 0.35), (0.9 + 1.6) / 2, 1e-12);
    EXPECT_EQ(spline_cached_length_at(&q.spline, 1.0), 10.0);
    EXPECT_EQ(spline_cached_length_at(&q.spline, 1.0 - 0.5e-7), 10.0);
    EXPECT_EQ(spline_cached_length_at(&q.spline, 3.0), 10.0);
    EXPECT_EQ(spline_cached_length_at(&q.spline, 0.0), 0.0);

    _pws empty{};
    EXPECT_EQ(spline_cached_length_at(&empty, 0.5), 0.0);
}

TEST(SplineParamAtCachedLength, BisectsOnTheCache)
{
    QuadraticLengths q(301);
    const double tol = 1e-9;
    for (double L : {0.1, 2.5, 6.4, 9.0}) {
        double t = spline_param_at_cached_length(&q.spline, L, tol);
        EXPECT_NEAR(spline_cached_length_at(&q.spline, t), L, 1e-6) << L;
    }
    // Ends: within tol of the total gives exactly 1, below tol exactly 0.
    EXPECT_EQ(spline_param_at_cached_length(&q.spline, 10.0 - 0.5e-9, tol), 1.0);
    EXPECT_EQ(spline_param_at_cached_length(&q.spline, 12.0, tol), 1.0);
    EXPECT_EQ(spline_param_at_cached_length(&q.spline, 0.5e-9, tol), 0.0);
}

}  // namespace

// A segment 1e10 long after three of length 1: the spline-wide bisection that
// fills its parameter table starts at t = 0.5, where the length (2.5) is
// already within 1e-8 of the long segment's length of the start value, so it
// stopped at once and every entry came out as the local parameter of t = 0.5
// in another segment. At constant
// speed entry i is i / 14, and a length lookup inside the long segment lands
// where the arc length says.
TEST(ParamTables, LongSegmentBesideShortOnesFollowsItsOwnLength)
{
    sample::Spline sp;
    const double lengths[5] = {1.0, 1.0, 1.0, 1e10, 1.0};
    std::vector<bezier> segs;
    double x = 0.0;
    for (double L : lengths) {
        segs.push_back(ref::seg(ref::pt(x, 0, 0), ref::pt(x + L / 3, 0, 0), ref::pt(x + 2 * L / 3, 0, 0),
                                ref::pt(x + L, 0, 0)));
        x += L;
    }
    ASSERT_EQ(0, sample::build_caches(&sp.s, segs));
    const bezier& longest = sp.s.beziers[3];
    ASSERT_EQ(longest.param_table_count, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(longest.param_table[i], i / 14.0, 1e-7) << i;
    // Three quarters into the long segment.
    const double t = spline_param_at_length(&sp.s, 3.0 + 0.75e10);
    EXPECT_NEAR(t, (3 + 0.75) / 5.0, 1e-6);
}
