// spline_assembly.cpp: the spline node's record assembly into a new QuarlinSplineData.
#include "host_layer/spline_assembly.h"

#include "host_layer/conversions.h"
#include "host_layer/exports.h"
#include "host_layer/spline_data.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"

#include <maya/MDataHandle.h>
#include <maya/MFnPluginData.h>
#include <maya/MTransformationMatrix.h>

#include <math.h>
#include <string.h>

#include <cmath>
#include <new>

namespace {

bool pointFinite(const point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Finite, and so near the origin that the squared distance between two such
// points cannot overflow (the closest-point search compares squares).
bool pointSquarable(const point& p)
{
    // The squared distance of two points is at most twice the sum of their squared lengths, hence
    // at most four times the larger one; that is the factor 4.
    return std::isfinite(4.0 * (p.x * p.x + p.y * p.y + p.z * p.z));
}

bool vecFinite(const vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Control frames only have to be finite, so a zero vector passes here; cached frames go through
// the stricter frameUsable.
bool frameFinite(const frame& f)
{
    return vecFinite(f.tangent) && vecFinite(f.normal) && vecFinite(f.binormal);
}

// Finite and of a length that normalises to a finite unit vector (lookups
// normalise the cached vectors; a zero or subnormal one gives non-numbers).
bool vecNormalisable(const vec3& v)
{
    if (!vecFinite(v))
        return false;
    // A vector of length 1e-100 passes, as its reciprocal 1e100 is finite. At 1e-200 the squares
    // underflow to zero, the length is 0 and the vector is refused.
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0 && std::isfinite(1.0 / length);
}

bool frameUsable(const frame& f)
{
    return vecNormalisable(f.tangent) && vecNormalisable(f.normal) && vecNormalisable(f.binormal);
}

bool mat3Finite(const mat3& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m.m[i][j]))
                return false;
    return true;
}

// Finite segments far out can overflow the caches built from them.
bool cachesFinite(const _pws* s)
{
    for (int32_t i = 0; i < s->point_cache_size; ++i)
        if (!pointFinite(s->point_cache[i]))
            return false;
    for (int32_t i = 0; i < s->length_cache_size; ++i)
        if (!std::isfinite(s->length_cache[i]))
            return false;
    // Only what cannot be normalised is refused: a tiny but regular control
    // scale gives short frame vectors, which are kept as they are.
    for (int32_t i = 0; s->frame_cache && i < s->frame_cache_size; ++i)
        if (!frameUsable(s->frame_cache[i]))
            return false;
    for (int32_t i = 0; s->joint_frame_adjustments && i < s->num_joint_frame_adjustments; ++i)
        if (!std::isfinite(s->joint_frame_adjustments[i]))
            return false;
    return true;
}

}  // namespace

// g is the group, j the place in it, m the group's size and G the number of groups. The very first
// and very last controls are ends of the spline, so they do not count as interior even when they
// are joints.
bool isInteriorJoint(const SplineControl& control, int j, int g, int m, int G)
{
    if (!control.isJoint || (g == 0 && j == 0))
        return false;
    return !(g == G - 1 && j == m - 1);
}

// Control 0 of each later group gets no record, but its place still counts in b. An interior joint
// sits half a step further, between its own place and the next. Two groups of three controls, with
// a joint ending the first and N = 5, give b = 0, 1, 2, 4, 5 and parameters 0, 0.2, 0.5, 0.8, 1. N
// must not be 0.
int buildBoneRecords(std::vector<SplineBone>& out, const ControlGroups& groups, int N)
{
    out.clear();
    const int G = static_cast<int>(groups.size());
    int before = 0;  // controls in the groups before g
    for (int g = 0; g < G; ++g) {
        const int m = static_cast<int>(groups[g].size());
        for (int j = g == 0 ? 0 : 1; j < m; ++j) {
            const SplineControl& c = groups[g][j];
            const int b = (g == 0 ? 0 : before) + j;
            const double boundary = isInteriorJoint(c, j, g, m, G) ? b + 0.5 : static_cast<double>(b);
            out.push_back(SplineBone{c, boundary / static_cast<double>(N)});
        }
        before += m;
    }
    return STATUS_OK;
}

int computeJointLengths(std::vector<double>& out, double& total, const bezier* segments, int N,
                        const std::vector<SplineBone>& bones)
{
    _pws temporary;
    memset(&temporary, 0, sizeof temporary);
    kent_brockman(&temporary);
    const SplineContents ownTemporary(&temporary);
    if (mayor_diamond_joe_quimby(&temporary, segments, N) != 0)
        return STATUS_ALLOCATION_FAILED;
    out.clear();
    double previous = 0.0;
    for (size_t i = 1; i < bones.size(); ++i) {
        if (!bones[i].control.isJoint)
            continue;
        const double L = spline_length_at(&temporary, bones[i].param);
        out.push_back(L - previous);
        previous = L;
    }
    total = spline_length_at(&temporary, 1.0);
    // Finite segments far out can still overflow their arc length.
    bool finite = std::isfinite(total);
    for (double L : out)
        finite = finite && std::isfinite(L);
    if (!finite) {
        out.clear();
        return STATUS_DEGENERATE_INPUT;
    }
    return STATUS_OK;
}

