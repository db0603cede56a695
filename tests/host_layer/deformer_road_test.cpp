// The whole road through the host-side layer: spline node, rest and current
// deform field, deformer over a tube mesh. Unposed, every point stays where
// it was; moved as a whole, the points follow rigidly through the position
// cache (the field reuses its cylinder).
#include "host_side/plugin.h"
#include "host_side/road.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Loaded {
    Loaded() { ok = host_side::load() == MStatus::kSuccess; }
    ~Loaded() { host_side::unload(); }
    bool ok;
};

TEST(DeformerRoad, RestPoseKeepsAndRigidMoveCarriesEveryPoint)
{
    Loaded loaded;
    ASSERT_TRUE(loaded.ok);
    host_side::Road road(3000, 13);
    ASSERT_EQ(road.setUp(), 0);
    ASSERT_EQ(road.deform(), 0);
    const MPointArray rest = road.restPoints();
    MPointArray got = road.deformedPoints();
    ASSERT_EQ(got.length(), 3000u);
    for (unsigned int i = 0; i < got.length(); ++i) {
        EXPECT_NEAR(got[i].x, rest[i].x, 1e-6) << i;
        EXPECT_NEAR(got[i].y, rest[i].y, 1e-6) << i;
        EXPECT_NEAR(got[i].z, rest[i].z, 1e-6) << i;
    }

    MMatrix M;
    M[0][0] = std::cos(0.6);
    M[0][1] = std::sin(0.6);
    M[1][0] = -std::sin(0.6);
    M[1][1] = std::cos(0.6);
    M[3][0] = 3.0;
    M[3][1] = -1.0;
    M[3][2] = 2.0;
    ASSERT_EQ(road.pose(0.0, M), 0);
    ASSERT_EQ(road.currentField().field()->rebuilt, 0u);  // the cylinder is reused
    ASSERT_EQ(road.deform(), 0);
    EXPECT_EQ(road.deformer().node().cache().influences[0].spline_unchanged, 1u);
    got = road.deformedPoints();
    for (unsigned int i = 0; i < got.length(); ++i) {
        const MPoint want = rest[i] * M;
        EXPECT_NEAR(got[i].x, want.x, 1e-6) << i;
        EXPECT_NEAR(got[i].y, want.y, 1e-6) << i;
        EXPECT_NEAR(got[i].z, want.z, 1e-6) << i;
    }

    // Bent: every point moves, none becomes a non-number.
    ASSERT_EQ(road.pose(0.3), 0);
    ASSERT_EQ(road.deform(), 0);
    got = road.deformedPoints();
    for (unsigned int i = 0; i < got.length(); ++i)
        ASSERT_TRUE(std::isfinite(got[i].x) && std::isfinite(got[i].y) && std::isfinite(got[i].z)) << i;
    EXPECT_NE(host_side::pointsChecksum(got), host_side::pointsChecksum(rest));
}

}  // namespace
