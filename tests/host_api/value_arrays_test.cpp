// The value arrays: growth, insertion, removal and bounds.
#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MVectorArray.h>

#include <gtest/gtest.h>

// The tests run the host's value arrays through growth, insertion, removal and copying, and check
// that a refused call leaves the contents alone. An index equal to the length is valid for
// insertion but not for setting or removal.
TEST(ValueArrays, AppendInsertRemoveKeepOrder)
{
    MIntArray a;
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(a.append(1), MS::kSuccess);
    EXPECT_EQ(a.append(3), MS::kSuccess);
    // The value comes first and the index second: 2 goes before index 1, turning 1, 3 into 1, 2,
    // 3.
    EXPECT_EQ(a.insert(2, 1), MS::kSuccess);  // before index 1
    EXPECT_EQ(a.insert(4, 3), MS::kSuccess);  // at the end
    ASSERT_EQ(a.length(), 4u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(a[i], static_cast<int>(i + 1));
    EXPECT_EQ(a.remove(0), MS::kSuccess);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a.length(), 3u);
}

TEST(ValueArrays, OutOfRangeIndicesFail)
{
    MDoubleArray a(2, 5.0);
    EXPECT_EQ(a.set(1.0, 2), MS::kFailure);
    EXPECT_EQ(a.remove(2), MS::kFailure);
    EXPECT_EQ(a.insert(1.0, 3), MS::kFailure);
    EXPECT_EQ(a.length(), 2u);
    EXPECT_EQ(a[1], 5.0);
}

TEST(ValueArrays, SetLengthZeroFillsAndCopiesAreIndependent)
{
    MPointArray p;
    ASSERT_EQ(p.setLength(3), MS::kSuccess);
    // New points are filled with w = 1, not four zeros.
    EXPECT_EQ(p[2], MPoint(0, 0, 0, 1));
    MPointArray q(p);
    q[0].x = 7.0;
    EXPECT_EQ(p[0].x, 0.0);
    MVectorArray v(2, MVector(1, 2, 3));
    v.clear();
    EXPECT_EQ(v.length(), 0u);
}

TEST(ValueArrays, PointStorageIsFourContiguousDoubles)
{
    MPointArray p;
    p.append(1, 2, 3);
    p.append(MPoint(4, 5, 6, 2));
    // Reading eight doubles from one pointer works only if points are stored without gaps.
    const double* raw = &p[0].x;
    const double expected[8] = {1, 2, 3, 1, 4, 5, 6, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(raw[i], expected[i]) << i;
}
