// deformer.cpp: the deformer's evaluation and its bind cache.
#include "host_layer/deformer.h"

#include "host_layer/conversions.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "host_layer/host_entry.h"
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

// The deform field behind an element's child, or null when there is none
// (no data, or data of another type).
QuarlinDeformFieldData* fieldOf(MDataHandle& element, const MObject& child)
{
    MDataHandle handle = element.child(child);
    MPxData* data = handle.asPluginData();
    // The type id test is what makes the static cast below valid.
    if (!data || data->typeId() != QuarlinDeformFieldData::id)
        return nullptr;
    return static_cast<QuarlinDeformFieldData*>(data);
}

// A field that holds no usable cylinder counts as empty.
bool fieldEmpty(const QuarlinDeformFieldData* field)
{
    // The order of the tests matters: the spline is reached only through a cylinder already known
    // to be non-null.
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
    // The output is written before the check below, so a caller must not use it when the result is
    // false.
    inverse = world.inverse();
    // A near-singular matrix can still lose the inverse to rounding.
    const MMatrix check = world * inverse;
    // Each entry of the product must lie within an absolute 1e-6 of the identity: a diagonal of
    // 1.0000005 passes, 1.000002 is refused.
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

bool sameTransform(const transform& a, const transform& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.rotation_matrix.m[r][c] != b.rotation_matrix.m[r][c])
                return false;
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z;
}

bool isIdentity(const transform& T)
{
    transform identity;
    transform_zero(&identity);
    for (int d = 0; d < 3; ++d)
        identity.rotation_matrix.m[d][d] = 1.0;
    return sameTransform(T, identity);
}

point* pointsOf(MPointArray& array)
{
    // An empty array has no element 0 to take the address of, hence the null. The result points
    // into the array's own storage and is not a copy.
    return array.length() ? reinterpret_cast<point*>(&array[0]) : nullptr;
}

static_assert(sizeof(MPoint) == sizeof(point), "a host point and a core point share one layout");

// One pass over the points: p = T(p), then, with blend, p = lerp(from, p, e).
struct PointPass {
    point* points;
    // Read only when blend is set, so a pass without blending may leave it null.
    const point* from;
    const transform* T;
    double envelope;
    bool blend;
};

// Each call writes only the point at its own index, which lets the calls run in parallel without
// locking. The point is transformed in place first, so the blend sees the transformed value.
void pointPassTask(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    const PointPass* pass = static_cast<const PointPass*>(data);
    point* p = &pass->points[index];
    mrs_alice(p, pass->T, p);
    if (pass->blend)
        vec3_lerp(p, &pass->from[index], p, pass->envelope);
}

// The checks before anything is read or kept: the point count m, the
// weights covering it, an invertible world matrix and a position cache
// within 2^31 - 1 entries.
int validate(int* pointCount, MMatrix& inverseWorld, MItGeometry& geometry, const MMatrix& worldMatrix,
             unsigned int expectedPointCount, const double* weights, int cylinderCount)
{
    MStatus hs;
    const int m = geometry.exactCount(&hs);
    if (!hs || m < 0)
        return STATUS_MISSING_INPUT;
    if (!weights)
        return STATUS_MISSING_INPUT;
    if (static_cast<unsigned int>(m) > expectedPointCount)
        return STATUS_SIZE_MISMATCH;  // the weights do not cover every point
    if (!invertWorldMatrix(inverseWorld, worldMatrix))
        return STATUS_DEGENERATE_INPUT;
    const size_t entries = static_cast<size_t>(m) * static_cast<size_t>(cylinderCount);
    if (entries > static_cast<size_t>(INT32_MAX))
        return STATUS_COUNT_TOO_LARGE;
    *pointCount = m;
    return STATUS_OK;
}

// Resets a cache whose buffers were made for other sizes or elements (they
// are never reused), then gives it a position cache when it has none.
int prepareCache(DeformerBindCache* cache, const GatheredInfluences& g, int m, unsigned int expectedPointCount,
                 size_t entries)
{
    if (cache->valid == 1) {
        if (cache->influenceCount != static_cast<uint32_t>(g.count) || cache->pointCount != expectedPointCount ||
            cache->pointCount != static_cast<uint32_t>(m) ||
            !sameCylinderElements(cache->influences, cache->influenceCount, g.influences.get(), g.count))
            charles_montgomery_burns(cache);
    } else if (cache->positionCache || cache->bindings || cache->influences || cache->restPositions) {
        charles_montgomery_burns(cache);
    }
    if (!cache->positionCache) {
        cache->positionCache = core_alloc<point>(static_cast<long long>(entries));
        if (!cache->positionCache)
            return STATUS_ALLOCATION_FAILED;
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
    }
    return STATUS_OK;
}

