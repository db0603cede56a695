// deform_field.cpp: the deform field's evaluation, its cylinder build and its cache.
#include "host_layer/deform_field.h"

#include "host_layer/conversions.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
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
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

const double kRelaxAngle = 0.261799388;
const double kRelaxStiffness = 1.0;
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
    return subdivisions >= 2 ? static_cast<int64_t>(ringCount - 1) * subdivisions + 1 : ringCount;
}

// Every scalar the cache keeps, then the ring count (exact comparisons: a
// NaN never matches).
bool sameInputs(const DeformFieldCache& c, const FieldInputs& in, int ringCount)
{
    return c.unfoldIterations == in.unfoldIterations && c.unfoldWeightSmoothing == in.unfoldWeightSmoothing &&
           c.unfoldAngleSmoothing == in.unfoldAngleSmoothing && c.radius == in.radius &&
           c.twistInterpolation == in.twistInterpolation && c.crossSectionCount == static_cast<uint32_t>(ringCount) &&
           c.radialSections == in.radialSections && c.unfoldLowAngle == in.unfoldLowAngle &&
           c.unfoldHighAngle == in.unfoldHighAngle && c.relaxIterations == in.relaxIterations &&
           c.crossSectionDensity == in.crossSectionDensity;
}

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

// The two parameter tables, freed on every path out of todd_flanders.
struct Tables {
    double* coarse = nullptr;
    double* full = nullptr;
    int fullCount = 0;
    ~Tables()
    {
        free(coarse);
        free(full);
    }
};

int evaluate(MDataBlock& block, const MObject* const* a, DeformFieldCache* cache)
{
    const FieldInputs in = readInputs(block, a);
    transform worldDelta;
    transform_zero(&worldDelta);
    if (in.radius == 0.0)
        return STATUS_ZERO_RADIUS;
    // A tube needs a positive radius whose square stays far from overflow
    // (as the spline node's coordinates do) and from underflow (offsets
    // are normalised), and at least three lines.
    if (!(in.radius >= kMinRadius) || !(in.radius < kMaxRadius) || in.radialSections < 3)
        return STATUS_DEGENERATE_INPUT;

    std::shared_ptr<_pws> spline;
    int status = copySplineFromData(spline, block, *a[kFieldSpline]);
    if (status != STATUS_OK)
        return status;

    Tables tables;
    int ringCount = 0;
    status = readParameterTable(&tables.coarse, &tables.full, &tables.fullCount, &ringCount, spline.get(), in.uniform,
                                in.subdivisions, block, *a[kFieldCrossSectionParams], in.crossSectionDensity,
                                in.radius);
    if (status != STATUS_OK)
        return status;

    bool reuse = !in.uniform && cache->valid != 0 && cache->spline && cache->cylinder &&
                 sameInputs(*cache, in, ringCount) &&
                 // the ring count after resampling: a change of subdivisions shows here
                 cache->cylinder->cross_sections == builtRingCount(ringCount, in.subdivisions) &&
                 mona_simpson(cache->spline.get(), spline.get()) == 1;
    if (reuse) {
        bool changed = true;
        if ((status = parameterTableChanged(&changed, cache->cylinder.get(), tables.full, tables.fullCount)) !=
            STATUS_OK)
            return status;
        reuse = !changed;
    }

    std::shared_ptr<Velmora_Cylinder> cylinder;
    std::shared_ptr<_pws> outSpline;
    bool rebuilt;
    if (reuse) {
        transform_compose(&worldDelta, &cache->cylinder->spline->inverse_world_matrix, &spline->world_matrix);
        cylinder = cache->cylinder;
        outSpline = cache->spline;
        spline.reset();
        rebuilt = false;
    } else {
        if (tables.coarse && trunc(tables.coarse[ringCount - 1]) > spline->num_bones)
            return STATUS_CROSS_SECTION_BEYOND_BONES;
        Velmora_Cylinder* built = nullptr;
        status = ned_flanders(&built, spline.get(), ringCount, in.radialSections, in.uniform ? 1 : 0, tables.coarse,
                              tables.full, in.relaxIterations, in.unfoldIterations, in.unfoldWeightSmoothing,
                              in.unfoldAngleSmoothing, in.subdivisions, in.twistInterpolation, in.radius,
                              in.unfoldLowAngle, in.unfoldHighAngle);
        if (status != STATUS_OK) {
            free(built);  // holds nothing after a failure
            return status;
        }
        // On a failed allocation the constructor applies the deleter and throws.
        cylinder = std::shared_ptr<Velmora_Cylinder>(built, freeCylinder);
        outSpline = spline;
        rebuilt = true;
    }

    if ((status = outputDeformField(cylinder, rebuilt, worldDelta, block, *a[kFieldDeformField], outSpline)) !=
        STATUS_OK)
        return status;
    if ((status = outputCrossSectionParams(cylinder.get(), block, *a[kFieldRingParams])) != STATUS_OK)
        return status;
    if ((status = outputJointTwists(cylinder.get(), block, *a[kFieldJointTwists])) != STATUS_OK)
        return status;
    outputJointMatrices(cylinder.get(), block, *a[kFieldJointMatrices]);

    cache->valid = 1;
    cache->cylinder = cylinder;
    cache->spline = outSpline;
    storeInputs(*cache, in, ringCount);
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
    _pws* record = static_cast<_pws*>(malloc(sizeof(_pws)));
    if (!record)
        return STATUS_ALLOCATION_FAILED;
    int status = copy_spline(record, data->spline.get());
    if (status != STATUS_OK) {
        free(record);  // the copy freed its arrays
        return status;
    }
    out = std::shared_ptr<_pws>(record, freePiecewiseSpline);
    return STATUS_OK;
}

