// deform_field.cpp: the deform field's evaluation, its cylinder build and its cache.
#include "host_layer/deform_field.h"

#include "host_layer/conversions.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "host_layer/host_entry.h"
#include "host_layer/spline_data.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/cylinder_relax.h"
#include "spline_core/cylinder_unfold.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"

#include <maya/MArrayDataBuilder.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnPluginData.h>
#include <maya/MMatrix.h>

#include <limits.h>
#include <math.h>
#include <string.h>


namespace {

// These two constants go into every relaxation unchanged, so the cache has no need to compare
// them. If either becomes an input, it must join FieldInputs, sameInputs and storeInputs, or a
// cylinder relaxed with the old value would be reused.
const double kRelaxAngle = 0.261799388;
const double kRelaxStiffness = 1.0;
// The lower limit serves both spacings: a uniform count is raised to it, while a parameter table
// that yields fewer rings is refused. The upper limit applies to uniform spacing only; a table's
// ring count is not capped.
const int kMinRings = 8;
const int kMaxRings = 5120;
const double kMaxRadius = 1e150;
const double kMinRadius = 1e-150;

// One evaluation's inputs, read in the table's order.
struct FieldInputs {
    int unfoldIterations;
    int unfoldWeightSmoothing;
    int unfoldAngleSmoothing;
    double radius;
    double crossSectionDensity;
    int radialSections;
    double unfoldLowAngle;
    double unfoldHighAngle;
    bool uniform;
    int relaxIterations;
    short twistInterpolation;
    int subdivisions;
};

// The accessor on each line has to match the type that DeformFieldAttribute notes for that index,
// such as asShort for the twist interpolation. inputValue also brings a dirty input up to date, so
// upstream nodes may evaluate here.
FieldInputs readInputs(MDataBlock& block, const MObject* const* a)
{
    FieldInputs in;
    in.unfoldIterations = block.inputValue(*a[kFieldUnfoldIterations]).asInt();
    in.unfoldWeightSmoothing = block.inputValue(*a[kFieldUnfoldWeightSmoothing]).asInt();
    in.unfoldAngleSmoothing = block.inputValue(*a[kFieldUnfoldAngleSmoothing]).asInt();
    in.radius = block.inputValue(*a[kFieldRadius]).asDouble();
    in.crossSectionDensity = block.inputValue(*a[kFieldCrossSectionDensity]).asDouble();
    in.radialSections = block.inputValue(*a[kFieldRadialSections]).asInt();
    in.unfoldLowAngle = block.inputValue(*a[kFieldUnfoldLowAngle]).asDouble();
    in.unfoldHighAngle = block.inputValue(*a[kFieldUnfoldHighAngle]).asDouble();
    in.uniform = block.inputValue(*a[kFieldUniformSpacing]).asBool();
    in.relaxIterations = block.inputValue(*a[kFieldRelaxIterations]).asInt();
    in.twistInterpolation = block.inputValue(*a[kFieldTwistInterpolation]).asShort();
    in.subdivisions = block.inputValue(*a[kFieldSubdivisions]).asInt();
    return in;
}

// The rings a cylinder built from ringCount coarse rings ends with.
int64_t builtRingCount(int ringCount, int subdivisions)
{
    // With 8 coarse rings and 4 subdivisions, each of the 7 gaps becomes 4 steps, plus the closing
    // ring: 7 * 4 + 1 = 29. Below 2 the count stays as it is, the same test ned_flanders uses to
    // skip resampling. The product is taken in 64 bits because two large ints could overflow.
    return subdivisions >= 2 ? static_cast<int64_t>(ringCount - 1) * subdivisions + 1 : ringCount;
}

// Every scalar the cache keeps, then the ring count (exact comparisons: a
// NaN never matches).
bool sameInputs(const DeformFieldCache& c, const FieldInputs& in, int ringCount)
{
    // Two inputs are left out on purpose of this comparison: cacheServes tests uniform itself and
    // recognises a change of subdivisions by the built ring count. Any other new input that shapes
    // the rings belongs here and in storeInputs.
    return c.unfoldIterations == in.unfoldIterations && c.unfoldWeightSmoothing == in.unfoldWeightSmoothing &&
           c.unfoldAngleSmoothing == in.unfoldAngleSmoothing && c.radius == in.radius &&
           c.twistInterpolation == in.twistInterpolation && c.crossSectionCount == static_cast<uint32_t>(ringCount) &&
           c.radialSections == in.radialSections && c.unfoldLowAngle == in.unfoldLowAngle &&
           c.unfoldHighAngle == in.unfoldHighAngle && c.relaxIterations == in.relaxIterations &&
           c.crossSectionDensity == in.crossSectionDensity;
}

// Runs only once every output has been written, so the stored scalars describe the cylinder stored
// beside them. After a reuse it writes back equal values.
void storeInputs(DeformFieldCache& c, const FieldInputs& in, int ringCount)
{
    c.unfoldIterations = in.unfoldIterations;
    c.unfoldWeightSmoothing = in.unfoldWeightSmoothing;
    c.unfoldAngleSmoothing = in.unfoldAngleSmoothing;
    c.radius = in.radius;
    c.twistInterpolation = in.twistInterpolation;
    c.crossSectionCount = static_cast<uint32_t>(ringCount);
    c.radialSections = in.radialSections;
    c.unfoldLowAngle = in.unfoldLowAngle;
    c.unfoldHighAngle = in.unfoldHighAngle;
    c.relaxIterations = in.relaxIterations;
    c.crossSectionDensity = in.crossSectionDensity;
}

// A tube needs a positive radius whose square stays far from overflow (as
// the spline node's coordinates do) and from underflow (offsets are
// normalised), and at least three lines. 0, 26 or 32.
int validate(const FieldInputs& in)
{
    // Zero is tested first because it has its own status; the range test below would otherwise
    // report it as degenerate. Negative zero compares equal and takes this exit too.
    if (in.radius == 0.0)
        return STATUS_ZERO_RADIUS;
    // The comparisons are negated so that a NaN radius, for which every comparison is false, is
    // rejected as well. At the limits the square is about 1e300 or 1e-300, both still normal
    // doubles. readParameterTable divides by this radius and relies on the check having run.
    if (!(in.radius >= kMinRadius) || !(in.radius < kMaxRadius) || in.radialSections < 3)
        return STATUS_DEGENERATE_INPUT;
    return STATUS_OK;
}

// Whether the cached cylinder serves these inputs: the same scalars, ring
// count and spline, and ring parameters that still match the table.
int cacheServes(bool* reuse, const DeformFieldCache* cache, const FieldInputs& in, const ParameterTables& tables,
                const _pws* spline)
{
    *reuse = !in.uniform && cache->valid != 0 && cache->spline && cache->cylinder &&
             sameInputs(*cache, in, tables.ringCount) &&
             // the ring count after resampling: a change of subdivisions shows here
             cache->cylinder->cross_sections == builtRingCount(tables.ringCount, in.subdivisions) &&
             mona_simpson(cache->spline.get(), spline) == 1;
    // The scalar comparison cannot see a moved table entry when the counts agree, so the table's
    // values are compared next. This is reached only with a non-null cylinder, and *reuse means
    // something only when the result is STATUS_OK.
    if (!*reuse)
        return STATUS_OK;
    bool changed = true;
    const int status = parameterTableChanged(&changed, cache->cylinder.get(), tables.full.get(), tables.fullCount);
    if (status != STATUS_OK)
        return status;
    *reuse = !changed;
    return STATUS_OK;
}

// A new cylinder from the inputs, shared.
int buildCylinder(std::shared_ptr<Velmora_Cylinder>& out, _pws* spline, const FieldInputs& in,
                  const ParameterTables& tables)
{
    // Uniform spacing has no coarse table, so the check is skipped there. Otherwise the last entry
    // is truncated before the comparison: with 10 bones, 10.4 becomes 10 and passes, while 11.0 is
    // refused.
    if (tables.coarse && trunc(tables.coarse.get()[tables.ringCount - 1]) > spline->num_bones)
        return STATUS_CROSS_SECTION_BEYOND_BONES;
    Velmora_Cylinder* built = nullptr;
    const int status = ned_flanders(&built, spline, tables.ringCount, in.radialSections, in.uniform ? 1 : 0,
                                    tables.coarse.get(), tables.full.get(), in.relaxIterations, in.unfoldIterations,
                                    in.unfoldWeightSmoothing, in.unfoldAngleSmoothing, in.subdivisions,
                                    in.twistInterpolation, in.radius, in.unfoldLowAngle, in.unfoldHighAngle);
    CArray<Velmora_Cylinder> record(built);  // holds nothing after a failure
    if (status != STATUS_OK)
        return status;
    // Until this line the block is held by an owner that only calls free(), because a failed build
    // leaves the record unfilled and freeCylinder would read garbage pointers. Once the build has
    // succeeded, ownership moves to the deleter that also releases the contents.
    out = shareCylinder(CylinderPtr(record.release()));
    return STATUS_OK;
}

// The four outputs: the field, the ring parameters, the joint twists and
// the joint matrices (placed by world, the input spline's placement).
int writeOutputs(MDataBlock& block, const MObject* const* a, const std::shared_ptr<Velmora_Cylinder>& cylinder,
                 bool rebuilt, const transform& worldDelta, const std::shared_ptr<_pws>& spline,
                 const transform& world)
{
    int status = outputDeformField(cylinder, rebuilt, worldDelta, block, *a[kFieldDeformField], spline);
    if (status != STATUS_OK)
        return status;
    if ((status = outputCrossSectionParams(cylinder.get(), block, *a[kFieldRingParams])) != STATUS_OK)
        return status;
    if ((status = outputJointTwists(cylinder.get(), block, *a[kFieldJointTwists])) != STATUS_OK)
        return status;
    outputJointMatrices(cylinder.get(), world, block, *a[kFieldJointMatrices]);
    return STATUS_OK;
}

// Inputs are checked and copied first, then a cylinder is chosen or built, then the outputs are
// written, and the cache is updated last. Every early return therefore leaves the cache as the
// previous evaluation left it, still paired with its own scalars.
int evaluate(MDataBlock& block, const MObject* const* a, DeformFieldCache* cache)
{
    const FieldInputs in = readInputs(block, a);
    int status = validate(in);
    if (status != STATUS_OK)
        return status;
    std::shared_ptr<_pws> spline;
    if ((status = copySplineFromData(spline, block, *a[kFieldSpline])) != STATUS_OK)
        return status;
    ParameterTables tables;
    status = readParameterTable(tables, spline.get(), in.uniform, in.subdivisions, block,
                                *a[kFieldCrossSectionParams], in.crossSectionDensity, in.radius);
    if (status != STATUS_OK)
        return status;
    bool reuse = false;
    if ((status = cacheServes(&reuse, cache, in, tables, spline.get())) != STATUS_OK)
        return status;

    // A reused cylinder keeps the cache's spline, moved by the world delta
    // (all zeros after a rebuild).
    transform worldDelta;
    transform_zero(&worldDelta);
    // Taken by value before the reuse branch, which replaces spline with the cached one. Read
    // afterwards, it would give the placement from the time of the build, and the joint matrices
    // would not follow a spline that has moved.
    const transform world = spline->world_matrix;
    std::shared_ptr<Velmora_Cylinder> cylinder;
    if (reuse) {
        // The cached spline keeps the placement it was built with, so the delta is measured from
        // the build each time and does not accumulate over successive reuses. The fresh copy
        // supplies the new placement and has to be read before spline is reassigned two lines
        // down.
        transform_compose(&worldDelta, &cache->cylinder->spline->inverse_world_matrix, &spline->world_matrix);
        cylinder = cache->cylinder;
        spline = cache->spline;
    } else if ((status = buildCylinder(cylinder, spline.get(), in, tables)) != STATUS_OK) {
        return status;
    }
    if ((status = writeOutputs(block, a, cylinder, !reuse, worldDelta, spline, world)) != STATUS_OK)
        return status;

    // Nothing from here on can fail: the shared pointers are assigned and scalars copied. On a
    // reuse both pointers already equal the cache's, so the older spline stays the reference for
    // the next world delta.
    cache->valid = 1;
    cache->cylinder = cylinder;
    cache->spline = spline;
    storeInputs(*cache, in, tables.ringCount);
    return STATUS_OK;
}

}  // namespace

