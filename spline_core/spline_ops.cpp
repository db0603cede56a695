// spline_ops.cpp: splitting, joining and comparing splines, value splines,
// the joint lookup and the text dump.
#include "spline_core/spline_ops.h"

#include "spline_core/alloc.h"
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Deep copies (own tables, cached lengths kept) of count segments into dst,
// up to the first failure (its status returned). dst is cleared beforehand by
// the caller, so releasing it whole frees exactly the copies' tables.
int copy_segments(bezier* dst, const bezier* src, int count)
{
    int status = STATUS_OK;
    // A count of 0 or less copies nothing and returns STATUS_OK. split_spline relies on this when
    // the cut falls in the first segment (i = 0) or in the last one (n - i - 1 = 0).
    for (int i = 0; i < count && status == STATUS_OK; ++i)
        status = moe_szyslak(&dst[i], &src[i]);
    return status;
}

// A piece used inside a join: a cleared record that free_spline can release.
struct piece {
    _pws s;
    piece()
    {
        // The memset gives every field a defined value, the matrices included, before
        // kent_brockman sets up the record.
        memset(&s, 0, sizeof(s));
        kent_brockman(&s);
    }
};

// Unit tangent at the end (at_end) or the start of a segment. Where the first
// derivative vanishes (a handle on its end point) the farther control points
// give the direction; a segment shrunk to a point has none (zero).
void end_tangent(vec3* out, const bezier* b, int at_end)
{
    // Example for at_end: with p1 = (0,0,0), p2 = (1,0,0) and p3 = p4 = (3,0,0) the derivative at
    // 1 is zero, so p4 - p2 = (2,0,0) is used and out becomes (1,0,0). The tests are against
    // exactly 0, so a tiny but nonzero derivative still decides the direction.
    vec3 d;
    bezier_derivative(&d, b, at_end ? 1.0 : 0.0);
    if (at_end) {
        if (vec3_length(&d) == 0.0)
            vec3_sub(&d, &b->p4, &b->p2);
        if (vec3_length(&d) == 0.0)
            vec3_sub(&d, &b->p4, &b->p1);
    } else {
        if (vec3_length(&d) == 0.0)
            vec3_sub(&d, &b->p3, &b->p1);
        if (vec3_length(&d) == 0.0)
            vec3_sub(&d, &b->p4, &b->p1);
    }
    // Measured again because the fallbacks may have replaced d. The zero test keeps 1.0 / len
    // finite, and the zero vector it returns makes join_pieces place that handle on its end point.
    double len = vec3_length(&d);
    if (len == 0.0) {
        vec3_zero(out);
        return;
    }
    vec3_scale(out, &d, 1.0 / len);
}

// The end of A1 and the start of B2 joined by a bridge with handles of
// lengths hA and hB along their end tangents; out takes over both pieces'
// segments with their tables (the pieces keep none). 0, or 1 (nothing moved).
int join_pieces(_pws* out, _pws* A1, _pws* B2, double hA, double hB)
{
    // Both pieces need at least one segment, since lastA and firstB index into them. A successful
    // split_spline guarantees that, because its parts hold i + 1 and n - i segments with i from 0
    // to n - 1.
    int nA = A1->num_beziers, nB = B2->num_beziers;
    const bezier* lastA = &A1->beziers[nA - 1];
    const bezier* firstB = &B2->beziers[0];
    point pA, pB;
    spline_point_exact(&pA, A1, 1.0);
    spline_point_exact(&pB, B2, 0.0);
    // Set before p2 and p3 are copied from pA and pB, so all four control points of the bridge
    // carry w = 1.
    pA.w = 1.0;
    pB.w = 1.0;
    vec3 dA, dB;
    end_tangent(&dA, lastA, 1);
    end_tangent(&dB, firstB, 0);
    // The tangents have unit length, so scaling makes hA and hB true distances. With pA = (5,0,0),
    // pB = (10,0,0), both tangents (1,0,0) and both lengths 2, the inner points are p2 = (7,0,0)
    // and p3 = (8,0,0). The handle at pB is subtracted because it lies behind the start of B2.
    vec3_scale(&dA, &dA, hA);
    vec3_scale(&dB, &dB, hB);

    point p2 = pA, p3 = pB;
    vec3_add(&p2, &pA, &dA);
    vec3_sub(&p3, &pB, &dB);
    bezier bridge;
    blue_haired_lawyer(&bridge, &pA, &p2, &p3, &pB);

    // The only step that can report failure comes before anything is moved. On failure both pieces
    // still own their segments and the caller's free_spline calls release them.
    bezier* joined = core_alloc<bezier>(nA + 1 + nB);
    if (!joined)
        return STATUS_ALLOCATION_FAILED;
    memcpy(joined, A1->beziers, sizeof(bezier) * static_cast<size_t>(nA));
    joined[nA] = bridge;
    memcpy(joined + nA + 1, B2->beziers, sizeof(bezier) * static_cast<size_t>(nB));
    // The memcpy above moved the table pointers along with the segments, so just the arrays are
    // freed here. Releasing the segments' tables as well would leave joined with dangling
    // pointers. lastA and firstB point into these arrays and must not be used from here on.
    free(A1->beziers);
    A1->beziers = nullptr;
    A1->num_beziers = 0;
    free(B2->beziers);
    B2->beziers = nullptr;
    B2->num_beziers = 0;
    out->beziers = joined;
    out->num_beziers = nA + 1 + nB;
    return STATUS_OK;
}

}  // namespace