// Needs record->beziers to hold N entries and inverse_world_matrix to be set. A failure leaves the
// segments copied so far in the record, for the caller to free.
int copySegmentsChecked(_pws* record, const bezier* segments, int N)
{
    beziers_clear_caches(record->beziers, static_cast<unsigned int>(N));
    const transform* inverse = &record->inverse_world_matrix;
    for (int i = 0; i < N; ++i) {
        const bezier* s = &segments[i];
        // Tested on the points as given, before the mapping, so the tolerance does not depend on
        // the scale of the world matrix.
        if (vec3_equal(&s->p1, &s->p2) || vec3_equal(&s->p3, &s->p4))
            return STATUS_DEGENERATE_INPUT;
        // The points are copied whole; the mapping moves x, y and z only.
        bezier* b = &record->beziers[i];
        b->p1 = s->p1;
        b->p2 = s->p2;
        b->p3 = s->p3;
        b->p4 = s->p4;
        mrs_alice(&b->p1, inverse, &s->p1);
        mrs_alice(&b->p2, inverse, &s->p2);
        mrs_alice(&b->p3, inverse, &s->p3);
        mrs_alice(&b->p4, inverse, &s->p4);
        if (!pointSquarable(b->p1) || !pointSquarable(b->p2) || !pointSquarable(b->p3) || !pointSquarable(b->p4))
            return STATUS_DEGENERATE_INPUT;
    }
    return STATUS_OK;
}

// Fills frame_data[i] from bones[i]; the array must already hold boneCount entries. It stops at
// the first control it refuses.
int convertBones(_pws* record, const SplineBone* bones, int boneCount, const transform& inverseWorld)
{
    for (int i = 0; i < boneCount; ++i) {
        const SplineControl& c = bones[i].control;
        frame_data* fd = &record->frame_data[i];
        fd->twist = c.twist;
        fd->bulge = c.bulge;
        fd->axis = axisVector(c.axis);
        frame f;
        f.spline_param = 0.0;
        homer_simpson(&f, c.matrix, &fd->axis);
        fd->frame.spline_param = 0.0;
        // The frame comes from the control's matrix; the inverse world rotation block brings it
        // into the same space as the mapped segments.
        frame_rotate_by_mat3(&fd->frame, &inverseWorld.rotation_matrix, &f);
        // The scale is taken from the control's own matrix alone; the inverse world matrix plays
        // no part in it.
        matrixTo3x3(&fd->joint_scale, MTransformationMatrix(c.matrix).asScaleMatrix());
        // A finite matrix far out can still overflow its frame or scale.
        if (!frameFinite(fd->frame) || !mat3Finite(fd->joint_scale))
            return STATUS_DEGENERATE_INPUT;
        fd->param = bones[i].param;
        // Equal neighbours are allowed: 0.2, 0.5, 0.5 passes, while 0.5 followed by 0.2 is
        // refused.
        if (i > 0 && record->frame_data[i - 1].param > fd->param)
            return STATUS_PARAMS_DECREASE;
        fd->is_joint = c.isJoint ? 1 : 0;
        fd->inherit_twist = c.inheritTwist ? 1 : 0;
        // A joint gets a frame adjustment whatever its own flag says; for other controls the flag
        // decides.
        fd->has_frame_adjustment = (c.isJoint || c.frameAdjustment) ? 1 : 0;
    }
    // The count is tested first, so the index boneCount - 1 cannot be negative.
    if (boneCount < 1 || record->frame_data[boneCount - 1].is_joint != 1)
        return STATUS_LAST_CONTROL_NOT_JOINT;
    return STATUS_OK;
}

int collectBoneStartParams(double** out, int32_t* numBones, const frame_data* frameData, int count)
{
    int joints = 0;
    for (int i = 0; i < count; ++i)
        joints += frameData[i].is_joint ? 1 : 0;
    *out = nullptr;
    *numBones = 0;
    const int n = joints - 1;
    if (n < 1)
        return STATUS_OK;
    CArray<double> params = allocArray<double>(n);
    if (!params)
        return STATUS_ALLOCATION_FAILED;
    int k = 0;
    for (int i = 0; i < count - 1 && k < n; ++i)
        if (frameData[i].is_joint)
            params.get()[k++] = frameData[i].param;
    *out = params.release();
    *numBones = n;
    return STATUS_OK;
}