// ---- steps -----------------------------------------------------------------------

int copySplineFromData(std::shared_ptr<_pws>& out, MDataBlock& block, const MObject& attribute)
{
    MDataHandle handle = block.inputValue(attribute);
    const QuarlinSplineData* data = asSplineData(handle.asPluginData());
    if (!data || !data->spline)
        return STATUS_MISSING_INPUT;
    // The new record is uninitialised, so it is held by an owner that frees only the block.
    // SplinePtr would run free_spline on it and may take over only after copy_spline has filled
    // it.
    CArray<_pws> record = allocArray<_pws>(1);
    if (!record)
        return STATUS_ALLOCATION_FAILED;
    const int status = copy_spline(record.get(), data->spline.get());
    if (status != STATUS_OK)
        return status;  // the copy freed its arrays
    out = shareSpline(SplinePtr(record.release()));
    return STATUS_OK;
}

// Shares the record instead of copying it, so a change made through out would also change the
// input's data object. copySplineFromData is the variant that yields a private record.
int getSplineFromData(std::shared_ptr<_pws>& out, MDataBlock& block, const MObject& attribute)
{
    MDataHandle handle = block.inputValue(attribute);
    const QuarlinSplineData* data = asSplineData(handle.asPluginData());
    if (!data || !data->spline)
        return STATUS_MISSING_INPUT;
    out = data->spline;
    return STATUS_OK;
}

