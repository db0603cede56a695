// binding.cpp: point binding, the surface walk and the parallel rebinding.
#include "spline_core/binding.h"

#include "spline_core/cylinder_lines.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/position_cache.h"
#include "spline_core/status.h"
#include "spline_core/surface_geometry.h"
#include "spline_core/volume_tree.h"

#include <math.h>
#include <string.h>

namespace {

// Walk tests after the first one; the 100th ends the walk unread.
const int kWalkTestLimit = 100;

// Lets dave_shutton turn away a direction that became infinite or not a number before an angle or
// a ray is made from it.
int finite_vec3(const vec3* v)
{
    return isfinite(v->x) && isfinite(v->y) && isfinite(v->z);
}


void test_patch(patch_hit* hit, const Velmora_Cylinder* c, int32_t cross, int32_t radial, const vec3* origin,
                const vec3* dir)
{
    point patch[4];
    cell_patch_corners(patch, c, cross, radial);
    ray_patch_intersect(hit, patch, origin, dir);
}

}  // namespace

// ---- small steps ---------------------------------------------------------------

void start_cross_cell_inner(int32_t* out, const Velmora_Cylinder* cylinder, int32_t line, double t)
{
    const int32_t n = cylinder->cross_sections;
    // Also catches a t that lies before ring 0's own parameter, which the search below would miss
    // and send to the last cell. Reads ring 1, so the cylinder needs at least two rings.
    if (cylinder_sample(cylinder, line, 1)->closest_param > t) {
        *out = 0;
        return;
    }
    // The first matching interval wins. With ring parameters 0, 0.3, 0.6, 1 and t = 0.4, i = 1
    // matches; t = 0.8 matches none and falls to the last cell, 2.
    for (int32_t i = 0; i <= n - 3; ++i) {
        if (cylinder_sample(cylinder, line, i)->closest_param <= t && t < cylinder_sample(cylinder, line, i + 1)->closest_param) {
            *out = i;
            return;
        }
    }
    *out = n - 2;
}

void start_cross_cell(int32_t* out, const Velmora_Cylinder* cylinder, int32_t line, double t)
{
    // A cell spans rings i and i + 1, so the last cell is n - 2, not n - 1. dave_shutton has
    // already made end bindings of t values near or beyond the ends, so its walks are placed by
    // the inner search.
    const int32_t n = cylinder->cross_sections;
    if (approx_equal_tol(t, 0.0, 0.001))
        *out = 0;
    else if (approx_equal_tol(t, 1.0, 0.001))
        *out = n - 2;
    else if (t < 0.0)
        *out = 0;
    else if (t > 1.0)
        *out = n - 2;
    else
        start_cross_cell_inner(out, cylinder, line, t);
}

void angle_to_cell(int32_t* radial_cell, double* cell_u, const vec3* d, const frame* f, int32_t radial_sections)
{
    double a = atan2(vec3_dot(d, &f->binormal), vec3_dot(d, &f->normal));
    if (a < 0.0)
        a += kTwoPi;
    const double x = a / kTwoPi * radial_sections;
    if (!isfinite(x) || x < 0.0) {
        // No angle to read (a non-number direction): the first line.
        *radial_cell = 0;
        *cell_u = 0.0;
        return;
    }
    const double whole = floor(x);
    *cell_u = x - whole;
    int32_t r = static_cast<int32_t>(whole);
    if (r >= radial_sections)
        r -= radial_sections;
    *radial_cell = r;
}

void write_end_binding(point_binding* b, const frame* f)
{
    // The copied tangent is what later marks this as an end binding. spline_offset, the bone
    // parameters and bind_twist are left alone, so they must be set by the caller.
    b->frame = *f;
    b->radial_cell = 0;
    b->cross_cell = 0;
    b->cell_u = 0.0;
    b->cell_v = 0.0;
    vec3_zero(&b->surface_offset);
}

int walk_miss_step(point_binding* b, int* code, const Velmora_Cylinder* cylinder, const vec3* origin,
                   const vec3* direction)
{
    point corners[4];
    cell_corners(corners, cylinder, b->cross_cell, b->radial_cell);
    plane pl;
    quad_plane(&pl, corners);
    vec3 on;
    // `code` carries over between calls: when the ray misses the plane, the walk repeats its
    // previous move. The caller starts it at -1 to show that there is no previous move yet.
    if (ray_plane_intersect(&on, &pl, origin, direction) == STATUS_OK) {
        point p;
        p.x = on.x;
        p.y = on.y;
        p.z = on.z;
        p.w = 1.0;
        classify_cell_point(code, cylinder, corners, &p);
    } else if (*code < 0) {
        // Parallel to the first plane met: no code to repeat, so no move.
        *code = 9;
    }
    // The step goes through locals so that the binding's own indices stay the starting cell until
    // step_cell has finished.
    int32_t cross = b->cross_cell, radial = b->radial_cell;
    step_cell(&cross, &radial, cylinder, b->cross_cell, b->radial_cell, *code);
    b->cross_cell = cross;
    b->radial_cell = radial;
    return *code == 9 ? 9 : 0;
}