// The points one evaluation works on: U the undeformed points (null while
// the kept ones are to be reused), W their world copy, O the output, and u,
// w, o their storage as core points.
struct PointArrays {
    explicit PointArrays(int m) : O(static_cast<unsigned int>(m), MPoint::origin) {}

    std::unique_ptr<MPointArray> fresh;  // U when this evaluation read it into an array of its own
    MPointArray* U = nullptr;
    MPointArray W;
    MPointArray O;
    point* u = nullptr;
    point* o = nullptr;
    point* w = nullptr;
};

// The undeformed points. When the bindings are reused the blend reads them
// only through a matrix influence's world copy W, so they are read into the
// kept array, in place, only once the blend has succeeded (writeBack): a
// failure before leaves the cache as it was. Otherwise they go into a new
// array of this evaluation's own. W is read only by matrix influences:
// without one it is not made (the blend never reads its input points then).
int readPoints(PointArrays& p, MItGeometry& geometry, bool reuse, int m, bool matrixInfluence, const transform& T)
{
    if (!reuse) {
        p.fresh.reset(new MPointArray());
        p.U = p.fresh.get();
        if (!geometry.allPositions(*p.U, MSpace::kObject) || p.U->length() != static_cast<unsigned int>(m))
            return STATUS_MISSING_INPUT;
    }
    if (matrixInfluence) {
        if (p.U)
            p.W = *p.U;
        else if (!geometry.allPositions(p.W, MSpace::kObject) || p.W.length() != static_cast<unsigned int>(m))
            return STATUS_MISSING_INPUT;
    }
    p.u = p.U ? pointsOf(*p.U) : nullptr;
    p.o = pointsOf(p.O);
    p.w = matrixInfluence ? pointsOf(p.W) : (p.u ? p.u : p.o);  // without a matrix influence never read

    PointPass toWorld = {p.w, nullptr, &T, 1.0, false};
    if (matrixInfluence)
        parallel_for(0, m, &toWorld, pointPassTask);
    return STATUS_OK;
}

// Binds (or takes the kept bindings) and blends every point into O. New
// bindings stay in newBindings, this evaluation's until the cache takes them.
int bindAndBlend(point_binding** bindings, CArray<point_binding>& newBindings, PointArrays& p, GatheredInfluences& g,
                 DeformerBindCache* cache, int m, size_t entries, unsigned int forceRebindA,
                 unsigned int forceRebindB, const transform& T, const uint16_t* influenceDirty, const double* weights)
{
    int status = bindPoints(bindings, newBindings, cache, p.u, m, g.restCopies.get(), g.cylinderCount, forceRebindA,
                            forceRebindB, T, influenceDirty, g.indexList.get());
    if (status != STATUS_OK)
        return status;
    status = wendell_borton(p.o, p.w, *bindings, g.influences.get(), m, g.count, g.cylinderCount, weights,
                            cache->positionCache);
    if (status != STATUS_OK) {
        // The blend may have cached positions made with this evaluation's
        // cylinders or bindings, which the cache does not keep: none of them
        // may be served later.
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
    }
    return status;
}

// Reads the kept points in place when they were reused, takes the points
// back to object space and toward the undeformed ones by the envelope,
// writes them and hands the evaluation's results to the cache.
int writeBack(PointArrays& p, GatheredInfluences& g, CArray<point_binding>& newBindings, point_binding* bindings,
              MItGeometry& geometry, DeformerBindCache* cache, int m, size_t entries, const transform& T,
              const transform& Tinv, float envelope, uint16_t* influenceDirty)
{
    if (!p.U) {
        p.U = cache->restPositions;
        if (!geometry.allPositions(*p.U, MSpace::kObject) || p.U->length() != static_cast<unsigned int>(m)) {
            charles_montgomery_burns(cache);  // the kept points are no longer whole
            return STATUS_MISSING_INPUT;
        }
        p.u = pointsOf(*p.U);
    }

    PointPass back = {p.o, p.u, &Tinv, static_cast<double>(envelope), envelope < 1.0f};
    parallel_for(0, m, &back, pointPassTask);
    if (!geometry.setAllPositions(p.O, MSpace::kObject)) {
        // Read in place, the kept points are already this evaluation's, as
        // after a success with the same bindings.
        agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
        return STATUS_MISSING_INPUT;
    }

    if (newBindings)
        cache->bindWorld = T;
    newBindings.release();  // now the cache's
    MPointArray* rest = p.fresh ? p.fresh.release() : p.U;
    storeBindCache(cache, rest, p.u, bindings, static_cast<uint32_t>(m), static_cast<uint32_t>(g.count),
                   g.influences.release(), cache->positionCache, g.newKeepAlive, g.newKeptCylinders);
    if (influenceDirty)
        for (int i = 0; i < g.count; ++i)
            influenceDirty[i] = 0;
    return STATUS_OK;
}