int readParameterTable(ParameterTables& out, const _pws* spline, bool uniform, int stride, MDataBlock& block,
                       const MObject& tableAttribute, double density, double radius)
{
    out.coarse.reset();
    out.full.reset();
    out.fullCount = 0;
    if (uniform) {
        // Length 10, density 1 and radius 0.5 give 10 * 5 / 0.5 = 100 rings; length 1 with radius
        // 1 gives 5, raised to 8; a quotient of 10000 is cut to 5120. The range is tested before
        // the cast because converting a double that does not fit an int is undefined. A quotient
        // above INT_MAX therefore ends at 8, not at 5120.
        double q = trunc(drederick_tatum(spline) * 5.0 * density / radius);
        int count = q >= kMinRings && q <= INT_MAX ? static_cast<int>(q) : kMinRings;
        out.ringCount = count > kMaxRings ? kMaxRings : count;
        return STATUS_OK;
    }
    MDataHandle handle = block.inputValue(tableAttribute);
    MObject object = handle.data();
    MDoubleArray values;
    // A missing data object leaves values empty, so n is 0 and the table is refused below as too
    // short.
    if (!object.isNull())
        values = MFnDoubleArrayData(object).array();
    const int n = static_cast<int>(values.length());
    // A stride below 1 has no coarse table to take (a negative one would give
    // fewer than 8 rings; 0 would divide by zero).
    if (stride < 1 || n < kMinRings)
        return STATUS_TOO_FEW_CROSS_SECTIONS;
    // 30 entries with stride 4 give 29 / 4 + 1 = 8 rings, taken from entries 0, 4, ... 28; entry
    // 29 is not used. The last index read, (count - 1) * stride, cannot pass n - 1. Resampling
    // then makes 29 rings, so the full table has an entry for each of them.
    const int count = (n - 1) / stride + 1;
    if (count < kMinRings)
        return STATUS_TOO_FEW_CROSS_SECTIONS;
    CArray<double> f = allocArray<double>(n);
    CArray<double> c = allocArray<double>(count);
    if (!f || !c)
        return STATUS_ALLOCATION_FAILED;
    values.get(f.get());
    for (int i = 0; i < count; ++i)
        c.get()[i] = f.get()[static_cast<size_t>(i) * static_cast<size_t>(stride)];
    out.coarse = std::move(c);
    out.full = std::move(f);
    out.fullCount = n;
    out.ringCount = count;
    return STATUS_OK;
}

