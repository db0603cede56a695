/*
 * Checks the helpers that read plugs, array handles, geometry iterators and geometry data into
 * plain containers. Small attributes and data objects are built in the test host, passed to a
 * helper, and the result is compared with values chosen so that a wrong index or order shows.
 * Output containers often start with old content, since the helpers must replace it and not add to
 * it. Failures forced in the host stay in force until cleared, so the test that uses them resets
 * them itself.
 */
#include "host_layer/readers.h"

#include "testing/host_objects.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnLattice.h>
#include <maya/MFnLatticeData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// outer[] { inner { leaf } } and a plain value attribute.
struct Attributes {
    MObject leaf, inner, outer, plain, list;
    Attributes()
    {
        MFnNumericAttribute numeric;
        leaf = numeric.create("leaf", "lf", MFnNumericData::kDouble, 0.0);
        plain = numeric.create("plain", "pl", MFnNumericData::kDouble, 0.0);
        list = numeric.create("list", "ls", MFnNumericData::kDouble, 0.0);
        // A function set works on the attribute it created last, so this makes only "list" an
        // array. The order of the create calls matters.
        numeric.setArray(true);
        MFnCompoundAttribute compound;
        inner = compound.create("inner", "in");
        compound.addChild(leaf);
        outer = compound.create("outer", "out");
        // The function set moved on to "outer" with the create call above, so "inner" becomes a
        // child of "outer" here.
        compound.addChild(inner);
        compound.setArray(true);
    }
};

TEST(Readers, PlugMatchesItselfOrItsParentOnly)
{
    Attributes a;
    hosttest::NodeInstance node({a.outer, a.plain, a.list});
    // An element of the array matches when the array attribute itself is listed.
    const MPlug outerElement = node.plug(a.outer).elementByLogicalIndex(2);
    const MPlug innerPlug = outerElement.child(a.inner);
    const MPlug leafPlug = innerPlug.child(a.leaf);

    // The wanted attribute stands second on purpose. A match needs the search to go past the first
    // entry, and passing a count of 1 hides it.
    const MObject* outerOnly[] = {&a.plain, &a.outer};
    const MObject* innerOnly[] = {&a.inner};
    EXPECT_TRUE(plugMatchesAny(outerElement, outerOnly, 2));
    EXPECT_TRUE(plugMatchesAny(innerPlug, outerOnly, 2));  // child of a listed one
    EXPECT_FALSE(plugMatchesAny(leafPlug, outerOnly, 2));  // grandchild
    EXPECT_TRUE(plugMatchesAny(leafPlug, innerOnly, 1));
    EXPECT_FALSE(plugMatchesAny(node.plug(a.plain), innerOnly, 1));
    EXPECT_FALSE(plugMatchesAny(outerElement, outerOnly, 1));  // only the first n
}

class ArrayReaders : public ::testing::Test {
protected:
    Attributes a;
    hosttest::NodeInstance node{std::vector<MObject>{a.list}};

    // Writing to a logical index brings that element into being. Each value is ten times its
    // index, so a handle paired with the wrong index can be told by its value.
    MArrayDataHandle withElements(const std::vector<unsigned int>& indices)
    {
        for (unsigned int i : indices)
            node.handle(node.plug(a.list).elementByLogicalIndex(i)).set(10.0 * i);
        return node.block().inputArrayValue(a.list);
    }
};

TEST_F(ArrayReaders, DenseIndices)
{
    MArrayDataHandle empty = node.block().inputArrayValue(a.list);
    // An array with no elements counts as not dense, so callers need no separate test for empty
    // input.
    EXPECT_FALSE(arrayIndicesDense(empty));
    // Dense means the indices run from 0 to count - 1 without a gap. The order in which they were
    // written does not matter.
    MArrayDataHandle h = withElements({2, 0, 1});
    EXPECT_TRUE(arrayIndicesDense(h));
}

TEST_F(ArrayReaders, SparseIndicesAreNotDense)
{
    // Two elements with a highest index of 2 leave a hole at 1.
    MArrayDataHandle h = withElements({0, 2});
    EXPECT_FALSE(arrayIndicesDense(h));
}

TEST_F(ArrayReaders, ElementsSortedByIndex)
{
    MArrayDataHandle h = withElements({5, 1, 3});
    std::vector<IndexedHandle> out;
    EXPECT_TRUE(readArrayElementsSorted(out, h));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].index, 1u);
    EXPECT_EQ(out[1].index, 3u);
    EXPECT_EQ(out[2].index, 5u);
    // Sorting must carry the handle along with its index: index 5 was given 50.
    EXPECT_EQ(out[2].handle.asDouble(), 50.0);
}

TEST(Readers, GeometryIndexMap)
{
    MFnTypedAttribute typed;
    MObject meshAttr = typed.create("inMesh", "im", MFnData::kMesh);
    hosttest::NodeInstance node({meshAttr});
    MPointArray points;
    for (int i = 0; i < 6; ++i)
        points.append(i, 0, 0);
    MObject mesh = hosttest::meshData(points);
    // The group names point 4 before point 1, so the iterator's order differs from the order of
    // the point indices.
    ASSERT_TRUE(hosttest::setComponentGroup(mesh, 1, {4, 1}));
    MDataHandle handle = node.handle(node.plug(meshAttr));
    ASSERT_TRUE(handle.set(mesh));

    std::vector<int> map;
    int largest = 0;
    {
        MItGeometry it(handle, 1u);
        EXPECT_TRUE(buildGeometryIndexMap(map, largest, it, 6));
    }
    // The map goes from point index to position in the iteration: point 4 came first and gets 0,
    // point 1 gets 1, and points outside the group stay at -1.
    EXPECT_EQ(map, (std::vector<int>{-1, 1, -1, -1, 0, -1}));
    // The largest point index met, not the number of points in the group.
    EXPECT_EQ(largest, 4);

    // A map sized too small grows instead of being written past its end.
    MItGeometry again(handle, 1u);
    buildGeometryIndexMap(map, largest, again, 2);
    // The map still held six entries from the first call. It comes back with five, just enough for
    // index 4, so old entries do not survive.
    EXPECT_EQ(map, (std::vector<int>{-1, 1, -1, -1, 0}));
    EXPECT_EQ(largest, 4);
}

