// cylinder_lines.cpp: resampling of a cylinder's lines, surface cells and line helpers.
#include "spline_core/cylinder_lines.h"

#include "spline_core/alloc.h"
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// One record serves all line tasks of a resampling. Each task stays inside its own stretch of
// segments and of out's samples, so the lock is needed for failure alone.
struct SubdivideTask {
    Velmora_Cylinder* out;
    const Velmora_Cylinder* in;
    bezier* segments;  // in.cross_sections per line
    int32_t subdivisions;
    int32_t new_count;
    parallel_failure failure;  // under the region's mutex, lowest line wins
};

// Expects 0 <= r < count. With 8 lines, 6 gives 7 and 7 gives 0; with a single line the neighbour
// is the line itself.
int wrap_radial(int r, int32_t count)
{
    return r + 1 < count ? r + 1 : 0;
}

}  // namespace

// ---- resampling -----------------------------------------------------------------

int fit_line_beziers(bezier* out, const cylinder_binding* first, int count)
{
    // The fit takes its count as int16_t, so a larger count is refused here, before the cast below
    // could change its value.
    if (count < 2 || count > INT16_MAX)
        return count < 2 ? STATUS_DEGENERATE_INPUT : STATUS_COUNT_TOO_LARGE;
    point* points = core_alloc<point>(count);
    if (!points)
        return STATUS_ALLOCATION_FAILED;
    for (int k = 0; k < count; ++k)
        binding_surface_point(&points[k], &first[k]);
    int status = fit_beziers_through_points(out, points, static_cast<int16_t>(count));
    free(points);
    return status;
}

// Relies on bill_and_marty having filled out already: between old rings only the offset is
// replaced, and it is measured from the base_position found there.
void subdivide_line_task(int r, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    SubdivideTask* task = static_cast<SubdivideTask*>(data);
    const Velmora_Cylinder* in = task->in;
    Velmora_Cylinder* out = task->out;
    int32_t n = in->cross_sections, s = task->subdivisions;
    // Each line owns n slots although its chain has n - 1 segments, so the last slot of a line
    // stays unwritten.
    bezier* segments = task->segments + static_cast<size_t>(r) * n;
    const cylinder_binding* line = &in->bindings[r * n];
    // Rings between old rings need the curve; without one nothing new is read.
    if (s >= 2 && n >= 2) {
        int status = fit_line_beziers(segments, line, n);
        if (status != STATUS_OK) {
            // An unfitted line is never read: the failure goes to the caller.
            record_parallel_failure(&task->failure, r, status, mutex, lock, unlock);
            return;
        }
    }
    cylinder_binding* target = &out->bindings[static_cast<size_t>(r) * task->new_count];
    // Old ring k lands on new ring s * k. With n = 4 and s = 3 there are 10 new rings: old ring 2
    // becomes ring 6, and rings 7 and 8 come from segment 2 at 1/3 and 2/3.
    for (int32_t k = 0; k < n; ++k) {
        // Copies the whole record, so an old ring keeps its own base position, frame and
        // parameters even if ring_bone_params placed the new ring elsewhere.
        target[s * k] = line[k];
        // The last ring has no segment after it, and with s = 1 no segments were fitted, so
        // segments[k] must not be read in either case.
        if (k == n - 1 || s < 2)
            continue;
        for (int32_t j = 1; j < s; ++j) {
            point q;
            lionel_hutz(&q, &segments[k], static_cast<double>(j) / s);
            cylinder_binding* b = &target[s * k + j];
            vec3_sub(&b->offset, &q, &b->base_position);
        }
    }
}

