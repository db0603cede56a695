// exports.h: the host layer's exported functions, the names the host-side
// layer binds to. Each declaration starts with QUARLIN_EXPORT on one line.
#pragma once

#include "spline_core/api.h"

#include "spline_core/bezier.h"
#include "spline_core/geometry.h"

#include <maya/M3dView.h>

#include <stdint.h>

struct _pws;
class MArrayDataHandle;
class MItGeometry;
struct DeformerBindCache;
class MDagPath;
class MDataBlock;
class MDoubleArray;
class MMatrix;
class MObject;
class MPlug;
class MPxData;
struct SparseWeightTable;
class MPxNode;

// Spline data (host_layer/spline_data.h): the spline held by a
// QuarlinSplineData, borrowed (valid while a holder keeps it), also stored in
// *out; null for a null, empty or foreign data object.
QUARLIN_EXPORT _pws* get_piecewise_spline_from_spline_data(_pws** out, MPxData* data);

// Spline node evaluation (host_layer/spline_node.h): computes the requested
// plug from the node's data block and its 33-entry attribute table.
QUARLIN_EXPORT int principal_seymour_skinner(const MPlug& plug, MDataBlock& block, const MObject* const* attributes);

// Segment arrays and frames (host_layer/segment_io.h).
// Reads elements 0 .. n - 1 of a segment array into a new bezier array. 0, 1, 32 or 39.
QUARLIN_EXPORT int radioactive_man(bezier** out, uint32_t* count, MArrayDataHandle& segments, const MObject& p1Attr, const MObject& p2Attr, const MObject& p3Attr, const MObject& p4Attr);
// Releases a buffer handed out by an export (free); null is allowed.
QUARLIN_EXPORT void chief_clancy_wiggum(void* buffer);
// The frame whose tangent is the axis carried by the matrix's 3x3; always 0.
QUARLIN_EXPORT int homer_simpson(frame* out, const MMatrix& matrix, const vec3* axis);

// Deform field (host_layer/deform_field.h). `unused` is not read.
struct DeformFieldCache;
struct Velmora_Cylinder;
// Evaluates the deform field from the node's data block, its 18-entry
// attribute table and its cache. 0, 1, 26, 27, 32, 38, 39 or a core status.
QUARLIN_EXPORT int todd_flanders(void* unused, MDataBlock& block, const MObject* const* attributes, DeformFieldCache* cache);
// Builds, relaxes, unfolds and resamples a new cylinder into a malloc'ed
// record stored in *out (after a failure the caller frees that record with
// free; it holds nothing). 0, 1 or a core status.
QUARLIN_EXPORT int ned_flanders(Velmora_Cylinder** out, _pws* spline, int ringCount, int radialSections, int uniform, const double* coarseParams, const double* fullParams, int relaxIterations, int unfoldIterations, int unfoldWeightSmoothing, int unfoldAngleSmoothing, int subdivisions, int twistInterpolation, double radius, double unfoldLowAngle, double unfoldHighAngle);
// Marks the cache invalid and releases its cylinder (its spline and inputs stay).
QUARLIN_EXPORT void helen_lovejoy(DeformFieldCache* cache);
// Writes an empty QuarlinDeformFieldData into the output, then resets the cache as helen_lovejoy.
QUARLIN_EXPORT void marge_simpson(MDataBlock& block, const MObject& attribute, DeformFieldCache* cache);

// Weight normalisation (host_layer/weights.h): renormalises one point's
// weights around the locked and painted influences. 0, 35, 36 (39, 1).
QUARLIN_EXPORT int maude_flanders(double* out, const double* weights, const int* locked, int lockedCount, int count, int painted, int allowDistribute);

// Sparse weight table (host_layer/weight_table.h, with the size contract).
QUARLIN_EXPORT void sanjay_nahasapeemapetilon(SparseWeightTable* table, bool flag);  // changed = flag
QUARLIN_EXPORT bool fat_tony(const SparseWeightTable* table);  // changed
QUARLIN_EXPORT int troy_mcclure(SparseWeightTable* table, int vertex, int influence, double weight);  // 0, 1 or 39
QUARLIN_EXPORT double jebediah_springfield(const SparseWeightTable* table, int vertex, int influence);
QUARLIN_EXPORT void get_weights_for_vertex(double* out, const SparseWeightTable* table, int vertex, int count);
QUARLIN_EXPORT int apu_nahasapeemapetilon(const SparseWeightTable* table);  // vertices with an entry
QUARLIN_EXPORT int lenny_leonard(MDoubleArray& out, const SparseWeightTable* table, int influence, int vertexCount);  // 0 or 43
QUARLIN_EXPORT void sideshow_bob(int* out, const SparseWeightTable* table);  // ascending vertex indices
QUARLIN_EXPORT void jimbo_jones(double* out, const SparseWeightTable* table, int influenceCount, const int* vertices, int vertexCount);
// Bone-shape drawing (host_layer/bone_shape.h): the node's segments as a
// polyline at their world position, with rings when asked; nothing when the
// view hides joints (bit 0x40) or the segments cannot be read.
QUARLIN_EXPORT void draw_bone_shape(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status, const MObject* const* attributes, MPxNode* node, bool useStatusColor);

// Deformer (host_layer/deformer.h): deforms the geometry's points by the
// influence array's cylinder and matrix influences and the per-point weights
// (expectedPointCount rows of element-count doubles), keeping bindings and
// positions in the node's bind cache. 0, 1, 28, 29, 30, 32, 39, 41, 43 or a core status.
QUARLIN_EXPORT int santas_little_helper(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix, const MObject* const* attributes, unsigned int expectedPointCount, unsigned int skip, DeformerBindCache* cache, uint16_t* influenceDirty, unsigned int forceRebindA, unsigned int forceRebindB, const double* weights);
// Forgets the cache's buffers without freeing them and releases keptCylinders
// and keepAlive.
QUARLIN_EXPORT void carl_carlson(DeformerBindCache* cache);
// Frees the cache's buffers, then resets it as carl_carlson does.
QUARLIN_EXPORT void charles_montgomery_burns(DeformerBindCache* cache);