int getSplineFromData(std::shared_ptr<_pws>& out, MDataBlock& block, const MObject& attribute)
{
    MDataHandle handle = block.inputValue(attribute);
    const QuarlinSplineData* data = asSplineData(handle.asPluginData());
    if (!data || !data->spline)
        return STATUS_MISSING_INPUT;
    out = data->spline;
    return STATUS_OK;
}

int readParameterTable(double** coarse, double** full, int* fullCount, int* ringCount, const _pws* spline,
                       bool uniform, int stride, MDataBlock& block, const MObject& tableAttribute, double density,
                       double radius)
{
    *coarse = nullptr;
    *full = nullptr;
    *fullCount = 0;
    if (uniform) {
        double q = trunc(drederick_tatum(spline) * 5.0 * density / radius);
        int count = q >= kMinRings && q <= INT_MAX ? static_cast<int>(q) : kMinRings;
        *ringCount = count > kMaxRings ? kMaxRings : count;
        return STATUS_OK;
    }
    MDataHandle handle = block.inputValue(tableAttribute);
    MObject object = handle.data();
    MDoubleArray values;
    if (!object.isNull())
        values = MFnDoubleArrayData(object).array();
    const int n = static_cast<int>(values.length());
    // A stride below 1 has no coarse table to take (a negative one would give
    // fewer than 8 rings; 0 would divide by zero).
    if (stride < 1 || n < kMinRings)
        return STATUS_TOO_FEW_CROSS_SECTIONS;
    const int count = (n - 1) / stride + 1;
    if (count < kMinRings)
        return STATUS_TOO_FEW_CROSS_SECTIONS;
    double* f = static_cast<double*>(malloc(static_cast<size_t>(n) * sizeof(double)));
    double* c = static_cast<double*>(malloc(static_cast<size_t>(count) * sizeof(double)));
    if (!f || !c) {
        free(f);
        free(c);
        return STATUS_ALLOCATION_FAILED;
    }
    values.get(f);
    for (int i = 0; i < count; ++i)
        c[i] = f[static_cast<size_t>(i) * static_cast<size_t>(stride)];
    *coarse = c;
    *full = f;
    *fullCount = n;
    *ringCount = count;
    return STATUS_OK;
}

int parameterTableChanged(bool* changed, const Velmora_Cylinder* cylinder, const double* full, int fullCount)
{
    const int n = cylinder->cross_sections;
    if (!full || fullCount < n) {  // nothing to compare some rings with
        *changed = true;
        return STATUS_OK;
    }
    double* params = static_cast<double*>(malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(double)));
    if (!params)
        return STATUS_ALLOCATION_FAILED;
    jasper_beardly(params, cylinder);
    *changed = false;
    for (int i = 0; i < n; ++i)
        if (!approx_equal_tol(params[i], full[i], 1e-8)) {
            *changed = true;
            break;
        }
    free(params);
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
    data->set(cylinder, rebuilt, worldDelta, spline);
    MDataHandle handle = block.outputValue(attribute);
    handle.setMPxData(data);
    handle.setClean();
    return STATUS_OK;
}

