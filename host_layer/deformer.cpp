// deformer.cpp: the deformer's evaluation and its bind cache.
#include "host_layer/deformer.h"

#include "host_layer/conversions.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/exports.h"
#include "spline_core/spline_ops.h"
#include "spline_core/status.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MGlobal.h>
#include <maya/MItGeometry.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MPxData.h>
#include <maya/MString.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

// The three gathered arrays, freed unless released to the caller.
struct GatheredArrays {
    influence* influences = nullptr;
    Velmora_Cylinder* restCopies = nullptr;
    int32_t* indexList = nullptr;

    ~GatheredArrays() { clear(); }
    void clear()
    {
        free(influences);
        free(restCopies);
        free(indexList);
        influences = nullptr;
        restCopies = nullptr;
        indexList = nullptr;
    }
};

// The deform field behind an element's child, or null when there is none
// (no data, or data of another type).
QuarlinDeformFieldData* fieldOf(MDataHandle& element, const MObject& child)
{
    MDataHandle handle = element.child(child);
    MPxData* data = handle.asPluginData();
    if (!data || data->typeId() != QuarlinDeformFieldData::id)
        return nullptr;
    return static_cast<QuarlinDeformFieldData*>(data);
}

// A field that holds no usable cylinder counts as empty.
bool fieldEmpty(const QuarlinDeformFieldData* field)
{
    return field->isEmpty != 0 || !field->cylinder || !field->cylinder->spline;
}

bool finiteMatrix(const MMatrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!isfinite(m.matrix[r][c]))
                return false;
    return true;
}

// The inverse of the geometry's world matrix, tested here: a singular or
// non-finite matrix has none (the host's inverse would not say so).
bool invertWorldMatrix(MMatrix& inverse, const MMatrix& world)
{
    if (!finiteMatrix(world) || !matrixInvertible(world))
        return false;
    inverse = world.inverse();
    // A near-singular matrix can still lose the inverse to rounding.
    const MMatrix check = world * inverse;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (fabs(check.matrix[r][c] - (r == c ? 1.0 : 0.0)) > 1e-6)
                return false;
    return true;
}

// Whether the cache's records put cylinder influences on the same elements
// as this evaluation's: bindings, position-cache rows and kept splines are
// laid out by that mapping, so any other one makes them another element's.
bool sameCylinderElements(const influence* cached, uint32_t cachedCount, const influence* now, int count)
{
    if (!cached || cachedCount != static_cast<uint32_t>(count))
        return false;
    for (int i = 0; i < count; ++i)
        if ((cached[i].kind == 0) != (now[i].kind == 0))
            return false;
    return true;
}

point* pointsOf(MPointArray& array)
{
    return array.length() ? reinterpret_cast<point*>(&array[0]) : nullptr;
}

static_assert(sizeof(MPoint) == sizeof(point), "a host point and a core point share one layout");

// One pass over the points: p = T(p), then, with blend, p = lerp(from, p, e).
struct PointPass {
    point* points;
    const point* from;
    const transform* T;
    double envelope;
    bool blend;
};

void pointPassTask(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    const PointPass* pass = static_cast<const PointPass*>(data);
    point* p = &pass->points[index];
    mrs_alice(p, pass->T, p);
    if (pass->blend)
        vec3_lerp(p, &pass->from[index], p, pass->envelope);
}