TEST(Readers, DoubleArraysEqual)
{
    MDoubleArray a, b;
    EXPECT_TRUE(doubleArraysEqual(a, b));
    a.append(1.0);
    EXPECT_FALSE(doubleArraysEqual(a, b));
    b.append(1.0);
    EXPECT_TRUE(doubleArraysEqual(a, b));
    // NaN differs from itself, so even an array compared with itself is unequal. A shortcut on
    // equal addresses would break this.
    a.append(NAN);
    EXPECT_FALSE(doubleArraysEqual(a, a));
    b.append(2.0);
    // This replaces the NaN with a value a few representable steps above 2.0. The comparison is
    // exact, with no tolerance.
    a[1] = 2.0 + 1e-15;
    EXPECT_FALSE(doubleArraysEqual(a, b));
}

TEST(Readers, FirstPoint)
{
    MPointArray points;
    // Without points the result is the origin with a w of 1, not an error.
    EXPECT_EQ(firstPoint(points), MPoint(0, 0, 0, 1));
    points.append(3, 4, 5);
    points.append(6, 7, 8);
    EXPECT_EQ(firstPoint(points), MPoint(3, 4, 5));
}

void expectPoints(const MPointArray& actual, const MPointArray& expected)
{
    // Leaves the helper when the lengths differ, so the loop cannot read past the end of the
    // shorter array.
    ASSERT_EQ(actual.length(), expected.length());
    for (unsigned int i = 0; i < expected.length(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
}

MPointArray threePoints()
{
    MPointArray p;
    p.append(1, 0, 0);
    p.append(0, 2, 0);
    p.append(0, 0, 3);
    return p;
}

TEST(Readers, GeometryPointsOfMeshCurveAndSurface)
{
    const MPointArray expected = threePoints();
    MPointArray out;
    // A stale point that the reader has to replace. The same array then serves for every kind of
    // geometry, so leftovers from one would show in the next.
    out.append(9, 9, 9);
    ASSERT_TRUE(getGeometryPoints(out, hosttest::meshData(expected), MSpace::kObject));
    expectPoints(out, expected);
    ASSERT_TRUE(getGeometryPoints(out, hosttest::nurbsCurveData(expected, 1), MSpace::kObject));
    expectPoints(out, expected);
    MPointArray grid;
    // Four distinct points, (0,0), (1,1), (2,4) and (3,9), so a surface read with its two
    // directions swapped would not match.
    for (int i = 0; i < 4; ++i)
        grid.append(i, i * i, 0);
    ASSERT_TRUE(getGeometryPoints(out, hosttest::nurbsSurfaceData(grid, 2, 2), MSpace::kObject));
    expectPoints(out, grid);
}

TEST(Readers, LatticePointsSFastest)
{
    MObject data = hosttest::latticeData(2, 2, 2);
    MPointArray out;
    ASSERT_TRUE(getGeometryPoints(out, data, MSpace::kWorld));
    ASSERT_EQ(out.length(), 8u);
    MFnLatticeData dataFn(data);
    MObject latticeObject = dataFn.lattice();
    MFnLattice lattice(latticeObject);
    // The running index equals s + 2t + 4u here: s changes fastest and u slowest.
    unsigned int k = 0;
    for (unsigned int u = 0; u < 2; ++u)
        for (unsigned int t = 0; t < 2; ++t)
            for (unsigned int s = 0; s < 2; ++s)
                EXPECT_EQ(out[k++], lattice.point(s, t, u)) << s << t << u;
    // The corners differ, so the order is not a coincidence.
    EXPECT_LT(out[0].x, out[1].x);
    EXPECT_LT(out[0].y, out[2].y);
    EXPECT_LT(out[0].z, out[4].z);
}

TEST(Readers, OtherDataIsAnInvalidParameter)
{
    // Starts with points in it, so that the length check below shows the output is emptied on
    // failure too.
    MPointArray out = threePoints();
    const MStatus status = getGeometryPoints(out, MObject(), MSpace::kObject);
    EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter);
    EXPECT_EQ(out.length(), 0u);
}

TEST(Readers, FailedFunctionSetIsPrintedAndReturned)
{
    MObject mesh = hosttest::meshData(threePoints());
    hosttest::failFunctionSet(MFn::kMeshData);
    MPointArray out;
    // Output is captured around the one call only, so the text can hold nothing else.
    testing::internal::CaptureStdout();
    const MStatus status = getGeometryPoints(out, mesh, MSpace::kObject);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The forced failure would otherwise reach every later test that opens mesh data, so it is
    // cleared before anything is checked.
    hosttest::clearFunctionSetFailures();
    EXPECT_FALSE(status);
    // The printed line has to begin with the same status code that the caller gets back.
    EXPECT_EQ(printed.rfind("Error: " + std::to_string(status.statusCode()) + ". ", 0), 0u) << printed;
    EXPECT_EQ(out.length(), 0u);
}

}  // namespace