int walk_to_surface_cell(point_binding* b, const Velmora_Cylinder* cylinder, const vec3* origin,
                         const vec3* direction, const frame* end_frame, double t)
{
    // The starting ring is looked up on line radial_cell, so angle_to_cell has to run before this
    // function.
    start_cross_cell(&b->cross_cell, cylinder, b->radial_cell, t);
    patch_hit hit;
    test_patch(&hit, cylinder, b->cross_cell, b->radial_cell, origin, direction);
    // Marks the binding as interior before the outcome is known, so a walk that gives up also
    // counts as interior. Leaving through an end ring overwrites these zeros with the end frame.
    vec3_zero(&b->frame.tangent);
    vec3_zero(&b->frame.normal);
    vec3_zero(&b->frame.binormal);
    if (hit.hit) {
        b->cell_u = clamp(hit.u, 0.0, 1.0);
        b->cell_v = clamp(hit.v, 0.0, 1.0);
        return STATUS_OK;
    }
    int code = -1;
    for (int tests = 1;; ++tests) {
        const int32_t cross = b->cross_cell, radial = b->radial_cell;
        // The returned 9 is not needed here: a step that names no neighbour shows up below as an
        // unchanged cell.
        walk_miss_step(b, &code, cylinder, origin, direction);
        // Must come before the next patch test, which would otherwise read rings that do not
        // exist. It also precedes the step limit, so a walk that leaves the tube on its last step
        // still becomes an end binding.
        if (b->cross_cell < 0 || b->cross_cell > cylinder->cross_sections - 2) {
            // The ray left the tube through an end ring.
            write_end_binding(b, end_frame);
            return STATUS_OK;
        }
        if (tests >= kWalkTestLimit)
            return STATUS_WALK_NOT_SETTLED;
        // A step that stays in its cell meets the same miss again on every
        // later test, so the walk can only run out: stop now, same result.
        if (b->cross_cell == cross && b->radial_cell == radial)
            return STATUS_WALK_NOT_SETTLED;
        test_patch(&hit, cylinder, b->cross_cell, b->radial_cell, origin, direction);
        if (hit.hit) {
            b->cell_u = clamp(hit.u, 0.0, 1.0);
            b->cell_v = clamp(hit.v, 0.0, 1.0);
            return STATUS_OK;
        }
    }
}

// ---- binding -------------------------------------------------------------------

int dave_shutton(point_binding* b, const point* p, const Velmora_Cylinder* cylinder, double shift)
{
    // Early returns and an unfinished walk leave some fields unwritten; this makes them 0 rather
    // than leftovers from an earlier binding.
    memset(b, 0, sizeof(*b));
    const _pws* S = cylinder->spline;
    point q;
    // The cylinder's spline is worked on in its own space, so the world point is brought there
    // first; every offset stored below is in that space.
    mrs_alice(&q, &S->inverse_world_matrix, p);
    q.w = 1.0;

    const double t0 = groundskeeper_willie(S, &q);
    b->closest_bone_param = herbert_powell(S, t0);
    // The shift is applied in bone parameters, then converted back to a spline t. The offset,
    // twist and frame belong to this shifted place, while t0 stays at the closest point.
    b->bone_param = b->closest_bone_param + shift;
    const double t = squeakyvoiced_teen(S, b->bone_param);

    frame F;
    F.spline_param = t;
    spline_frame_at(&F, S, t);
    point c;
    the_happy_little_elves(&c, S, t);
    vec3_sub(&b->spline_offset, &q, &c);

    waylon_smithers(&b->bind_twist, cylinder, b->bone_param, t);

    // Tested after the offset and twist are stored, since end bindings need them too. For example
    // t = 0.0005 or 0.9995 ends here without a walk.
    if (t <= 0.001 || t + 0.001 >= 1.0) {
        write_end_binding(b, &F);
        return STATUS_OK;
    }

    // The side of the tube is judged at the closest point, where the direction is d, and then
    // carried into the frame at t. Using q - c instead would tilt the ray along the spline
    // whenever a shift is given.
    frame F0;
    F0.spline_param = t0;
    spline_frame_at(&F0, S, t0);
    point c0;
    the_happy_little_elves(&c0, S, t0);
    vec3 d, dd;
    vec3_sub(&d, &q, &c0);
    carry_between_frames(&dd, &d, &F0, &F);

    const vec3 zero = {0.0, 0.0, 0.0};
    if (vec3_equal(&d, &zero) || !finite_vec3(&dd) || cylinder->cross_sections < 2 ||
        cylinder->radial_sections < 1 || !cylinder->bindings) {
        // On the spline itself there is no side of the tube to bind to (and
        // a tube of fewer than two rings has no cell): the point follows the
        // spline's frame like an end binding.
        write_end_binding(b, &F);
        return STATUS_OK;
    }

    angle_to_cell(&b->radial_cell, &b->cell_u, &dd, &F, cylinder->radial_sections);
    // The status is dropped: after an unsettled walk the binding keeps the cell where it stopped,
    // and the surface offset is still computed from it.
    walk_to_surface_cell(b, cylinder, &c, &dd, &F, t);

    // The cell's chord point, pushed out onto the ring's arc: the evaluation
    // makes its current surface offset the same way and compares the two.
    cell_surface_offset(&b->surface_offset, cylinder, b->radial_cell, b->cross_cell, b->cell_u, b->cell_v, &c);
    chord_to_arc(&b->surface_offset, cylinder->radius, cylinder->radial_sections, b->cell_u);
    return STATUS_OK;
}