int parameterTableChanged(bool* changed, const Velmora_Cylinder* cylinder, const double* full, int fullCount)
{
    const int n = cylinder->cross_sections;
    // A longer table is accepted, since the stride can leave entries over: 29 rings are compared
    // with the first 29 of 30 values, and a change to the last one does not cause a rebuild.
    if (!full || fullCount < n) {  // nothing to compare some rings with
        *changed = true;
        return STATUS_OK;
    }
    const CArray<double> params = allocArray<double>(n);
    if (!params)
        return STATUS_ALLOCATION_FAILED;
    jasper_beardly(params.get(), cylinder);
    *changed = false;
    for (int i = 0; i < n; ++i)
        if (!approx_equal_tol(params.get()[i], full[i], 1e-8)) {
            *changed = true;
            break;
        }
    return STATUS_OK;
}

int outputDeformField(const std::shared_ptr<Velmora_Cylinder>& cylinder, bool rebuilt, const transform& worldDelta,
                      MDataBlock& block, const MObject& attribute, const std::shared_ptr<_pws>& spline)
{
    MStatus status;
    MFnPluginData fn;
    fn.create(QuarlinDeformFieldData::id, &status);
    QuarlinDeformFieldData* data = status ? asDeformFieldData(fn.data()) : nullptr;
    if (!data)
        return STATUS_ALLOCATION_FAILED;
    // The data object shares the cylinder and the spline with the cache instead of copying them,
    // so whoever reads this output must not modify either. It is filled before it is attached to
    // the output.
    data->set(cylinder, rebuilt, worldDelta, spline);
    MDataHandle handle = block.outputValue(attribute);
    handle.setMPxData(data);
    handle.setClean();
    return STATUS_OK;
}

