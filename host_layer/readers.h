// readers.h: small readers of host inputs: which attribute a plug belongs to,
// array elements in index order, geometry index maps, double-array equality
// and the points of geometry data.
//
// None keeps state; each runs on the caller's thread with the caller's
// handles. Only plugMatchesAny has a caller inside the library (the spline
// node's choice of path); the rest serve the host-side layer.
#pragma once

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MDoubleArray.h>
#include <maya/MItGeometry.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>

#include <stdint.h>

#include <vector>

// One element of an array attribute.
struct IndexedHandle {
    uint32_t index;       // logical index
    MDataHandle handle;   // the element's input value
};

// True when the plug is a plug of one of the n attributes (tried in order),
// or, for a child plug, when its immediate parent is.
bool plugMatchesAny(const MPlug& plug, const MObject* const* attributes, int n);

// True when the array has elements and, by position, the smallest logical
// index is 0 and the largest count - 1.
bool arrayIndicesDense(MArrayDataHandle& array);

// Every element's handle and logical index, sorted by index. Returns false
// (with the elements read so far) when the handle cannot be moved.
bool readArrayElementsSorted(std::vector<IndexedHandle>& out, MArrayDataHandle& array);
bool compareElementIndex(const IndexedHandle& a, const IndexedHandle& b);

// map[component index] = the ordinal at which the iterator visited it, -1 for
// components not visited; largest = the largest component index (-1 when
// none). The map starts with size entries and grows (with -1) for a larger
// component index, so nothing is written outside it. Returns the iterator's
// final done state (true).
bool buildGeometryIndexMap(std::vector<int>& map, int& largest, MItGeometry& iterator, int size);

// Same length and every element exactly equal (a NaN never equals).
bool doubleArraysEqual(const MDoubleArray& a, const MDoubleArray& b);

// Element 0; the origin (0, 0, 0, 1) for an empty array.
MPoint firstPoint(const MPointArray& points);

// The points of mesh, NURBS curve, NURBS surface or lattice data (lattice:
// s fastest, then t, then u; the space is not used). Other data: status
// kInvalidParameter, nothing read. A failure to attach a function set or to
// read the lattice prints "Error: %d. %s" to standard output and returns
// that status; points read before it stay in the array.
MStatus getGeometryPoints(MPointArray& points, const MObject& geometry, MSpace::Space space);