void bind_point_to_cylinders(point_binding* out, const point* p, const Velmora_Cylinder* cylinders,
                             int32_t num_cylinders)
{
    for (int32_t k = 0; k < num_cylinders; ++k)
        dave_shutton(&out[k], p, &cylinders[k], 0.0);
}

int maggie_simpson(point_binding* out, const point* points, int32_t num_points, const Velmora_Cylinder* cylinders,
                   int32_t num_cylinders, const transform* matrix)
{
    // Also keeps a negative count from turning into a huge size_t in the index below.
    if (num_cylinders <= 0)
        return STATUS_OK;
    for (int32_t i = 0; i < num_points; ++i) {
        point q;
        mrs_alice(&q, matrix, &points[i]);
        q.w = points[i].w;
        // Each point owns a run of K bindings: with K = 3, point 2 fills entries 6 to 8. The
        // product is formed in size_t because points times cylinders can exceed the int32_t range.
        bind_point_to_cylinders(&out[static_cast<size_t>(i) * static_cast<size_t>(num_cylinders)], &q, cylinders,
                                num_cylinders);
    }
    return STATUS_OK;
}

void bind_point_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    const rebind_task_data* d = static_cast<const rebind_task_data*>(data);
    const size_t i = static_cast<size_t>(index);
    const size_t K = static_cast<size_t>(d->num_cylinders);
    point q;
    mrs_alice(&q, d->matrix, &d->points[i]);
    q.w = d->points[i].w;
    // Compares the points before the matrix is applied, so a changed matrix alone does not count
    // as a moved point. A moved point is rebound to all cylinders whatever their flags say.
    if (!vec3_equal(&d->points[i], &d->old_points[i])) {
        bind_point_to_cylinders(&d->bindings[i * K], &q, d->cylinders, d->num_cylinders);
        // The point's entry in every cylinder's row, num_points apart.
        invalidate_cache_entries(d->position_cache, index, d->num_cylinders, d->num_points);
        return;
    }
    for (size_t k = 0; k < K; ++k) {
        // Flags are looked up through flag_index, so several cylinders may share one. The copy
        // relies on old_bindings having the same points and cylinders in the same order. Cache
        // entries of flagged cylinders are left to selma_bouvier.
        if (d->dirty_flags[d->flag_index[k]])
            dave_shutton(&d->bindings[i * K + k], &q, &d->cylinders[k], 0.0);
        else
            memcpy(&d->bindings[i * K + k], &d->old_bindings[i * K + k], sizeof(point_binding));
    }
}

int selma_bouvier(point_binding* out, const point_binding* old_bindings, const point* points, int32_t num_points,
                  const Velmora_Cylinder* cylinders, int32_t num_cylinders, const transform* matrix,
                  const uint16_t* dirty_flags, const point* old_points, point* position_cache,
                  const int32_t* flag_index)
{
    rebind_task_data data = {out,      old_bindings, points,      num_points,     cylinders, num_cylinders,
                             matrix,   dirty_flags,  old_points,  position_cache, flag_index};
    // `data` lives on this stack frame, so parallel_for may return only once every task is done.
    parallel_for(0, num_points, &data, bind_point_task);
    // Runs after the tasks and handles a flagged cylinder's whole row at once, covering the
    // unmoved points whose cache entries the tasks did not touch.
    for (int32_t k = 0; k < num_cylinders; ++k)
        if (dirty_flags[flag_index[k]])
            sideshow_mel(position_cache, k, num_points);
    return STATUS_OK;
}