// Cuts segment i in two, so the parts together hold n + 1 segments. A cut in segment i = 2 of n =
// 4 gives first three segments (copies of 0 and 1, then the left part of 2) and second two (the
// right part of 2, then a copy of 3).
int split_spline(_pws* first, _pws* second, const _pws* source, double t)
{
    // Both outputs are emptied before any check, so each error return leaves them without
    // segments. For the same reason neither output may be the source record itself: its segments
    // would be lost before they are read.
    first->num_beziers = 0;
    first->beziers = nullptr;
    second->num_beziers = 0;
    second->beziers = nullptr;
    int n = source->num_beziers;
    if (n < 1 || !source->beziers)
        return STATUS_MISSING_INPUT;
    // A t just outside [0, 1] splits at the nearer end, never beyond it.
    if (!(t >= 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    // The negated comparison above also turns a NaN t into 0, so the lookup only receives values
    // in [0, 1].
    segment_ref ref;
    spline_segment_at(&ref, source, t);
    int i = ref.index;
    // Limits the local parameter as well, so the cut never extrapolates the segment.
    double u = clamp(ref.u, 0.0, 1.0);

    // Taken zeroed (no tables), so the release below frees only the copies'
    // own tables whichever allocation fails.
    bezier* a = core_alloc_zeroed<bezier>(i + 1);
    // Slot 0 of b and slot i of a are left for the two halves of the cut segment. The whole
    // segments go around them, which is why the copies into b start at b + 1.
    bezier* b = core_alloc_zeroed<bezier>(n - i);
    int status = a && b ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    // The copies run only when both arrays exist. Whatever status a failed copy returns is
    // reported as STATUS_ALLOCATION_FAILED, so callers see one code for a failure at this stage.
    if (status == STATUS_OK && (copy_segments(a, source->beziers, i) != STATUS_OK ||
                                copy_segments(b + 1, source->beziers + i + 1, n - i - 1) != STATUS_OK))
        status = STATUS_ALLOCATION_FAILED;
    if (status != STATUS_OK) {
        free_segments(a, i + 1);
        free_segments(b, n - i);
        return status;
    }
    // The cut comes last, once nothing that is checked can fail any more. The outputs receive
    // their arrays only after it, so they never point at a half-filled one.
    bezier_split(&source->beziers[i], &a[i], &b[0], u);
    first->beziers = a;
    first->num_beziers = i + 1;
    second->beziers = b;
    second->num_beziers = n - i;
    return STATUS_OK;
}

// Turns arc lengths into parameters and leaves the rest to join_splines_at. If A is 10 long, L = 1
// and k = 0.5, A is cut at length 9, B at length 1, and both handles are 0.5 long. The bisection
// tolerance, here 1e-7, comes from A's length and is used for B too.
int join_splines(_pws* out, const _pws* A, const _pws* B, double L, double k)
{
    double total = spline_length_at(A, 1.0);
    double tol = total * 1e-8;
    double tA = spline_param_at_length_bisect(A, total - L, tol);
    double tB = spline_param_at_length_bisect(B, L, tol);
    return join_splines_at(out, A, B, tA, tB, k * L, k * L);
}

int join_splines_at(_pws* out, const _pws* A, const _pws* B, double tA, double tB, double hA, double hB)
{
    // Cleared before A and B are read, so out must not be the same record as either of them.
    out->num_beziers = 0;
    out->beziers = nullptr;
    // Every piece starts cleared, so the one release below suits each state.
    piece A1, A2, B1, B2;
    // A1 and B2 are the parts that are kept. A2 and B1 are the cut-off remainders, held only so
    // that they can be released below.
    int status = split_spline(&A1.s, &A2.s, A, tA);
    if (status == STATUS_OK)
        status = split_spline(&B1.s, &B2.s, B, tB);
    if (status == STATUS_OK)
        status = join_pieces(out, &A1.s, &B2.s, hA, hB);
    // After a successful join A1 and B2 have already been emptied by join_pieces, so these calls
    // do not touch the segments that out now owns. After a failure they release whatever the
    // splits had built.
    free_spline(&A1.s);
    free_spline(&A2.s);
    free_spline(&B1.s);
    free_spline(&B2.s);
    return status;
}

// The 0 passed to frame_equal leaves the frame's spline_param out of the comparison. The flags are
// compared as stored values, so two different nonzero values count as different.
int frame_data_equal(const frame_data* a, const frame_data* b)
{
    return approx_equal(a->twist, b->twist) && approx_equal(a->bulge, b->bulge) &&
                   approx_equal(a->param, b->param) && frame_equal(&a->frame, &b->frame, 0) &&
                   vec3_equal(&a->axis, &b->axis) && mat3_equal(&a->joint_scale, &b->joint_scale) &&
                   a->is_joint == b->is_joint && a->has_frame_adjustment == b->has_frame_adjustment &&
                   a->inherit_twist == b->inherit_twist
               ? 1
               : 0;
}

int mona_simpson(const _pws* A, const _pws* B)
{
    // Equal counts must be established first, because the loops below use A's counts to index both
    // splines' arrays.
    if (A->num_beziers != B->num_beziers || A->num_frame_data != B->num_frame_data)
        return 0;
    // Shared arrays are compared too: a non-number never equals itself.
    if (A->num_beziers > 0 && (!A->beziers || !B->beziers))
        return 0;
    for (int i = 0; i < A->num_beziers; ++i)
        if (!bezier_equal(&A->beziers[i], &B->beziers[i]))
            return 0;
    // A positive count with a null array makes the splines unequal, even if both lack the array.
    // With a count of 0 the pointers are not looked at, so two empty splines are equal.
    if (A->num_frame_data > 0 && (!A->frame_data || !B->frame_data))
        return 0;
    for (int i = 0; i < A->num_frame_data; ++i)
        if (!frame_data_equal(&A->frame_data[i], &B->frame_data[i]))
            return 0;
    return 1;
}

int build_value_spline(_pws* out, const point* keys, int16_t n)
{
    // Runs before the key count is checked, so a call with too few keys also leaves out empty.
    // Arrays that out still owns must be freed by the caller beforehand, or they leak.
    kent_brockman(out);
    if (n < 2)
        return STATUS_DEGENERATE_INPUT;
    bezier* segments = core_alloc_zeroed<bezier>(n - 1);
    int status = segments ? build_value_curve(segments, keys, n) : STATUS_ALLOCATION_FAILED;
    if (status != STATUS_OK) {
        free(segments);  // partly written, no tables
        return status;
    }
    // Attached only after the curve is complete. Two keys, the minimum, give one segment.
    out->beziers = segments;
    out->num_beziers = n - 1;
    return STATUS_OK;
}

// Scans the segments in order and turns the local parameter u of the match into (i + u) / n. For
// keys at x = 0, 2 and 6 there are n = 2 segments. A match in segment 1 with u = 0.5 gives t =
// 0.75.
int spline_param_at_x(double* out, const _pws* spline, double X, double tolerance)
{
    int n = spline->num_beziers;
    if (n < 1 || !spline->beziers)
        return STATUS_NOT_CONVERGED;
    for (int i = 0; i < n; ++i) {
        const bezier* b = &spline->beziers[i];
        // Both ends are inclusive, so an X on a shared key belongs to the earlier segment: with
        // those keys X = 2 is solved in segment 0 near u = 1. A NaN X fails every comparison and
        // ends in STATUS_NOT_CONVERGED.
        if (b->p1.x <= X && X <= b->p4.x) {
            double u;
            // A failure here ends the search; later segments are not tried.
            int status = bezier_param_at_x(&u, b, X, tolerance);
            if (status != STATUS_OK)
                return status;
            *out = (1.0 / n) * (i + u);
            return STATUS_OK;
        }
    }
    return STATUS_NOT_CONVERGED;
}

// On success *out points into the spline's own frame_data array, so it is valid only as long as
// that array is.
int joint_frame_data(const frame_data** out, const _pws* spline, int k)
{
    int count = spline->num_frame_data;
    if (!spline->frame_data || count < 1)
        return STATUS_NO_SUCH_JOINT;
    if (k == 0) {
        *out = &spline->frame_data[0];
        return STATUS_OK;
    }
    if (count < 2)
        return STATUS_NO_SUCH_JOINT;
    // Entry 0 is not counted, even if it is a joint. With is_joint flags 1, 0, 1, 0, 1, k = 1
    // gives entry 2 and k = 2 gives entry 4. A negative k never matches the count and ends in
    // STATUS_NO_SUCH_JOINT.
    int joints = 0;
    for (int i = 1; i < count; ++i) {
        if (spline->frame_data[i].is_joint) {
            ++joints;
            if (joints == k) {
                *out = &spline->frame_data[i];
                return STATUS_OK;
            }
        }
    }
    return STATUS_NO_SUCH_JOINT;
}

namespace {

void print_row(FILE* f, const char* prefix, const char* label, const double* row)
{
    fprintf(f, "%s%s%0.12f %0.12f %0.12f\n", prefix, label, row[0], row[1], row[2]);
    fflush(f);
}

// The caller pads row_label and translation_label to the width of first_label, so the numbers line
// up in columns. Changing one label means adjusting the other two.
void print_transform_rows(FILE* f, const char* prefix, const transform* T, const char* first_label,
                          const char* row_label, const char* translation_label)
{
    print_row(f, prefix, first_label, T->rotation_matrix.m[0]);
    print_row(f, prefix, row_label, T->rotation_matrix.m[1]);
    print_row(f, prefix, row_label, T->rotation_matrix.m[2]);
    fprintf(f, "%s%s%0.12f %0.12f %0.12f\n", prefix, translation_label, T->translation.x, T->translation.y,
            T->translation.z);
    fflush(f);
}

// Every segment's control points and cached length.
void print_segments(FILE* f, const _pws* spline, const char* p)
{
    // A null array prints no segments, although print_spline has already written the count.
    for (int i = 0; spline->beziers && i < spline->num_beziers; ++i) {
        const bezier* b = &spline->beziers[i];
        const point* pts[4] = {&b->p1, &b->p2, &b->p3, &b->p4};
        for (int k = 0; k < 4; ++k) {
            fprintf(f, "%s  bezier %d p%d: (%f %f %f)\n", p, i, k + 1, pts[k]->x, pts[k]->y, pts[k]->z);
            fflush(f);
        }
        fprintf(f, "%s  bezier %d length: %f\n", p, i, b->length);
        fflush(f);
    }
}

// The bone start parameters and joint frame adjustments (with at least one bone).
void print_bones(FILE* f, const _pws* spline, const char* p)
{
    // Each value is followed by a space and the line is ended after the loop, so a missing array
    // still gives a complete, empty line.
    fprintf(f, "%sbone_start_params: ", p);
    for (int i = 0; spline->bone_start_params && i < spline->num_bones; ++i)
        fprintf(f, "%0.12f ", spline->bone_start_params[i]);
    fprintf(f, "\n");
    fflush(f);
    fprintf(f, "%sjoint_frame_adjustments: ", p);
    for (int i = 0; spline->joint_frame_adjustments && i < spline->num_joint_frame_adjustments; ++i)
        fprintf(f, "%0.12f ", spline->joint_frame_adjustments[i]);
    fprintf(f, "\n");
    fflush(f);
}

// Frame data entry i, every field.
void print_frame_data(FILE* f, const frame_data* d, int i, const char* p)
{
    // vecs and names run in parallel, so their order must stay the same.
    const vec3* vecs[3] = {&d->frame.tangent, &d->frame.normal, &d->frame.binormal};
    const char* names[3] = {"tangent", "normal", "binormal"};
    for (int k = 0; k < 3; ++k) {
        fprintf(f, "%s  frame %d frame.%s: %0.12f %0.12f %0.12f\n", p, i, names[k], vecs[k]->x, vecs[k]->y,
                vecs[k]->z);
        fflush(f);
    }
    fprintf(f, "%s  frame %d frame.spline_param: %f\n", p, i, d->frame.spline_param);
    fflush(f);
    fprintf(f, "%s  frame %d twist: %f\n", p, i, d->twist);
    fflush(f);
    fprintf(f, "%s  frame %d bulge: %f\n", p, i, d->bulge);
    fflush(f);
    fprintf(f, "%s  frame %d axis: %0.12f %0.12f %0.12f\n", p, i, d->axis.x, d->axis.y, d->axis.z);
    fflush(f);
    fprintf(f, "%s  frame %d param: %f\n", p, i, d->param);
    fflush(f);
    fprintf(f, "%s  frame %d is_joint: %d\n", p, i, d->is_joint);
    fflush(f);
    fprintf(f, "%s  frame %d inherit_twist: %d\n", p, i, d->inherit_twist);
    fflush(f);
    fprintf(f, "%s  frame %d joint_scale: %0.12f %0.12f %0.12f\n", p, i, d->joint_scale.m[0][0],
            d->joint_scale.m[0][1], d->joint_scale.m[0][2]);
    fflush(f);
    // Rows 1 and 2 continue the joint_scale line above. Their padding is fixed and does not follow
    // the number of digits in i.
    print_row(f, p, "                        ", d->joint_scale.m[1]);
    print_row(f, p, "                        ", d->joint_scale.m[2]);
}

// The volume tree's size and every node's box.
void print_volume_tree(FILE* f, const _pws* spline, const char* p)
{
    fprintf(f, "%s  volume_tree.tree_size: %d\n", p, spline->volume_tree.tree_size);
    fflush(f);
    for (int i = 0; spline->volume_tree.tree && i < spline->volume_tree.tree_size; ++i) {
        const box* bx = &spline->volume_tree.tree[i].box;
        fprintf(f, "%s    volume_tree.tree[%d].box.min_point: %f %f %f\n", p, i, bx->min_point.x, bx->min_point.y,
                bx->min_point.z);
        fflush(f);
        fprintf(f, "%s    volume_tree.tree[%d].box.max_point: %f %f %f\n", p, i, bx->max_point.x, bx->max_point.y,
                bx->max_point.z);
        fflush(f);
        fprintf(f, "%s    spline->volume_tree.tree[%d].box.index: %d\n", p, i, bx->index);
        fflush(f);
        fprintf(f, "%s    spline->volume_tree.tree[%d].box.start_index: %d\n", p, i, bx->start_index);
        fflush(f);
        fprintf(f, "%s    spline->volume_tree.tree[%d].box.end_index: %d\n", p, i, bx->end_index);
        fflush(f);
    }
}

}  // namespace

void print_spline(FILE* f, const _pws* spline, const char* prefix)
{
    // A null prefix becomes an empty string, since passing null for %s is undefined.
    const char* p = prefix ? prefix : "";
    fprintf(f, "%snum_beziers: %d\n", p, spline->num_beziers);
    fflush(f);
    print_segments(f, spline, p);
    fprintf(f, "%scache_points: %d\n", p, spline->cache_points);
    fflush(f);
    fprintf(f, "%spoint_cache_size: %d\n", p, spline->point_cache_size);
    fflush(f);
    fprintf(f, "%slength_cache_size: %d\n", p, spline->length_cache_size);
    fflush(f);
    fprintf(f, "%snum_bones: %d\n", p, spline->num_bones);
    fflush(f);
    // Without bones neither list is written, so joint frame adjustments appear in the dump only
    // when num_bones is positive.
    if (spline->num_bones > 0)
        print_bones(f, spline, p);
    fprintf(f, "%snum_frame_data: %d\n", p, spline->num_frame_data);
    fflush(f);
    for (int i = 0; spline->frame_data && i < spline->num_frame_data; ++i)
        print_frame_data(f, &spline->frame_data[i], i, p);
    print_transform_rows(f, p, &spline->world_matrix, "world_matrix rotation_matrix: ",
                         "                              ", "                 translation: ");
    print_transform_rows(f, p, &spline->inverse_world_matrix, "inverse_world_matrix rotation_matrix: ",
                         "                                      ", "                         translation: ");
    fprintf(f, "%sframe_cache_size: %d\n", p, spline->frame_cache_size);
    fflush(f);
    print_volume_tree(f, spline, p);
}