int buildSplineCaches(_pws* record)
{
    const int N = record->num_beziers;
    // 0.6931471805599453 is ln 2, so N is rounded up to a power of two and given 64 steps per
    // unit, plus one closing point. N = 5 rounds up to 8 and gives 8 * 64 + 1 = 513 points; the
    // length cache has 30 * 5 = 150 entries.
    record->point_cache_size =
        N > 256 ? 0 : static_cast<int32_t>(exp2(ceil(log(static_cast<double>(N)) / 0.6931471805599453)) * 64.0) + 1;
    record->length_cache_size = 30 * N;
    // The volume tree indexes at most 32 * 2^9 + 1 cache points (256
    // segments): refuse a longer spline before building caches it cannot use.
    if (N > 256)
        return STATUS_POINT_CACHE_SIZE;
    int status = grampa_abraham_simpson(record);
    if (status != STATUS_OK)
        return status;
    status = itchy_and_scratchy(record);
    if (status != STATUS_OK)
        return status;
    // The parameter tables and every later lookup read the length cache.
    if (!record->length_cache)
        return STATUS_ALLOCATION_FAILED;
    status = build_param_tables(record);
    if (status != STATUS_OK)
        return status;
    status = build_frame_cache(record);
    // Checked once, after the last cache is built, so overflow in any of the tested arrays is
    // caught here.
    if (status == STATUS_OK && !cachesFinite(record))
        status = STATUS_DEGENERATE_INPUT;
    return status;
}

// The host's 4x4 inverse of a matrix placed far out (a translation of 1e300,
// say) rounds the inverse block against the translation, and frames turned
// by it become vectors of any length: the block is inverted alone.
transform inverseWorldTransform(const MMatrix& world)
{
    if (world[0][3] != 0.0 || world[1][3] != 0.0 || world[2][3] != 0.0 || world[3][3] != 1.0)
        return transformFromMatrix(world.inverse());
    MMatrix block = world;
    block[3][0] = block[3][1] = block[3][2] = 0.0;
    transform inverse = transformFromMatrix(block.inverse());
    const transform forward = transformFromMatrix(world);
    vec3 t;
    kang_and_kodos(&t, &inverse.rotation_matrix, &forward.translation);
    inverse.translation.x = -t.x;
    inverse.translation.y = -t.y;
    inverse.translation.z = -t.z;
    return inverse;
}

int buildSplineFromSegments(_pws* record, const bezier* segments, int N, const SplineBone* bones,
                            int boneCount, const MMatrix& worldMatrix)
{
    kent_brockman(record);
    if (N <= 0 || boneCount <= 0)
        return STATUS_MISSING_INPUT;
    // The host gives no defined inverse of a singular matrix.
    if (!matrixInvertible(worldMatrix))
        return STATUS_DEGENERATE_INPUT;
    record->world_matrix = transformFromMatrix(worldMatrix);
    record->inverse_world_matrix = inverseWorldTransform(worldMatrix);

    int status = STATUS_OK;
    record->num_beziers = N;
    record->beziers = core_alloc_zeroed<bezier>(N);
    if (!record->beziers)
        status = STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK)
        status = copySegmentsChecked(record, segments, N);
    if (status == STATUS_OK) {
        record->num_frame_data = boneCount;
        record->frame_data = core_alloc_zeroed<frame_data>(boneCount);
        if (!record->frame_data)
            status = STATUS_ALLOCATION_FAILED;
    }
    if (status == STATUS_OK)
        status = convertBones(record, bones, boneCount, record->inverse_world_matrix);
    if (status == STATUS_OK)
        status = collectBoneStartParams(&record->bone_start_params, &record->num_bones, record->frame_data,
                                        record->num_frame_data);
    if (status == STATUS_OK) {
        record->cache_points = 1;
        status = buildSplineCaches(record);
    }
    if (status == STATUS_OK)
        status = krusty_the_clown(record);
    if (status != STATUS_OK)
        free_spline(record);
    return status;
}

int outputSplineData(_pws* record, MDataBlock& block, const MObject& attribute)
{
    // Ours until the data object takes it.
    SplinePtr owned(record);
    try {
        MStatus hostStatus;
        MFnPluginData fn;
        MObject object = fn.create(QuarlinSplineData::id, &hostStatus);
        QuarlinSplineData* data = hostStatus ? asSplineData(fn.data()) : nullptr;
        if (!data)
            return STATUS_ALLOCATION_FAILED;
        data->setSpline(owned.release());  // frees the record itself when it throws
        MDataHandle handle = block.outputValue(attribute, &hostStatus);
        if (!hostStatus || !handle.setMPxData(data))
            return STATUS_ALLOCATION_FAILED;
        handle.setClean();
        return STATUS_OK;
    } catch (const std::bad_alloc&) {
        return STATUS_ALLOCATION_FAILED;
    }
}
