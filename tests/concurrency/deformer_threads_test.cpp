// The whole road (spline node, deform fields, deformer) on one worker and on
// eight: binding, an animated pose, a rigid move (position cache) and a
// forced rebind with moved points give the same bits; under ThreadSanitizer
// the parallel binding, rebinding and blending run race-free.
#include "host_side/plugin.h"
#include "host_side/road.h"

#include "testing/host_testing.h"

#include <maya/MFnMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MMatrix placement(double angle, double x)
{
    MMatrix m;
    m[0][0] = std::cos(angle);
    m[0][1] = std::sin(angle);
    m[1][0] = -std::sin(angle);
    m[1][1] = std::cos(angle);
    m[3][0] = x;
    return m;
}

// Checksums of the deformed points after each step of the road.
std::vector<uint64_t> runRoad(int threads)
{
    std::vector<uint64_t> sums;
    hosttest::setPoolThreads(threads);
    EXPECT_EQ(host_side::load(), MStatus::kSuccess);
    {
        host_side::Road road(1500, 13);
        EXPECT_EQ(road.setUp(), 0);
        EXPECT_EQ(road.deform(), 0);
        sums.push_back(host_side::pointsChecksum(road.deformedPoints()));
        EXPECT_EQ(road.pose(0.3), 0);
        EXPECT_EQ(road.deform(), 0);
        sums.push_back(host_side::pointsChecksum(road.deformedPoints()));
        EXPECT_EQ(road.pose(0.3, placement(0.4, 2.0)), 0);
        EXPECT_EQ(road.deform(), 0);
        sums.push_back(host_side::pointsChecksum(road.deformedPoints()));
        // Every seventh input point moved, then a forced rebind.
        MPointArray moved = road.restPoints();
        for (unsigned int i = 0; i < moved.length(); i += 7) moved[i].y += 0.2;
        MFnMesh(road.mesh()).setPoints(moved);
        road.deformer().node().setForceRebind(true, false);
        road.deformer().node().markInfluenceDirty(0);
        EXPECT_EQ(road.deformer().deform(road.mesh()), 0);
        sums.push_back(host_side::pointsChecksum(road.deformedPoints()));
    }
    host_side::unload();
    hosttest::setPoolThreads(0);
    return sums;
}

TEST(DeformerThreads, WholeRoadGivesTheSameBitsOnOneAndEightWorkers)
{
    const std::vector<uint64_t> one = runRoad(1);
    const std::vector<uint64_t> eight = runRoad(8);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one, eight);
    // Each step changed the points.
    for (size_t i = 1; i < one.size(); ++i) EXPECT_NE(one[i], one[i - 1]);
}

}  // namespace