int outputCrossSectionParams(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute)
{
    const int n = cylinder->cross_sections;
    const CArray<double> params = allocArray<double>(n);
    if (!params)
        return STATUS_ALLOCATION_FAILED;
    jasper_beardly(params.get(), cylinder);
    // The host array copies the values, so the plain buffer may be released when the function
    // returns.
    MDoubleArray values(params.get(), static_cast<unsigned int>(n));
    MFnDoubleArrayData fn;
    MObject object = fn.create(values);
    MDataHandle handle = block.outputValue(attribute);
    handle.setMObject(object);
    handle.setClean();
    return STATUS_OK;
}

int outputJointTwists(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute)
{
    const _pws* spline = cylinder->spline;
    MArrayDataHandle array = block.outputArrayValue(attribute);
    MArrayDataBuilder builder(&block, attribute, static_cast<unsigned int>(spline->num_bones + 1));
    unsigned int j = 0;
    for (int32_t k = 0; k < spline->num_frame_data; ++k) {
        const frame_data* d = &spline->frame_data[k];
        if (!d->is_joint)
            continue;
        // j counts joints and k counts frame records: joint flags 1, 0, 0, 1 fill elements 0 and 1
        // from records 0 and 3. outputJointMatrices walks the records the same way, so equal
        // element indices in the two outputs mean the same joint.
        MDataHandle element = builder.addElement(j++);
        double twist = 0.0;
        int status = waylon_smithers(&twist, cylinder, herbert_powell(spline, d->param), d->param);
        if (status != STATUS_OK)
            return status;
        element.setDouble(twist);
        element.setClean();
    }
    // The builder was started afresh, so setting it replaces the whole array, and elements left
    // from a spline with more joints disappear.
    array.set(builder);
    array.setAllClean();
    return STATUS_OK;
}

int outputJointMatrices(const Velmora_Cylinder* cylinder, const transform& placement, MDataBlock& block,
                        const MObject& attribute)
{
    const _pws* spline = cylinder->spline;
    const MMatrix world = matrixFromTransform(placement);
    MArrayDataHandle array = block.outputArrayValue(attribute);
    MArrayDataBuilder builder(&block, attribute, static_cast<unsigned int>(spline->num_bones + 1));
    unsigned int j = 0;
    for (int32_t k = 0; k < spline->num_frame_data; ++k) {
        const frame_data* d = &spline->frame_data[k];
        if (!d->is_joint)
            continue;
        MDataHandle element = builder.addElement(j++);
        frame f;
        f.spline_param = d->param;
        spline_frame_at(&f, spline, d->param);
        // Host matrices apply from left to right, so the frame comes first and the placement
        // second. The frame matrix has no translation, hence row 3 of each product is the
        // placement's translation, the same for every joint.
        element.setMMatrix(rows3x3ToMatrix(f) * world);
        element.setClean();
    }
    array.set(builder);
    array.setAllClean();
    return STATUS_OK;
}

// ---- exports -----------------------------------------------------------------------

