// Geometry data and MItGeometry over its point list.
#include <maya/MDataHandle.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnLattice.h>
#include <maya/MFnLatticeData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MIntArray.h>
#include <maya/MItGeometry.h>

#include "testing/host_objects.h"

#include <gtest/gtest.h>

namespace {

// Checks that the host's mesh, curve, surface and lattice objects hold the points they are built
// from, and that MItGeometry walks and edits those points in place. The mesh tests take their
// input from points(n), whose entry i is (i, 2i, -i), so a value also tells its index: entry 5 is
// (5, 10, -5). Writes made through the iterator are read back through a separate MFnMesh on the
// same object, which shows that both work on shared data. The last tests limit the walk to a
// component group and make a function set fail on purpose.
MPointArray points(unsigned n)
{
    MPointArray out;
    for (unsigned i = 0; i < n; ++i) out.append(MPoint(i, 2.0 * i, -1.0 * i));
    return out;
}

TEST(GeometryData, EachKindHoldsItsPoints)
{
    const MPointArray p = points(6);
    MObject mesh = hosttest::meshData(p);
    MObject curve = hosttest::nurbsCurveData(p, 3);
    MObject surface = hosttest::nurbsSurfaceData(p, 3, 2);
    EXPECT_EQ(mesh.apiType(), 584);
    EXPECT_EQ(surface.apiType(), 585);
    EXPECT_EQ(curve.apiType(), 586);
    EXPECT_TRUE(mesh.hasFn(MFn::kGeometryData));

    MPointArray got;
    MFnMesh meshFn(mesh);
    EXPECT_EQ(meshFn.numVertices(), 6);
    EXPECT_EQ(meshFn.getPoints(got, MSpace::kWorld), MS::kSuccess);
    EXPECT_EQ(got[5], p[5]);
    MFnNurbsCurve curveFn(curve);
    EXPECT_EQ(curveFn.degree(), 3);
    // A curve has points + degree - 1 knots, without the extra end knots some conventions add: 6 +
    // 3 - 1 = 8.
    EXPECT_EQ(curveFn.numKnots(), 8);
    EXPECT_EQ(curveFn.getCVs(got), MS::kSuccess);
    EXPECT_EQ(got.length(), 6u);
    MFnNurbsSurface surfaceFn(surface);
    EXPECT_EQ(surfaceFn.numCVsInU(), 3);
    EXPECT_EQ(surfaceFn.numCVsInV(), 2);
    MPoint cv;
    // V runs fastest in the flat list, so (2, 1) in this 3 by 2 grid is entry 2 * 2 + 1 = 5.
    EXPECT_EQ(surfaceFn.getCV(2, 1, cv), MS::kSuccess);
    EXPECT_EQ(cv, p[5]);

    // A function set of another kind refuses the object.
    MStatus s;
    MFnMesh wrong(curve, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    EXPECT_NE(wrong.getPoints(got), MS::kSuccess);
}

TEST(GeometryData, MeshDescriptionsAreChecked)
{
    MFnMeshData dataFn;
    MObject owner = dataFn.create();
    // One polygon of three corners; connects holds the vertex numbers of the polygons end to end,
    // so its length must match the sum of counts.
    MIntArray counts(1, 3), connects;
    for (int v : {0, 1, 2}) connects.append(v);
    MFnMesh fn;
    MStatus s;
    EXPECT_FALSE(fn.create(3, 1, points(3), counts, connects, owner, &s).isNull());
    EXPECT_EQ(fn.numPolygons(), 1);
    MIntArray polygon;
    fn.getPolygonVertices(0, polygon);
    EXPECT_EQ(polygon[2], 2);
    connects[2] = 5;  // no such vertex
    // With three vertices only 0 to 2 are valid, so the 5 makes create return a null object as
    // well as set the status.
    EXPECT_TRUE(fn.create(3, 1, points(3), counts, connects, owner, &s).isNull());
    EXPECT_EQ(s, MS::kInvalidParameter);
}

TEST(GeometryData, LatticePointsRunSFastestThenTThenU)
{
    MObject data = hosttest::latticeData(2, 3, 2);
    EXPECT_EQ(data.apiType(), 582);
    MFnLatticeData dataFn(data);
    MFnLattice lattice(dataFn.lattice());
    unsigned s = 0, t = 0, u = 0;
    ASSERT_EQ(lattice.getDivisions(s, t, u), MS::kSuccess);
    // Packs the three counts into one number, 2 * 100 + 3 * 10 + 2, so that swapped axes would
    // show.
    EXPECT_EQ(s * 100 + t * 10 + u, 232u);
    // A fresh lattice fills a unit cube centred on the origin: index i of n divisions lies at i /
    // (n - 1) - 0.5. For t with 3 divisions, index 2 gives 0.5 and index 1 gives 0.
    EXPECT_EQ(lattice.point(1, 2, 0), MPoint(0.5, 0.5, -0.5));
    EXPECT_EQ(lattice.point(0, 1, 1), MPoint(-0.5, 0.0, 0.5));
    // point() returns a reference, so this assignment changes the lattice data that the iterator
    // below reads.
    lattice.point(1, 0, 0) = MPoint(9, 9, 9);
    MItGeometry it(data);
    ASSERT_EQ(it.exactCount(), 12);
    it.next();  // k = 1 is (s 1, t 0, u 0)
    EXPECT_EQ(it.position(), MPoint(9, 9, 9));
    MStatus st;
    lattice.point(2, 0, 0, &st);
    EXPECT_EQ(st, MS::kInvalidParameter);
    EXPECT_EQ(lattice.setDivisions(1, 2, 2), MS::kInvalidParameter);
}

TEST(ItGeometry, WalksReadsAndWritesPoints)
{
    MObject mesh = hosttest::meshData(points(4));
    MItGeometry it(mesh);
    std::vector<int> visited;
    for (; !it.isDone(); it.next()) {
        visited.push_back(it.index());
        it.setPosition(it.position() * 2.0);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3}));
    // Stepping past the end is an error, and reset() is needed before positions can be read again.
    EXPECT_EQ(it.next(), MS::kFailure);
    it.reset();
    EXPECT_EQ(it.position(), MPoint(0, 0, 0));
    MPointArray all;
    it.allPositions(all);
    EXPECT_EQ(all[3], MPoint(6, 12, -6));
    // The array must have exactly as many points as the iteration: 3 for 4 is refused.
    EXPECT_EQ(it.setAllPositions(points(3)), MS::kInvalidParameter);
    EXPECT_EQ(it.setAllPositions(points(4)), MS::kSuccess);
    MFnMesh(mesh).getPoints(all);
    EXPECT_EQ(all[3], MPoint(3, 6, -3));
}