bool anyMatrixInfluence(const GatheredInfluences& g)
{
    for (int i = 0; i < g.count; ++i)
        if (g.influences.get()[i].kind == 1)
            return true;
    return false;
}

int evaluate(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix, const MObject* const* a,
             unsigned int expectedPointCount, unsigned int skip, DeformerBindCache* cache, uint16_t* influenceDirty,
             unsigned int forceRebindA, unsigned int forceRebindB, const double* weights)
{
    const float envelope = block.inputValue(*a[kDeformerEnvelope]).asFloat();
    if (!(envelope > 0.0f))
        return STATUS_OK;  // 0, negative or not a number: nothing to do

    // Holds the fields' cylinders and splines until this evaluation returns,
    // so none is freed under it.
    GatheredInfluences g;
    int status = gatherInfluences(g, block, a, cache);
    if (status != STATUS_OK)
        return status;
    if (skip || g.count <= 0)
        return STATUS_OK;

    int m = 0;
    MMatrix inverseWorld;
    status = validate(&m, inverseWorld, geometry, worldMatrix, expectedPointCount, weights, g.cylinderCount);
    if (status != STATUS_OK)
        return status;
    const size_t entries = static_cast<size_t>(m) * static_cast<size_t>(g.cylinderCount);
    if ((status = prepareCache(cache, g, m, expectedPointCount, entries)) != STATUS_OK)
        return status;

    const bool reuse = cache->valid == 1 && !forceRebindA && !forceRebindB &&
                       cache->pointCount == static_cast<uint32_t>(m) && cache->restPositions && cache->bindings;
    const transform T = transformFromMatrix(worldMatrix);
    PointArrays p(m);
    if ((status = readPoints(p, geometry, reuse, m, anyMatrixInfluence(g), T)) != STATUS_OK)
        return status;

    point_binding* bindings = nullptr;
    CArray<point_binding> newBindings;
    status = bindAndBlend(&bindings, newBindings, p, g, cache, m, entries, forceRebindA, forceRebindB, T,
                          influenceDirty, weights);
    if (status != STATUS_OK)
        return status;
    const transform Tinv = transformFromMatrix(inverseWorld);
    return writeBack(p, g, newBindings, bindings, geometry, cache, m, entries, T, Tinv, envelope, influenceDirty);
}

// ---- the influence readers -------------------------------------------------------

// n, one past the largest logical index of the influence array. 0 or 41.
int influenceSpan(int* n, MArrayDataHandle& array)
{
    const unsigned int physical = array.elementCount();
    uint64_t span = 0;
    for (unsigned int j = 0; j < physical; ++j)
        if (array.jumpToArrayElement(j) && array.elementIndex() >= span)
            span = static_cast<uint64_t>(array.elementIndex()) + 1;
    if (span > static_cast<uint64_t>(INT32_MAX))
        return STATUS_COUNT_TOO_LARGE;
    *n = static_cast<int>(span);
    return STATUS_OK;
}

// An element that keeps no spline or cylinder for the next evaluation.
void keepNothing(GatheredInfluences& g)
{
    g.newKeepAlive.push_back(nullptr);
    g.newKeptCylinders.push_back(nullptr);
}

void readMatrixInfluence(influence& record, MDataHandle& element, const MObject* const* a, GatheredInfluences& g)
{
    keepNothing(g);
    record.second_matrix = transformFromMatrix(element.child(*a[kDeformerSecondMatrix]).asMatrix());
    record.first_matrix = transformFromMatrix(element.child(*a[kDeformerFirstMatrix]).asMatrix());
}