int evaluate(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix, const MObject* const* a,
             unsigned int expectedPointCount, unsigned int skip, DeformerBindCache* cache, uint16_t* influenceDirty,
             unsigned int forceRebindA, unsigned int forceRebindB, const double* weights)
{
    const float envelope = block.inputValue(*a[kDeformerEnvelope]).asFloat();
    if (!(envelope > 0.0f))
        return STATUS_OK;  // 0, negative or not a number: nothing to do

    // Held until this evaluation returns, so no field's cylinder or spline
    // is freed under it.
    std::vector<std::shared_ptr<Velmora_Cylinder>> localCylinders;
    std::vector<std::shared_ptr<_pws>> localSplines;
    std::vector<std::shared_ptr<_pws>> newKeepAlive;
    GatheredArrays g;
    int n = 0, c = 0;
    int status = gatherInfluences(&g.influences, &n, &g.restCopies, &c, &g.indexList, block,
                                  *a[kDeformerInfluenceArray], *a[kDeformerCurrentField], *a[kDeformerRestField],
                                  *a[kDeformerSecondMatrix], *a[kDeformerFirstMatrix], *a[kDeformerInfluenceKind],
                                  localCylinders, localSplines, newKeepAlive, cache);
    if (status != STATUS_OK)
        return status;
    if (skip || n <= 0)
        return STATUS_OK;

    MStatus hs;
    const int m = geometry.exactCount(&hs);
    if (!hs || m < 0)
        return STATUS_MISSING_INPUT;
    if (!weights)
        return STATUS_MISSING_INPUT;
    if (static_cast<unsigned int>(m) > expectedPointCount)
        return STATUS_SIZE_MISMATCH;  // the weights do not cover every point
    MMatrix inverseWorld;
    if (!invertWorldMatrix(inverseWorld, worldMatrix))
        return STATUS_DEGENERATE_INPUT;
    const size_t entries = static_cast<size_t>(m) * static_cast<size_t>(c);
    if (entries > static_cast<size_t>(INT32_MAX))
        return STATUS_COUNT_TOO_LARGE;

    // Buffers made for other sizes are never reused.
    if (cache->valid == 1) {
        if (cache->influenceCount != static_cast<uint32_t>(n) || cache->pointCount != expectedPointCount ||
            cache->pointCount != static_cast<uint32_t>(m) ||
            !sameCylinderElements(cache->influences, cache->influenceCount, g.influences, n))
            charles_montgomery_burns(cache);
    } else if (cache->positionCache || cache->bindings || cache->influences || cache->restPositions) {
        charles_montgomery_burns(cache);
    }

    if (!cache->positionCache) {
        cache->positionCache = static_cast<point*>(malloc((entries ? entries : 1) * sizeof(point)));
        if (!cache->positionCache)
            return STATUS_ALLOCATION_FAILED;
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
    }

    // The undeformed points. When the bindings are reused the blend reads
    // them only through a matrix influence's world copy W, so they are read
    // into the kept array, in place, only once the blend has succeeded:
    // a failure before leaves the cache as it was. Otherwise they go into a
    // new array of this evaluation's own.
    const bool reuse = cache->valid == 1 && !forceRebindA && !forceRebindB &&
                       cache->pointCount == static_cast<uint32_t>(m) && cache->restPositions && cache->bindings;
    std::unique_ptr<MPointArray> fresh;
    MPointArray* U = nullptr;
    if (!reuse) {
        fresh.reset(new MPointArray());
        U = fresh.get();
        if (!geometry.allPositions(*U, MSpace::kObject) || U->length() != static_cast<unsigned int>(m))
            return STATUS_MISSING_INPUT;
    }
    // The world copy W is read only by matrix influences: without one it
    // is not made (the blend never reads its input points then).
    bool matrixInfluence = false;
    for (int i = 0; i < n; ++i)
        matrixInfluence = matrixInfluence || g.influences[i].kind == 1;
    MPointArray W;
    if (matrixInfluence) {
        if (U)
            W = *U;
        else if (!geometry.allPositions(W, MSpace::kObject) || W.length() != static_cast<unsigned int>(m))
            return STATUS_MISSING_INPUT;
    }
    MPointArray O(static_cast<unsigned int>(m), MPoint::origin);
    point* u = U ? pointsOf(*U) : nullptr;
    point* o = pointsOf(O);
    point* w = matrixInfluence ? pointsOf(W) : (u ? u : o);  // without a matrix influence never read

    const transform T = transformFromMatrix(worldMatrix);
    const transform Tinv = transformFromMatrix(inverseWorld);
    PointPass toWorld = {w, nullptr, &T, 1.0, false};
    if (matrixInfluence)
        parallel_for(0, m, &toWorld, pointPassTask);

    point_binding* bindings = nullptr;
    bool allocated = false;
    status = bindPoints(&bindings, &allocated, cache, u, m, g.restCopies, c, forceRebindA, forceRebindB, T,
                        influenceDirty, g.indexList);
    // New bindings are this evaluation's until the cache takes them.
    std::unique_ptr<point_binding, void (*)(void*)> ownBindings(allocated ? bindings : nullptr, free);
    if (status != STATUS_OK)
        return status;
    status = wendell_borton(o, w, bindings, g.influences, m, n, c, weights, cache->positionCache);
    if (status != STATUS_OK) {
        // The blend may have cached positions made with this evaluation's
        // cylinders or bindings, which the cache does not keep: none of them
        // may be served later.
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
        return status;
    }
    if (!U) {
        U = cache->restPositions;
        if (!geometry.allPositions(*U, MSpace::kObject) || U->length() != static_cast<unsigned int>(m)) {
            charles_montgomery_burns(cache);  // the kept points are no longer whole
            return STATUS_MISSING_INPUT;
        }
        u = pointsOf(*U);
    }

    // Back to object space, then toward the undeformed points by the envelope.
    PointPass back = {o, u, &Tinv, static_cast<double>(envelope), envelope < 1.0f};
    parallel_for(0, m, &back, pointPassTask);
    if (!geometry.setAllPositions(O, MSpace::kObject)) {
        // Read in place, the kept points are already this evaluation's, as
        // after a success with the same bindings.
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
        return STATUS_MISSING_INPUT;
    }

    ownBindings.release();
    MPointArray* rest = fresh ? fresh.release() : U;
    storeBindCache(cache, rest, u, bindings, static_cast<uint32_t>(m), static_cast<uint32_t>(n), g.influences,
                   cache->positionCache, newKeepAlive);
    g.influences = nullptr;  // now the cache's
    if (influenceDirty)
        for (int i = 0; i < n; ++i)
            influenceDirty[i] = 0;
    return STATUS_OK;
}

}  // namespace

