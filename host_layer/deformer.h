// deformer.h: the deformer's evaluation, santas_little_helper (declared in
// host_layer/exports.h), its bind cache DeformerBindCache and its steps.
//
// The deformer moves a geometry's points by a weighted blend of influences,
// the elements of its influence array: a cylinder influence holds a current
// and a rest deform field (QuarlinDeformFieldData), a matrix influence two
// matrices. The undeformed points are bound to the rest cylinders
// (spline_core/binding.h) when the cache is invalid or the point count
// changed, rebound where they moved (or for flagged influences) when a force
// flag is set (every point when the geometry's world matrix is not the one
// the bindings were made with), and otherwise the cached bindings are
// reused. A rest field that reused its cylinder after a move is bound as it
// is placed now (its worldDelta carries the cylinder's placement). Every point is
// then deformed in parallel (wendell_borton, spline_core/deformation.h),
// blended toward its undeformed position by the envelope and written back
// through the geometry iterator. Weights are not normalised. A position
// cached for a cylinder influence is served only while its current field
// holds the very cylinder the position was made with, reused (the cache
// holds that cylinder beside the spline kept for the element).
//
// The attribute table (DeformerAttribute gives each index) has 7 entries.
// Elements are addressed by logical index: the element count n is one past
// the largest logical index present, and an index the array has no element
// at (an influence removed from the middle) is kept as a record of kind
// kInfluenceAbsent that contributes nothing. Everything per element uses
// that index: influence record i, weight column i, keepAlive entry i and
// influenceDirty flag i. Cylinder influences count k = 0, 1, ... in element
// order; the index list maps k to its element, and bindings and
// position-cache rows are per k.
//
// The weights are pointCount x n doubles (row per point, column per
// element, as the sparse weight table's bulk reader lays them out); the
// host-side layer sizes them for expectedPointCount points, so a geometry
// with more points than that is refused (43) instead of reading past them.
//
// Statuses: 0 success or nothing to do (envelope 0, negative or not a
// number; skip set; no elements); 1 an allocation failed; 28 a deform field is
// empty; 29 / 30 a current and rest cylinder differ in cross_sections /
// radial_sections; 32 the geometry's world matrix is not finite or not
// invertible; 39 a cylinder element lacks a current or rest field, or no
// weights were given; 41 the position cache would need more than 2^31 - 1 entries; 43 the
// geometry has more points than the weights cover; and the core's statuses
// (22 from the bulge lookup). An element of unknown kind is shown as
// "Unknown influence type <kind> in QuarlinDeformer." on the host's error
// display and contributes nothing. On a failure nothing is written back and
// the cache keeps its contents, except a reset at the start, a new position
// cache and its entries: once the blend has run they are all invalidated,
// since it may have cached positions made with cylinders or bindings the
// cache does not keep. (When the bindings are reused the new points are read
// into the kept array only after the blend succeeded, otherwise into an
// array of the evaluation's own; should the host then refuse the write-back,
// the kept points are the new ones, as after a success with those bindings.)
//
// The cache is reset (charles_montgomery_burns) at the start of an
// evaluation when the element count, the expected point count, the elements
// that are cylinder influences or the geometry's point count differ from
// those its buffers were made for, or when an invalid cache still holds
// buffers, so no buffer is ever used at a size or for an element it was not
// made for.
//
// Threads: runs on the host thread that deforms the node; binding and
// deformation run in parallel through parallel_for. The cache belongs to one
// node. The fields' cylinders and splines are held for the evaluation by
// shared pointers.
// Ownership: the cache record belongs to the host-side layer, its buffers to
// the cache (released by charles_montgomery_burns; carl_carlson forgets them
// without freeing).
#pragma once

#include "host_layer/core_ptr.h"
#include "spline_core/binding.h"
#include "spline_core/cylinder.h"
#include "spline_core/deformation.h"
#include "spline_core/pws.h"

#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <stdint.h>

#include <memory>
#include <vector>