// Rest copy k as the rest field is placed now. A reused rest cylinder's
// spline still carries the placement it was built with; the copy is given a
// copy of that spline placed by the field's worldDelta (binding reads the
// spline-space point through the inverse placement: exact for a rigid move).
int placeRestCopy(GatheredInfluences& g, int k, Velmora_Cylinder& copy, const transform& worldDelta)
{
    if (!g.restSplines) {
        g.restSplines = allocArray<_pws>(g.count);
        if (!g.restSplines)
            return STATUS_ALLOCATION_FAILED;
    }
    _pws& placed = g.restSplines.get()[k];
    memcpy(&placed, copy.spline, sizeof(_pws));
    transform back;
    transform_inverse(&back, &worldDelta);
    transform_compose(&placed.inverse_world_matrix, &back, &copy.spline->inverse_world_matrix);
    transform_compose(&placed.world_matrix, &copy.spline->world_matrix, &worldDelta);
    copy.spline = &placed;
    return STATUS_OK;
}

// Element i's current field into its record, with the flag that its cached
// positions may be served (the very cylinder they were made with, reused,
// over the spline kept for element i); its rest field's cylinder, as placed
// now, into the next rest copy. The fields are held in g from here on.
int readCylinderInfluence(influence& record, MDataHandle& element, int i, const MObject* const* a,
                          GatheredInfluences& g, const DeformerBindCache* cache)
{
    QuarlinDeformFieldData* current = fieldOf(element, *a[kDeformerCurrentField]);
    if (!current)
        return STATUS_MISSING_INPUT;
    g.newKeepAlive.push_back(current->spline);
    g.newKeptCylinders.push_back(current->cylinder);
    g.localCylinders.push_back(current->cylinder);
    g.localSplines.push_back(current->spline);
    record.cylinder = current->cylinder.get();
    record.rebuilt = current->rebuilt;
    record.world_delta = current->worldDelta;
    record.is_empty = fieldEmpty(current) ? 1u : 0u;
    if (record.is_empty)
        return STATUS_EMPTY_DEFORM_FIELD;
    record.spline_unchanged = 0;
    // A field may have been rebuilt and reused again since the positions
    // were cached (by an evaluation this node did not see), or be another
    // field: only the cylinder they were made with serves them.
    const size_t e = static_cast<size_t>(i);
    if (current->rebuilt == 0 && e < cache->keepAlive.size() && cache->keepAlive[e] &&
        e < cache->keptCylinders.size() && cache->keptCylinders[e] == current->cylinder &&
        mona_simpson(record.cylinder->spline, cache->keepAlive[e].get()))
        record.spline_unchanged = 1;

    QuarlinDeformFieldData* rest = fieldOf(element, *a[kDeformerRestField]);
    if (!rest)
        return STATUS_MISSING_INPUT;
    g.localCylinders.push_back(rest->cylinder);
    g.localSplines.push_back(rest->spline);
    if (fieldEmpty(rest))
        return STATUS_EMPTY_DEFORM_FIELD;
    const int k = g.cylinderCount;
    Velmora_Cylinder& copy = g.restCopies.get()[k];
    memcpy(&copy, rest->cylinder.get(), sizeof(Velmora_Cylinder));
    if (rest->rebuilt == 0 && !isIdentity(rest->worldDelta)) {
        const int status = placeRestCopy(g, k, copy, rest->worldDelta);
        if (status != STATUS_OK)
            return status;
    }
    if (record.cylinder->cross_sections != copy.cross_sections)
        return STATUS_CROSS_SECTIONS_DIFFER;
    if (record.cylinder->radial_sections != copy.radial_sections)
        return STATUS_RADIAL_SECTIONS_DIFFER;
    g.indexList.get()[k] = i;
    g.cylinderCount = k + 1;
    return STATUS_OK;
}

void readUnknownInfluence(short kind, GatheredInfluences& g)
{
    MGlobal::displayError(MString("Unknown influence type ") + static_cast<double>(kind) + " in QuarlinDeformer.");
    keepNothing(g);
}

}  // namespace