int gatherInfluences(influence** influences, int* count, Velmora_Cylinder** restCopies, int* cylinderCount,
                     int32_t** indexList, MDataBlock& block, const MObject& influenceArray,
                     const MObject& currentField, const MObject& restField, const MObject& secondMatrix,
                     const MObject& firstMatrix, const MObject& influenceKind,
                     std::vector<std::shared_ptr<Velmora_Cylinder>>& localCylinders,
                     std::vector<std::shared_ptr<_pws>>& localSplines, std::vector<std::shared_ptr<_pws>>& newKeepAlive,
                     const DeformerBindCache* cache)
{
    *influences = nullptr;
    *restCopies = nullptr;
    *indexList = nullptr;
    *cylinderCount = 0;
    MArrayDataHandle array = block.inputArrayValue(influenceArray);
    // Elements are addressed by logical index: n is one past the largest,
    // and an index without an element contributes nothing.
    const unsigned int physical = array.elementCount();
    uint64_t span = 0;
    for (unsigned int j = 0; j < physical; ++j)
        if (array.jumpToArrayElement(j) && array.elementIndex() >= span)
            span = static_cast<uint64_t>(array.elementIndex()) + 1;
    if (span > static_cast<uint64_t>(INT32_MAX))
        return STATUS_COUNT_TOO_LARGE;
    const int n = static_cast<int>(span);
    *count = n;
    if (n <= 0)
        return STATUS_OK;

    GatheredArrays g;
    g.influences = static_cast<influence*>(calloc(static_cast<size_t>(n), sizeof(influence)));
    if (!g.influences)
        return STATUS_ALLOCATION_FAILED;
    g.restCopies = static_cast<Velmora_Cylinder*>(malloc(static_cast<size_t>(n) * sizeof(Velmora_Cylinder)));
    if (!g.restCopies)
        return STATUS_ALLOCATION_FAILED;
    g.indexList = static_cast<int32_t*>(malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (!g.indexList)
        return STATUS_ALLOCATION_FAILED;

    int k = 0;
    for (int i = 0; i < n; ++i) {
        influence& record = g.influences[i];
        if (!array.jumpToElement(static_cast<unsigned int>(i))) {
            record.kind = kInfluenceAbsent;  // removed: contributes nothing
            newKeepAlive.push_back(nullptr);
            continue;
        }
        MDataHandle element = array.inputValue();
        const short kind = element.child(influenceKind).asShort();
        record.kind = static_cast<uint16_t>(kind);
        if (kind == 1) {
            newKeepAlive.push_back(nullptr);
            record.second_matrix = transformFromMatrix(element.child(secondMatrix).asMatrix());
            record.first_matrix = transformFromMatrix(element.child(firstMatrix).asMatrix());
        } else if (kind == 0) {
            QuarlinDeformFieldData* current = fieldOf(element, currentField);
            if (!current)
                return STATUS_MISSING_INPUT;
            newKeepAlive.push_back(current->spline);
            localCylinders.push_back(current->cylinder);
            localSplines.push_back(current->spline);
            record.cylinder = current->cylinder.get();
            record.rebuilt = current->rebuilt;
            record.world_delta = current->worldDelta;
            record.is_empty = fieldEmpty(current) ? 1u : 0u;
            if (record.is_empty)
                return STATUS_EMPTY_DEFORM_FIELD;
            record.spline_unchanged = 0;
            if (current->rebuilt == 0 && static_cast<size_t>(i) < cache->keepAlive.size() && cache->keepAlive[i] &&
                mona_simpson(record.cylinder->spline, cache->keepAlive[i].get()))
                record.spline_unchanged = 1;

            QuarlinDeformFieldData* rest = fieldOf(element, restField);
            if (!rest)
                return STATUS_MISSING_INPUT;
            localCylinders.push_back(rest->cylinder);
            localSplines.push_back(rest->spline);
            if (fieldEmpty(rest))
                return STATUS_EMPTY_DEFORM_FIELD;
            memcpy(&g.restCopies[k], rest->cylinder.get(), sizeof(Velmora_Cylinder));
            if (record.cylinder->cross_sections != g.restCopies[k].cross_sections)
                return STATUS_CROSS_SECTIONS_DIFFER;
            if (record.cylinder->radial_sections != g.restCopies[k].radial_sections)
                return STATUS_RADIAL_SECTIONS_DIFFER;
            g.indexList[k] = i;
            ++k;
            *cylinderCount = k;
        } else {
            MGlobal::displayError(MString("Unknown influence type ") + static_cast<double>(kind) +
                                  " in QuarlinDeformer.");
            newKeepAlive.push_back(nullptr);
        }
    }
    *influences = g.influences;
    *restCopies = g.restCopies;
    *indexList = g.indexList;
    g.influences = nullptr;
    g.restCopies = nullptr;
    g.indexList = nullptr;
    return STATUS_OK;
}

void storeBindCache(DeformerBindCache* cache, MPointArray* restPositions, point* restPoints, point_binding* bindings,
                    uint32_t pointCount, uint32_t influenceCount, influence* influences, point* positionCache,
                    std::vector<std::shared_ptr<_pws>>& newKeepAlive)
{
    if (cache->restPositions != restPositions)
        delete cache->restPositions;
    if (cache->bindings != bindings)
        free(cache->bindings);
    if (cache->influences != influences)
        free(cache->influences);
    if (cache->positionCache != positionCache)
        free(cache->positionCache);
    cache->valid = 1;
    cache->restPositions = restPositions;
    cache->restPoints = restPoints;
    cache->bindings = bindings;
    cache->pointCount = pointCount;
    cache->influenceCount = influenceCount;
    cache->influences = influences;
    cache->positionCache = positionCache;
    cache->keepAlive.swap(newKeepAlive);
}

int bindPoints(point_binding** bindings, bool* allocated, DeformerBindCache* cache, const point* undeformed,
               int pointCount, const Velmora_Cylinder* restCopies, int cylinderCount, unsigned int forceRebindA,
               unsigned int forceRebindB, const transform& world, const uint16_t* influenceDirty,
               const int32_t* indexList)
{
    *allocated = false;
    const bool sameCount = cache->pointCount == static_cast<uint32_t>(pointCount);
    if (cache->valid == 1 && !forceRebindA && !forceRebindB && sameCount) {
        *bindings = cache->bindings;
        return STATUS_OK;
    }
    const size_t entries = static_cast<size_t>(pointCount) * static_cast<size_t>(cylinderCount);
    point_binding* fresh = static_cast<point_binding*>(malloc((entries ? entries : 1) * sizeof(point_binding)));
    if (!fresh)
        return STATUS_ALLOCATION_FAILED;
    int status;
    if (cache->valid == 1 && sameCount) {
        // A flag for every element, read through the index list; none
        // given counts as all clean.
        static const uint16_t kClean[1] = {0};
        std::vector<int32_t> clean;
        const int32_t* flags = indexList;
        const uint16_t* dirty = influenceDirty;
        if (!dirty) {
            clean.assign(static_cast<size_t>(cylinderCount), 0);
            flags = clean.data();
            dirty = kClean;
        }
        status = selma_bouvier(fresh, cache->bindings, undeformed, pointCount, restCopies, cylinderCount, &world,
                               dirty, cache->restPoints, cache->positionCache, flags);
    } else {
        status = maggie_simpson(fresh, undeformed, pointCount, restCopies, cylinderCount, &world);
    }
    if (status != STATUS_OK) {
        free(fresh);
        return status;
    }
    *bindings = fresh;
    *allocated = true;
    return STATUS_OK;
}

int santas_little_helper(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix,
                         const MObject* const* attributes, unsigned int expectedPointCount, unsigned int skip,
                         DeformerBindCache* cache, uint16_t* influenceDirty, unsigned int forceRebindA,
                         unsigned int forceRebindB, const double* weights)
{
    if (!attributes || !cache)
        return STATUS_MISSING_INPUT;
    for (int i = 0; i < kDeformerAttributeCount; ++i)
        if (!attributes[i])
            return STATUS_MISSING_INPUT;
    try {
        return evaluate(block, geometry, worldMatrix, attributes, expectedPointCount, skip, cache, influenceDirty,
                        forceRebindA, forceRebindB, weights);
    } catch (...) {
        return STATUS_ALLOCATION_FAILED;
    }
}

void carl_carlson(DeformerBindCache* cache)
{
    if (!cache)
        return;
    cache->valid = 0;
    cache->restPositions = nullptr;
    cache->restPoints = nullptr;
    cache->bindings = nullptr;
    cache->influences = nullptr;
    cache->positionCache = nullptr;
    cache->pointCount = 0;
    cache->influenceCount = 0;
    while (!cache->keepAlive.empty())
        cache->keepAlive.pop_back();
}

void charles_montgomery_burns(DeformerBindCache* cache)
{
    if (!cache)
        return;
    free(cache->positionCache);
    free(cache->influences);
    free(cache->bindings);
    delete cache->restPositions;
    carl_carlson(cache);
}
