// readers.cpp: small readers of host inputs (plugs, array elements, index maps, points).
#include "host_layer/readers.h"

#include <maya/MFnLattice.h>
#include <maya/MFnLatticeData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnNurbsSurface.h>

#include <stdio.h>

#include <algorithm>

// Gives host-side code checked answers about Maya inputs, so that callers need not handle sparse
// arrays, skipped components or differing geometry types themselves. Results go out through the
// return value or reference parameters, and the functions that fill a container clear it first, so
// it can be reused between calls. The array readers move the caller's handle and the index map
// advances the caller's iterator; neither is put back afterwards. Point extraction dispatches on
// the data type and sends function set failures through one reporting helper.
bool plugMatchesAny(const MPlug& plug, const MObject* const* attributes, int n)
{
    for (int i = 0; i < n; ++i)
        if (attributes[i] && plug == *attributes[i])
            return true;
    if (!plug.isChild())
        return false;
    // A child plug, such as one coordinate of a vector, differs from its compound's plug, so the
    // parent gets a second pass. Deeper ancestors are not tried.
    const MPlug parent = plug.parent();
    for (int i = 0; i < n; ++i)
        if (attributes[i] && parent == *attributes[i])
            return true;
    return false;
}

bool arrayIndicesDense(MArrayDataHandle& array)
{
    const unsigned int count = array.elementCount();
    if (count == 0)
        return false;
    unsigned int lowest = 0xFFFFFFFFu, highest = 0;
    for (unsigned int k = 0; k < count; ++k) {
        // Moves by physical position, which works however sparse the logical indices are.
        if (!array.jumpToArrayElement(k))
            return false;
        const unsigned int index = array.elementIndex();
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    // Logical indices within an array are distinct, so the two ends suffice: three elements at 0,
    // 1, 2 pass, while 0, 1, 3 give highest 3 instead of 2.
    return lowest == 0 && highest == count - 1;
}

bool compareElementIndex(const IndexedHandle& a, const IndexedHandle& b)
{
    return a.index < b.index;
}

bool readArrayElementsSorted(std::vector<IndexedHandle>& out, MArrayDataHandle& array)
{
    const unsigned int count = array.elementCount();
    out.clear();
    out.reserve(count);
    bool complete = true;
    for (unsigned int k = 0; k < count; ++k) {
        if (!array.jumpToArrayElement(k)) {
            complete = false;
            break;
        }
        out.push_back(IndexedHandle{array.elementIndex(), array.inputValue()});
    }
    // Runs after an early stop too, so a partial result is still in index order.
    std::sort(out.begin(), out.end(), compareElementIndex);
    return complete;
}

bool buildGeometryIndexMap(std::vector<int>& map, int& largest, MItGeometry& iterator, int size)
{
    largest = -1;
    map.clear();
    // A negative size cast to size_t would request an enormous map, so it leaves the map empty
    // instead.
    if (size > 0)
        map.assign(static_cast<size_t>(size), -1);
    int visited = 0;
    // The ordinal also advances past skipped negative indices, keeping it equal to the iterator's
    // step. With size 2 and visits to 3 then 0, the map becomes 1, -1, -1, 0 and largest is 3.
    for (; !iterator.isDone(); iterator.next(), ++visited) {
        const int index = iterator.index();
        if (index < 0)
            continue;
        if (static_cast<size_t>(index) >= map.size())
            map.resize(static_cast<size_t>(index) + 1, -1);
        map[static_cast<size_t>(index)] = visited;
        if (index > largest)
            largest = index;
    }
    return iterator.isDone();
}

bool doubleArraysEqual(const MDoubleArray& a, const MDoubleArray& b)
{
    if (a.length() != b.length())
        return false;
    for (unsigned int i = 0; i < a.length(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

MPoint firstPoint(const MPointArray& points)
{
    if (points.length() == 0)
        return MPoint();
    return points[0];
}

namespace {

MStatus reportFailure(const MStatus& status)
{
    printf("Error: %d. %s\n", static_cast<int>(status.statusCode()), status.errorString().asChar());
    // Flushing makes the message appear at once even when standard output is buffered.
    fflush(stdout);
    return status;
}

}  // namespace

MStatus getGeometryPoints(MPointArray& points, const MObject& geometry, MSpace::Space space)
{
    points.clear();
    MStatus status;
    // Only geometry data types are matched; a shape node's object falls to the default, with the
    // points already cleared.
    switch (geometry.apiType()) {
    case MFn::kMeshData: {
        MFnMesh mesh(geometry, &status);
        if (!status)
            return reportFailure(status);
        // A failure here reaches the caller through the status alone, without a printed message.
        return mesh.getPoints(points, space);
    }
    case MFn::kNurbsCurveData: {
        MFnNurbsCurve curve(geometry, &status);
        if (!status)
            return reportFailure(status);
        return curve.getCVs(points, space);
    }
    case MFn::kNurbsSurfaceData: {
        MFnNurbsSurface surface(geometry, &status);
        if (!status)
            return reportFailure(status);
        return surface.getCVs(points, space);
    }
    case MFn::kLatticeData: {
        MFnLatticeData data(geometry, &status);
        if (!status)
            return reportFailure(status);
        MObject latticeObject = data.lattice(&status);
        if (!status)
            return reportFailure(status);
        MFnLattice lattice(latticeObject, &status);
        if (!status)
            return reportFailure(status);
        unsigned int s = 0, t = 0, u = 0;
        status = lattice.getDivisions(s, t, u);
        if (!status)
            return reportFailure(status);
        // Point (i, j, k) lands at i + s * (j + t * k): with s = 2 and t = 3, point (1, 2, 0) is
        // entry 5.
        for (unsigned int k = 0; k < u; ++k)
            for (unsigned int j = 0; j < t; ++j)
                for (unsigned int i = 0; i < s; ++i) {
                    const MPoint& p = lattice.point(i, j, k, &status);
                    if (!status)
                        return reportFailure(status);
                    points.append(p);
                }
        return MS::kSuccess;
    }
    default:
        return MStatus(MStatus::kInvalidParameter);
    }
}