// Works in two stages: bill_and_marty builds a complete cylinder with the denser ring count, then
// one task per line overwrites its samples from the old surface. After a failure in either stage
// out may be partly built and still has to be released.
int ms_albright(Velmora_Cylinder* out, const Velmora_Cylinder* in, int32_t subdivisions, int32_t uniform,
                const double* ring_bone_params)
{
    if (subdivisions < 1 || in->cross_sections < 1 || !in->bindings)
        return STATUS_DEGENERATE_INPUT;
    // With one subdivision the rings are only copied and no curve is fitted, so the 16-bit limit
    // does not apply.
    if (subdivisions >= 2 && in->cross_sections > INT16_MAX)
        return STATUS_COUNT_TOO_LARGE;  // the fit takes a 16-bit count
    // Computed in 64 bits so that the range test sees the true product: 40000 rings at 100000
    // subdivisions would not fit an int32_t.
    int64_t wide = static_cast<int64_t>(in->cross_sections - 1) * subdivisions + 1;
    if (wide > INT32_MAX)
        return STATUS_COUNT_TOO_LARGE;
    int32_t n_new = static_cast<int32_t>(wide);
    int status = bill_and_marty(out, in->spline, n_new, in->radial_sections, uniform, ring_bone_params, in->radius);
    if (status != STATUS_OK)
        return status;
    size_t count = static_cast<size_t>(in->cross_sections) * static_cast<size_t>(in->radial_sections);
    bezier* segments = core_alloc<bezier>(static_cast<long long>(count));
    if (!segments)
        return STATUS_ALLOCATION_FAILED;
    SubdivideTask task = {out, in, segments, subdivisions, n_new, no_parallel_failure()};
    parallel_for(0, in->radial_sections, &task, subdivide_line_task);
    free(segments);  // fitted segments carry no tables
    return task.failure.status;
}

// ---- cells ------------------------------------------------------------------------

void cell_corners(point corners[4], const Velmora_Cylinder* c, int i, int r)
{
    int r2 = wrap_radial(r, c->radial_sections);
    binding_surface_point(&corners[0], cylinder_sample(c, r, i));
    binding_surface_point(&corners[1], cylinder_sample(c, r2, i));
    binding_surface_point(&corners[2], cylinder_sample(c, r2, i + 1));
    binding_surface_point(&corners[3], cylinder_sample(c, r, i + 1));
}

// Same four points as cell_corners with the last three reordered: here corners 0 and 1 share line
// r, whereas there they share ring i.
void cell_patch_corners(point corners[4], const Velmora_Cylinder* c, int i, int r)
{
    int r2 = wrap_radial(r, c->radial_sections);
    binding_surface_point(&corners[0], cylinder_sample(c, r, i));
    binding_surface_point(&corners[1], cylinder_sample(c, r, i + 1));
    binding_surface_point(&corners[2], cylinder_sample(c, r2, i));
    binding_surface_point(&corners[3], cylinder_sample(c, r2, i + 1));
}

// The ring index is not wrapped, so i + 1 must still be a ring of the cylinder. At u = 0, v = 1
// the result is the offset of sample (r, i + 1).
void cell_offset_at(vec3* out, const Velmora_Cylinder* c, int r, int i, double u, double v)
{
    int r2 = wrap_radial(r, c->radial_sections);
    bilinear_blend(out, &cylinder_sample(c, r, i)->offset, &cylinder_sample(c, r, i + 1)->offset,
                   &cylinder_sample(c, r2, i)->offset, &cylinder_sample(c, r2, i + 1)->offset, u, v);
}

int classify_cell_point(int* code, const Velmora_Cylinder*, const point corners[4], const point* p)
{
    // The tested point goes through the same plane mapping as the corners, so all five share one
    // coordinate system when the edge tests compare them.
    point pts[5] = {corners[0], corners[1], corners[2], corners[3], *p};
    quad_plane_coords(pts, 5, corners);
    int A = point_left_of(&pts[0], &pts[1], &pts[4], 0.0);
    int B = point_left_of(&pts[1], &pts[2], &pts[4], 0.0);
    int C = point_left_of(&pts[2], &pts[3], &pts[4], 0.0);
    int D = point_left_of(&pts[3], &pts[0], &pts[4], 0.0);
    // Each bit says that the point lies on the inner side of one edge, with c0-c1 as the highest
    // bit. A point beyond c0-c1 only gives A = 0 and B = C = D = 1, so 0111 and code 0. Patterns
    // without a case, such as 0101 with two opposite edges failed, end in code 9.
    switch ((A << 3) | (B << 2) | (C << 1) | D) {
    case 0xF: *code = 8; break;  // 1111
    case 0xE: *code = 6; break;  // 1110
    case 0xD: *code = 4; break;  // 1101
    case 0xC: *code = 5; break;  // 1100
    case 0xB: *code = 2; break;  // 1011
    case 0x9: *code = 3; break;  // 1001
    case 0x7: *code = 0; break;  // 0111
    case 0x3: *code = 1; break;  // 0011
    case 0x6: *code = 7; break;  // 0110
    default: *code = 9; break;
    }
    return STATUS_OK;
}