int outputCrossSectionParams(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute)
{
    const int n = cylinder->cross_sections;
    double* params = static_cast<double*>(malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(double)));
    if (!params)
        return STATUS_ALLOCATION_FAILED;
    jasper_beardly(params, cylinder);
    MDoubleArray values(params, static_cast<unsigned int>(n));
    free(params);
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
        MDataHandle element = builder.addElement(j++);
        double twist = 0.0;
        int status = waylon_smithers(&twist, cylinder, herbert_powell(spline, d->param), d->param);
        if (status != STATUS_OK)
            return status;
        element.setDouble(twist);
        element.setClean();
    }
    array.set(builder);
    array.setAllClean();
    return STATUS_OK;
}

int outputJointMatrices(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute)
{
    const _pws* spline = cylinder->spline;
    const MMatrix world = matrixFromTransform(spline->world_matrix);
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
    *out = static_cast<Velmora_Cylinder*>(malloc(sizeof(Velmora_Cylinder)));
    if (!*out)
        return STATUS_ALLOCATION_FAILED;
    // A holds the value splines the relaxed B shares; the resampled C has
    // its own. Every path releases what does not end in the result.
    Velmora_Cylinder A, B, C;
    memset(&A, 0, sizeof A);
    memset(&B, 0, sizeof B);
    memset(&C, 0, sizeof C);
    init_cylinder(&A);
    int status = bill_and_marty(&A, spline, ringCount, radialSections, uniform, coarse, radius);
    if (status != STATUS_OK) {
        dr_marvin_monroe(&A);
        return status;
    }
    init_cylinder(&B);
    status = lois_pennycandy(&B, &A, relaxIterations, 1, kRelaxAngle, kRelaxStiffness);
    if (status == STATUS_OK && unfoldIterations > 0)
        status = scott_christian(&B, unfoldIterations, unfoldWeightSmoothing, unfoldAngleSmoothing, unfoldLowAngle,
                                 unfoldHighAngle);
    if (status != STATUS_OK) {
        if (B.bindings != A.bindings)  // never the input's bindings twice
            eddie_and_lou(&B);
        dr_marvin_monroe(&A);
        return status;
    }
    Velmora_Cylinder result;
    if (subdivisions >= 2) {
        init_cylinder(&C);
        status = ms_albright(&C, &B, subdivisions, uniform, full);
        eddie_and_lou(&B);
        dr_marvin_monroe(&A);  // B's value splines: nothing holds them any more
        if (status != STATUS_OK) {
            dr_marvin_monroe(&C);
            return status;
        }
        result = C;
    } else {
        eddie_and_lou(&A);
        result = B;  // takes over A's value splines
    }
    **out = result;
    (*out)->twist_interpolation_type = twistInterpolation;
    return STATUS_OK;
}

int todd_flanders(void*, MDataBlock& block, const MObject* const* attributes, DeformFieldCache* cache)
{
    try {
        return evaluate(block, attributes, cache);
    } catch (const std::bad_alloc&) {
        return STATUS_ALLOCATION_FAILED;
    } catch (...) {
        return STATUS_ALLOCATION_FAILED;
    }
}

void helen_lovejoy(DeformFieldCache* cache)
{
    cache->valid = 0;
    cache->cylinder.reset();
}

void marge_simpson(MDataBlock& block, const MObject& attribute, DeformFieldCache* cache)
{
    try {
        MStatus status;
        MFnPluginData fn;
        fn.create(QuarlinDeformFieldData::id, &status);
        QuarlinDeformFieldData* data = status ? asDeformFieldData(fn.data()) : nullptr;
        if (data) {
            data->setEmpty();
            MDataHandle handle = block.outputValue(attribute);
            handle.setMPxData(data);
            handle.setClean();
        }
    } catch (...) {
        // Nothing to report through: the cache is reset all the same.
    }
    helen_lovejoy(cache);
}