int ned_flanders(Velmora_Cylinder** out, _pws* spline, int ringCount, int radialSections, int uniform,
                 const double* coarse, const double* full, int relaxIterations, int unfoldIterations,
                 int unfoldWeightSmoothing, int unfoldAngleSmoothing, int subdivisions, int twistInterpolation,
                 double radius, double unfoldLowAngle, double unfoldHighAngle)
{
    *out = core_alloc<Velmora_Cylinder>(1);
    // From here on a failing return leaves *out pointing at an allocated but unfilled record. The
    // caller has to release that block with free() alone, as buildCylinder does.
    if (!*out)
        return STATUS_ALLOCATION_FAILED;
    // A holds the value splines the relaxed B shares; the resampled C has
    // its own. The owners release what does not end in the result.
    Velmora_Cylinder A, B, C;
    memset(&A, 0, sizeof A);
    memset(&B, 0, sizeof B);
    memset(&C, 0, sizeof C);
    init_cylinder(&A);
    // Each owner is set up before the call that fills its record, so arrays from a partly finished
    // step are released too. B is held by its bindings only, because A's owner already covers the
    // value splines they share.
    CylinderContents ownA(&A);
    int status = bill_and_marty(&A, spline, ringCount, radialSections, uniform, coarse, radius);
    if (status != STATUS_OK)
        return status;
    init_cylinder(&B);
    CylinderBindings ownB(&B);
    status = lois_pennycandy(&B, &A, relaxIterations, 1, kRelaxAngle, kRelaxStiffness);
    if (status == STATUS_OK && unfoldIterations > 0)
        status = scott_christian(&B, unfoldIterations, unfoldWeightSmoothing, unfoldAngleSmoothing, unfoldLowAngle,
                                 unfoldHighAngle);
    if (status != STATUS_OK) {
        // A failed step can leave B still pointing at A's bindings. Both owners would then free
        // the same arrays, so B's lets go and A's does the work.
        if (B.bindings == A.bindings)  // never the input's bindings twice
            ownB.release();
        return status;
    }
    if (subdivisions >= 2) {
        init_cylinder(&C);
        CylinderContents ownC(&C);
        if ((status = ms_albright(&C, &B, subdivisions, uniform, full)) != STATUS_OK)
            return status;
        // The struct copy below duplicates C's pointers, so its owner must let go first; otherwise
        // it would free the arrays the result now refers to.
        ownC.release();  // B's bindings and A's value splines go with their owners
        **out = C;
    } else {
        ownB.release();
        ownA.release();
        // Only A's bindings are freed here: the result keeps using A's value splines through B, so
        // the full cleanup that ownA would have run must not happen.
        eddie_and_lou(&A);
        **out = B;  // takes over A's value splines
    }
    (*out)->twist_interpolation_type = twistInterpolation;
    return STATUS_OK;
}

int todd_flanders(void*, MDataBlock& block, const MObject* const* attributes, DeformFieldCache* cache)
{
    // shareSpline and shareCylinder can throw std::bad_alloc, so the evaluation runs inside the
    // guard. An exception from either comes before the cache is touched.
    return guardHostEntry([&] { return evaluate(block, attributes, cache); });
}

// Clearing valid is enough to force a rebuild, and dropping the cylinder gives up the cache's
// share of it; data objects that hold it keep it alive. The cached spline stays until the next
// successful evaluation replaces it.
void helen_lovejoy(DeformFieldCache* cache)
{
    cache->valid = 0;
    cache->cylinder.reset();
}

void marge_simpson(MDataBlock& block, const MObject& attribute, DeformFieldCache* cache)
{
    // Nothing to report a failure through: the cache is reset all the same.
    guardHostEntry([&] {
        MStatus status;
        MFnPluginData fn;
        fn.create(QuarlinDeformFieldData::id, &status);
        QuarlinDeformFieldData* data = status ? asDeformFieldData(fn.data()) : nullptr;
        if (data) {
            // Emptied before it is attached, so readers of the output find a data object without a
            // field and not the previous cylinder.
            data->setEmpty();
            MDataHandle handle = block.outputValue(attribute);
            handle.setMPxData(data);
            handle.setClean();
        }
    });
    helen_lovejoy(cache);
}