int step_cell(int* out_cross, int* out_radial, const Velmora_Cylinder* c, int cross_index, int radial_index, int code)
{
    int i = cross_index, r = radial_index;
    if (code == 0 || code == 1 || code == 7)
        --i;
    else if (code == 3 || code == 4 || code == 5)
        ++i;
    if (code == 5 || code == 6 || code == 7)
        --r;
    else if (code == 1 || code == 2 || code == 3)
        ++r;
    int32_t count = c->radial_sections;
    if (count > 0) {  // a tube without lines has nothing to wrap around
        // C++ keeps the sign of a negative remainder, so % alone would leave -1 negative. One
        // addition is enough because a step moves the line by at most one.
        if (r < 0)
            r += count;
        else
            r %= count;
    }
    *out_cross = i;
    *out_radial = r;
    return STATUS_OK;
}

// ---- lines -------------------------------------------------------------------------

void copy_cylinder_line(cylinder_binding* out, const Velmora_Cylinder* c, int line)
{
    // One block copy suffices because a line's rings are contiguous. The copies point to the same
    // borrowed spline.
    memcpy(out, cylinder_sample(c, line, 0),
           static_cast<size_t>(c->cross_sections) * sizeof(cylinder_binding));
}

int line_surface_segments(segment* out, const cylinder_binding* first, int count)
{
    for (int k = 0; k + 1 < count; ++k) {
        point a, b;
        binding_surface_point(&a, &first[k]);
        binding_surface_point(&b, &first[k + 1]);
        make_segment(&out[k], &a, &b);
    }
    return STATUS_OK;
}

void project_segments_2d(segment* out, const segment* in, int n, const vec3* axis_a, const vec3* axis_b)
{
    for (int k = 0; k < n; ++k) {
        // The local copy allows out and in to be the same array, as line_self_intersections passes
        // them: w is still the input's after point_set has written the output point.
        segment s = in[k];
        point_set(&out[k].start, vec3_dot(&s.start, axis_a), vec3_dot(&s.start, axis_b), 0.0);
        out[k].start.w = s.start.w;
        point_set(&out[k].end, vec3_dot(&s.end, axis_a), vec3_dot(&s.end, axis_b), 0.0);
        out[k].end.w = s.end.w;
    }
}

int polyline_self_intersections(segment_crossing* out, int* count, const segment* segments, int n)
{
    *count = 0;
    for (int i = 0; i < n; ++i) {
        // Neighbouring segments share an end point, which would count as a crossing, so the
        // partner starts two further on.
        for (int j = i + 2; j < n; ++j) {
            segment_hit hit;
            segment_intersect_2d(&hit, &segments[i], &segments[j]);
            if (hit.kind != 1)
                continue;
            // Tested before writing, so on this status out holds the first 100 crossings and count
            // is 100.
            if (*count >= MAX_SEGMENT_CROSSINGS)
                return STATUS_TOO_MANY_INTERSECTIONS;
            segment_crossing* c = &out[(*count)++];
            c->first = i;
            c->second = j;
            c->hit = hit;
        }
    }
    return STATUS_OK;
}

int line_self_intersections(segment_crossing* out, int* count, const cylinder_binding* first, int count_samples,
                            const vec3* axis_a, const vec3* axis_b)
{
    *count = 0;
    int n = count_samples - 1;
    if (n < 1)
        return STATUS_OK;
    segment* segments = core_alloc<segment>(n);
    if (!segments)
        return STATUS_ALLOCATION_FAILED;
    line_surface_segments(segments, first, count_samples);
    project_segments_2d(segments, segments, n, axis_a, axis_b);
    int status = polyline_self_intersections(out, count, segments, n);
    free(segments);
    return status;
}

