// The axis code conversion.
#include "host_layer/conversions.h"

#include <gtest/gtest.h>

namespace {

TEST(AxisVector, CodesToUnitAxes)
{
    const struct {
        int code;
        double x, y, z;
    } cases[] = {{0, 1, 0, 0},  {1, 0, 1, 0},  {2, 0, 0, 1},  {3, -1, 0, 0}, {4, 0, -1, 0},
                 {5, 0, 0, -1}, {6, 0, 0, -1}, {-1, 0, 0, -1}, {1000, 0, 0, -1}};
    for (const auto& c : cases) {
        const vec3 v = axisVector(c.code);
        EXPECT_EQ(v.x, c.x) << c.code;
        EXPECT_EQ(v.y, c.y) << c.code;
        EXPECT_EQ(v.z, c.z) << c.code;
    }
}

}  // namespace