TEST(ItGeometry, ComponentGroupsAndReadOnlyHandles)
{
    MFnGenericAttribute g;
    MObject attr = g.create("geometry", "g");
    g.addAccept(MFnData::kMesh);
    hosttest::NodeInstance node({attr});
    MObject mesh = hosttest::meshData(points(6));
    // The order of the members matters: the iterator visits them as listed, 4 before 1, not
    // sorted.
    ASSERT_EQ(hosttest::setComponentGroup(mesh, 3, {4, 1}), MS::kSuccess);
    // Six points have indices 0 to 5, so 6 is one past the end.
    EXPECT_EQ(hosttest::setComponentGroup(mesh, 4, {6}), MS::kInvalidParameter);
    MDataHandle h = node.block().outputValue(attr);
    ASSERT_EQ(h.set(mesh), MS::kSuccess);

    // index() gives the number in the whole mesh, while allPositions and setAllPositions count
    // within the group.
    MItGeometry group(h, 3u, false);
    EXPECT_EQ(group.exactCount(), 2);
    EXPECT_EQ(group.index(), 4);
    group.next();
    EXPECT_EQ(group.index(), 1);
    MPointArray members;
    group.allPositions(members);
    EXPECT_EQ(members[0], MPoint(4, 8, -4));
    members[1] = MPoint(7, 7, 7);
    EXPECT_EQ(group.setAllPositions(members), MS::kSuccess);
    MPoint p;
    // The mesh object set on the handle sees the write, so the block shares it and holds no copy.
    MFnMesh(mesh).getPoint(1, p);
    EXPECT_EQ(p, MPoint(7, 7, 7));

    MItGeometry whole(h, 9u, true);  // an undefined group: every point
    EXPECT_EQ(whole.exactCount(), 6);
    // The third constructor argument asks for read-only access, which makes writes fail.
    EXPECT_EQ(whole.setPosition(MPoint()), MS::kFailure);

    MStatus s;
    MDataHandle empty;
    MItGeometry none(empty, true, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    // A failed iterator is already done, so a loop over it runs zero times.
    EXPECT_TRUE(none.isDone());
}

TEST(ItGeometry, InjectedFunctionSetFailures)
{
    MObject lattice = hosttest::latticeData(2, 2, 2);
    // The failure stays in force until it is cleared. The iterator fails with it too, as it
    // depends on the lattice data function set.
    hosttest::failFunctionSet(MFn::kLatticeData);
    MStatus s;
    MFnLatticeData fn(lattice, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    MItGeometry it(lattice, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    hosttest::clearFunctionSetFailures();
    MFnLatticeData again(lattice, &s);
    EXPECT_EQ(s, MS::kSuccess);
}

}  // namespace