int alloc_fold_ranges(fold_ranges* ranges, int n)
{
    ranges->count = 0;
    // A closed range takes at least one opening and one later closing segment, so the n - 1
    // segments of n samples never need more than n / 2 pairs: 7 samples have 6 segments and at
    // most 3 ranges. The minimum of 1 avoids a request for zero entries.
    ranges->pairs = core_alloc_zeroed<int16_t[2]>(n > 1 ? n / 2 : 1);
    return ranges->pairs ? STATUS_OK : STATUS_ALLOCATION_FAILED;
}

int find_fold_ranges(fold_ranges* out, const cylinder_binding* first, int count)
{
    if (alloc_fold_ranges(out, count) != STATUS_OK)
        return STATUS_ALLOCATION_FAILED;
    int room = count > 1 ? count / 2 : 1;
    int inside = 0;
    // Segment indices are stored as int16_t, so the scan ends at the last index that type can
    // hold.
    for (int k = 0; k + 1 < count && out->count < room && k <= INT16_MAX; ++k) {
        point a, b;
        binding_surface_point(&a, &first[k]);
        binding_surface_point(&b, &first[k + 1]);
        vec3 step, base;
        vec3_sub(&step, &b, &a);
        vec3_sub(&base, &first[k + 1].base_position, &first[k].base_position);
        double d = vec3_dot(&step, &base);
        // A step of length zero has dot 0 and also opens a range.
        if (!inside && d <= 0.0) {
            out->pairs[out->count][0] = static_cast<int16_t>(k);
            inside = 1;
        } else if (inside && d > 0.0) {
            // The stored end is the first segment that runs forward again, not the last folded
            // one: dot signs +, -, -, + give the pair (1, 3).
            out->pairs[out->count][1] = static_cast<int16_t>(k);
            ++out->count;
            inside = 0;
        }
    }
    return STATUS_OK;
}

// ---- surface offsets ----------------------------------------------------------------

void cell_surface_offset(vec3* out, const Velmora_Cylinder* c, int32_t r, int32_t i, double u, double v,
                         const vec3* spline_point)
{
    // The sum is base(v) + offset(u, v) - spline_point. The base needs no blend in u because the
    // samples of one ring share their spline point.
    vec3 o, m, step;
    cell_offset_at(&o, c, r, i, u, v);
    const point* m0 = &cylinder_sample(c, r, i)->base_position;
    const point* m1 = &cylinder_sample(c, r, i + 1)->base_position;
    vec3_sub(&step, m1, m0);
    vec3_scale(&step, &step, v);
    vec3_add(&m, m0, &step);
    vec3_add(out, &m, &o);
    vec3_sub(out, out, spline_point);
}

double chord_to_arc_length(double radius, int32_t radial_sections, double u)
{
    // With radius 1, 4 lines and u = 0.5, the cell angle is a quarter turn: A = (0.707, 0.707), K
    // = (0.5, 0.5), and the distance is 0.293 = 1 - cos(45 degrees).
    const double w = kTwoPi / radial_sections;
    vec3 A, P0, P1, K, d;
    vec3_set(&A, radius * cos(u * w), radius * sin(u * w), 0.0);
    vec3_set(&P0, radius, 0.0, 0.0);
    vec3_set(&P1, radius * cos(w), radius * sin(w), 0.0);
    vec3_sub(&d, &P1, &P0);
    vec3_scale(&d, &d, u);
    vec3_add(&K, &P0, &d);
    return jacqueline_bouvier(&A, &K);
}

// Lengthens the offset along its own direction: with the 0.293 of a unit ring of 4 lines at
// mid-cell, a length of 0.707 becomes 1, back on the ring's arc.
void chord_to_arc(vec3* offset, double radius, int32_t radial_sections, double u)
{
    vec3 n;
    vec3_normalize(&n, offset);
    vec3_scale(&n, &n, chord_to_arc_length(radius, radial_sections, u));
    vec3_add(offset, offset, &n);
}