enum DeformerAttribute {
    kDeformerInfluenceArray = 0,  // input compound array, one element per influence
    kDeformerCurrentField = 1,    // QuarlinDeformFieldData, child of 0
    kDeformerRestField = 2,       // QuarlinDeformFieldData, child of 0
    kDeformerSecondMatrix = 3,    // matrix, child of 0
    kDeformerFirstMatrix = 4,     // matrix, child of 0
    kDeformerInfluenceKind = 5,   // short, child of 0: 0 cylinder, 1 matrix
    kDeformerEnvelope = 6,        // float
    kDeformerAttributeCount = 7
};

// The record kind of an index the influence array has no element at.
const uint16_t kInfluenceAbsent = 0xFFFF;

struct DeformerBindCache {
    uint32_t valid;                // 1 after a successful evaluation, 0 after a reset
    MPointArray* restPositions;    // owned (new): the undeformed points of the last evaluation
    point* restPoints;             // restPositions' storage as points (not owned)
    point_binding* bindings;       // owned (malloc): pointCount x cylinder influences, point-major
    uint32_t pointCount;
    uint32_t influenceCount;       // influence array elements at the last evaluation
    influence* influences;         // owned (malloc): the last evaluation's records
    point* positionCache;          // owned (malloc): one row of pointCount per cylinder influence
    std::vector<std::shared_ptr<_pws>> keepAlive;  // per element: the current field's spline, or empty
    // Per element: the current field's cylinder the cached positions were
    // made with, or empty. Held, so that a cylinder is never mistaken for
    // another one made at its address.
    std::vector<std::shared_ptr<Velmora_Cylinder>> keptCylinders;
    transform bindWorld;           // the geometry's world transform the bindings were made with
};

// What an evaluation gathers from the influence array: one influence record
// per element, the rest copies of the cylinder influences' rest cylinders
// (bytewise, never to be released as cylinders) and the index list (element
// index of each cylinder influence), with the fields' cylinders and splines
// held until the evaluation returns and the keepAlive entries the cache
// takes after a success.
struct GatheredInfluences {
    std::vector<std::shared_ptr<Velmora_Cylinder>> localCylinders;
    std::vector<std::shared_ptr<_pws>> localSplines;
    std::vector<std::shared_ptr<_pws>> newKeepAlive;
    std::vector<std::shared_ptr<Velmora_Cylinder>> newKeptCylinders;
    CArray<influence> influences;
    CArray<Velmora_Cylinder> restCopies;
    // Per cylinder influence, when its rest field reused a cylinder built at
    // another placement: a bytewise copy of that cylinder's spline placed as
    // the rest field is now, which the rest copy points to (never to be
    // released as a spline). Null until one is needed.
    CArray<_pws> restSplines;
    CArray<int32_t> indexList;
    int count = 0;          // elements, n
    int cylinderCount = 0;  // cylinder influences, k
};

// Fills g from the influence array (attribute table a); the arrays stay null
// when there are no elements. 0, 1, 28, 29, 30, 39 or 41.
int gatherInfluences(GatheredInfluences& g, MDataBlock& block, const MObject* const* a,
                     const DeformerBindCache* cache);

// Moves the evaluation's results into the cache, releasing the buffers they
// replace.
void storeBindCache(DeformerBindCache* cache, MPointArray* restPositions, point* restPoints, point_binding* bindings,
                    uint32_t pointCount, uint32_t influenceCount, influence* influences, point* positionCache,
                    std::vector<std::shared_ptr<_pws>>& newKeepAlive,
                    std::vector<std::shared_ptr<Velmora_Cylinder>>& newKeptCylinders);

// The binding decision: reuses the cache's bindings (valid, no force flag,
// same point count) or allocates new ones into newBindings and rebinds the moved
// points and flagged influences (valid, same count, the world transform the
// bindings were made with) or binds every point (invalidating the whole
// position cache when the cache was valid). *bindings is the set to use
// either way. 0, 1 or the core's status.
int bindPoints(point_binding** bindings, CArray<point_binding>& newBindings, DeformerBindCache* cache,
               const point* undeformed, int pointCount, const Velmora_Cylinder* restCopies, int cylinderCount,
               unsigned int forceRebindA, unsigned int forceRebindB, const transform& world,
               const uint16_t* influenceDirty, const int32_t* indexList);
