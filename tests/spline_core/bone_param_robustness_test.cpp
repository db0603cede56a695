// herbert_powell on a bone of no length: a t outside the bones maps through
// the last bone's range, which here has none; it divided by zero and gave
// -inf (found by the spline node fuzzer).
#include "sample_spline.h"

#include "spline_core/pws.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

using sample::Spline;

TEST(PwsBoneParam, ZeroLengthBoneGivesItsIndex)
{
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(4)), STATUS_OK);
    sample::set_bones(&sp.s, {0.0, 0.5, 1.0});  // the last bone starts at the end
    // Outside the bones: bone 0 with the last bone's range, which is empty.
    EXPECT_EQ(herbert_powell(&sp.s, -0.002), 0.0);
    EXPECT_EQ(herbert_powell(&sp.s, 1.2), 0.0);
    // Inside a bone of length: a fraction of it, as before.
    const double b = herbert_powell(&sp.s, 0.25);
    EXPECT_GT(b, 0.0);
    EXPECT_LT(b, 1.0);
    EXPECT_EQ(herbert_powell(&sp.s, 1.0), 3.0);
}