int gatherInfluences(GatheredInfluences& g, MDataBlock& block, const MObject* const* a,
                     const DeformerBindCache* cache)
{
    MArrayDataHandle array = block.inputArrayValue(*a[kDeformerInfluenceArray]);
    // Elements are addressed by logical index: an index without an element
    // contributes nothing.
    int n = 0;
    int status = influenceSpan(&n, array);
    if (status != STATUS_OK)
        return status;
    g.count = n;
    if (n <= 0)
        return STATUS_OK;
    g.influences = allocZeroedArray<influence>(n);
    if (!g.influences)
        return STATUS_ALLOCATION_FAILED;
    g.restCopies = allocArray<Velmora_Cylinder>(n);
    if (!g.restCopies)
        return STATUS_ALLOCATION_FAILED;
    g.indexList = allocArray<int32_t>(n);
    if (!g.indexList)
        return STATUS_ALLOCATION_FAILED;

    for (int i = 0; i < n; ++i) {
        influence& record = g.influences.get()[i];
        if (!array.jumpToElement(static_cast<unsigned int>(i))) {
            record.kind = kInfluenceAbsent;  // removed: contributes nothing
            keepNothing(g);
            continue;
        }
        MDataHandle element = array.inputValue();
        const short kind = element.child(*a[kDeformerInfluenceKind]).asShort();
        record.kind = static_cast<uint16_t>(kind);
        if (kind == 1)
            readMatrixInfluence(record, element, a, g);
        else if (kind == 0)
            status = readCylinderInfluence(record, element, i, a, g, cache);
        else
            readUnknownInfluence(kind, g);
        if (status != STATUS_OK)
            return status;
    }
    return STATUS_OK;
}

void storeBindCache(DeformerBindCache* cache, MPointArray* restPositions, point* restPoints, point_binding* bindings,
                    uint32_t pointCount, uint32_t influenceCount, influence* influences, point* positionCache,
                    std::vector<std::shared_ptr<_pws>>& newKeepAlive,
                    std::vector<std::shared_ptr<Velmora_Cylinder>>& newKeptCylinders)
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
    cache->keptCylinders.swap(newKeptCylinders);
    cache->keepAlive.swap(newKeepAlive);
}

int bindPoints(point_binding** bindings, CArray<point_binding>& newBindings, DeformerBindCache* cache,
               const point* undeformed, int pointCount, const Velmora_Cylinder* restCopies, int cylinderCount,
               unsigned int forceRebindA, unsigned int forceRebindB, const transform& world,
               const uint16_t* influenceDirty, const int32_t* indexList)
{
    const bool sameCount = cache->pointCount == static_cast<uint32_t>(pointCount);
    if (cache->valid == 1 && !forceRebindA && !forceRebindB && sameCount) {
        *bindings = cache->bindings;
        return STATUS_OK;
    }
    const size_t entries = static_cast<size_t>(pointCount) * static_cast<size_t>(cylinderCount);
    CArray<point_binding> made = allocArray<point_binding>(static_cast<long long>(entries));
    if (!made)
        return STATUS_ALLOCATION_FAILED;
    int status;
    // Bindings made under another world matrix are all stale, moved or not.
    const bool partial = cache->valid == 1 && sameCount && sameTransform(cache->bindWorld, world);
    if (partial) {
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
        status = selma_bouvier(made.get(), cache->bindings, undeformed, pointCount, restCopies, cylinderCount, &world,
                               dirty, cache->restPoints, cache->positionCache, flags);
    } else {
        status = maggie_simpson(made.get(), undeformed, pointCount, restCopies, cylinderCount, &world);
        if (status == STATUS_OK && cache->valid == 1)  // positions made with the old bindings
            agnes_skinner(cache->positionCache, static_cast<int32_t>(entries));
    }
    if (status != STATUS_OK)
        return status;
    *bindings = made.get();
    newBindings = std::move(made);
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
    return guardHostEntry([&] {
        return evaluate(block, geometry, worldMatrix, attributes, expectedPointCount, skip, cache, influenceDirty,
                        forceRebindA, forceRebindB, weights);
    });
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
    // Cylinders before the splines they point into.
    while (!cache->keptCylinders.empty())
        cache->keptCylinders.pop_back();
    while (!cache->keepAlive.empty())
        cache->keepAlive.pop_back();
}

void charles_montgomery_burns(DeformerBindCache* cache)
{
    if (!cache)
        return;
    // Releasing null does nothing, so a partly filled cache can be passed. Each buffer goes back
    // the way it was allocated: free for the malloc'ed ones, delete for the point array.
    // restPoints is not freed because it points into that array.
    free(cache->positionCache);
    free(cache->influences);
    free(cache->bindings);
    delete cache->restPositions;
    carl_carlson(cache);
}
