// bone_shape.h: drawing of the toolkit's bone shapes in the host's legacy
// viewport with immediate-mode OpenGL. draw_bone_shape (exported, called from
// a bone-shape node's draw) draws the node's chain of cubic segments, which
// are in world space, as one polyline at their world position, optionally
// with three rings per segment. The rest are its pieces and drawing building
// blocks: a status colour, a wire mesh with an axis tripod, wire boxes, wire
// sphere arrays, and the two wire meshes built when the library is loaded.
//
// Only draw_bone_shape and its pieces have a caller; setStatusColor,
// drawWireMeshWithAxes, drawBoxEdges, drawAxisBox and buildWireSphereArrays
// have none, and nothing draws the two wire meshes.
//
// Attribute table (BoneShapeAttributes, 8 entries, by index):
//   0 segment array (compound elements), 1-4 its children p1..p4 (vectors),
//   5 bone matrix (matrix), 6 ring size (double), 7 show rings (bool).
//
// draw_bone_shape draws nothing (and touches no OpenGL state) when the view's
// object display lacks bit 0x40 (then the node's data block is not read
// either), when the segments cannot be read (radioactive_man's 39, 1 or 32),
// or when an input or the node's inclusive matrix cannot be had. Whatever it
// draws, every OpenGL state it changes (current colour, depth test, matrix
// mode, model-view matrix) is back as it was before endGL. The pyramid form
// for a node without segments stays unreached: the segment reader reports an
// empty array as 39, after which nothing is drawn.
//
// Threads: draw thread, inside beginGL/endGL; reads only the node's data block.
// Ownership: the segment array lives for one call; the two wire meshes from
// load to unload.
#pragma once

#include "host_layer/exports.h"
#include "spline_core/bezier.h"

#include <maya/M3dView.h>
#include <maya/MDagPath.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>

#include <stdint.h>

#include <vector>

// Entries of the bone-shape attribute table.
enum BoneShapeAttribute {
    kBoneShapeSegmentArray = 0,
    kBoneShapeSegmentP1 = 1,
    kBoneShapeSegmentP2 = 2,
    kBoneShapeSegmentP3 = 3,
    kBoneShapeSegmentP4 = 4,
    kBoneShapeBoneMatrix = 5,
    kBoneShapeRingSize = 6,
    kBoneShapeShowRings = 7,
    kBoneShapeAttributeCount = 8
};

// One line strip through the points at local parameters 0, 0.1, ..., 0.9 of
// every segment and the last segment's end: 10 count + 1 vertices (none for
// count 0).
void drawSplinePolyline(const bezier* segments, uint32_t count);

// For every segment and t = 0, 1/3, 2/3: a 16-point line loop of radius size
// around the point at t, perpendicular to the tangent there.
void drawSplineRings(const bezier* segments, uint32_t count, double size);

// The matrix that carries the unit circle of the local YZ plane onto a ring:
// translation = the point at t, rotation = the shortest turn of +X onto the
// derivative at t, uniform scale.
MMatrix splineFrameMatrix(const bezier& segment, double t, double scale);

// The matrix value of a node's matrix attribute, taken from the first source
// plug when the plug is connected as a destination; the identity when the
// value is not matrix data.
MMatrix matrixFromPlugOrSource(const MObject& nodeObject, const MObject& attribute);

// A wire pyramid with its apex at the local origin and a 1 by 1 square base
// centred on the matrix's position, perpendicular to the apex's direction.
void drawPyramidBone(const MMatrix& matrix);

// The status colour: (0.66, 0, 0, 1) for kDormant, else active colour 18 of
// the view with alpha 1; nothing without useStatusColor.
void setStatusColor(M3dView& view, M3dView::DisplayStatus status, bool useStatusColor);

// A wire mesh: indices 0 .. n - 1 of one ring, and rings of n points each
// (x, y, z doubles).
struct WireMesh {
    std::vector<uint16_t> indices;
    std::vector<std::vector<double>> rings;
};

// The two meshes built at load (12 points, radius 1) and freed at unload.
extern WireMesh wireMeshes[2];

// Empties the mesh, then three rings of n points at a = 2 k pi / n:
// (sin a, cos a, 0), (0, sin a, cos a), (sin a, 0, cos a), times radius, and
// indices 0 .. n - 1. With n < 1, or n above 65536 (beyond 16-bit indices),
// three empty rings and no index.
void buildWireMesh(WireMesh& mesh, int n, double radius);
void buildWireMesh(WireMesh* mesh, int n, double radius);  // forwards
void destroyWireMesh(WireMesh& mesh);
void initWireMeshes();

// The mesh's rings as line loops (a ring shorter than the indices is skipped)
// and a unit axis tripod (+X red, +Y green, +Z blue), scaled by size, in the
// status colour; its own beginGL/endGL, every state restored.
void drawWireMeshWithAxes(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
                          M3dView::DisplayStatus status, const WireMesh& mesh, bool useStatusColor, double size);

// Top and bottom faces of the unit box as line loops and two of its vertical
// edges (both on the -X side) as lines, from vertex arrays; the caller has
// enabled GL_VERTEX_ARRAY.
void drawBoxEdges();

// The box edges scaled by size and turned so that +X points along axis
// (0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z, else +X); its own beginGL/endGL.
void drawAxisBox(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status,
                 bool useStatusColor, int axis, double size);

// The three circles of buildWireMesh as 3 n points (9 n floats, circle j's
// point k at n j + k) and 6 n line indices (the pairs (n j + k,
// n j + (k + 1) mod n)). The caller provides the space; n <= 0 writes nothing.
void buildWireSphereArrays(float* vertices, uint32_t* indices, int n, double radius);
