// deformation.cpp: bound-point evaluation and the blended deformation.
#include "spline_core/deformation.h"

#include "spline_core/cylinder_lines.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/position_cache.h"
#include "spline_core/status.h"

#include <math.h>

namespace {

void spline_point(point* out, const _pws* spline, double t, int use_point_cache)
{
    if (use_point_cache)
        the_happy_little_elves(out, spline, t);
    else
        spline_point_exact(out, spline, t);
}

const vec3 kZero = {0.0, 0.0, 0.0};

}  // namespace

// ---- one bound point -------------------------------------------------------------

int mary_bailey(const point_binding* binding)
{
    // Interior bindings are marked by a zero tangent in their stored frame; the comparison has a
    // tolerance, so the tangent need not be exactly zero.
    return vec3_equal(&binding->frame.tangent, &kZero) ? 1 : 0;
}

int bernice_hibbert(frame* out, const Velmora_Cylinder* cylinder, double t, double bone_param, double bind_twist)
{
    out->spline_param = t;
    spline_frame_at(out, cylinder->spline, t);
    // At bone parameter 0 or below the plain spline frame is returned, with no twist lookup.
    if (bone_param > 0.0 && !approx_equal(bone_param, 0.0)) {
        double twist = 0.0;
        waylon_smithers(&twist, cylinder, bone_param, t);
        // The axis is copied because the rotation writes into the same frame it is read from.
        // Turning about its own tangent moves only the normal and binormal.
        vec3 axis = out->tangent;
        frame_rotate_axis_angle(out, out, &axis, twist - bind_twist);
    }
    return STATUS_OK;
}

int binding_offset_through_frames(vec3* out, const point_binding* b, const Velmora_Cylinder* cylinder, double t)
{
    frame F;
    bernice_hibbert(&F, cylinder, t, b->bone_param, b->bind_twist);
    carry_between_frames(out, &b->spline_offset, &b->frame, &F);
    return STATUS_OK;
}

// Turns a twist into whole lines plus a fraction of a cell. With 10 lines, a quarter turn and
// cell_u 0.7: x = 2.5, so j = 2 and f = 0.5; v = 1.2 wraps to 0.2 and j becomes 3.
void cell_shift_by_twist(int32_t* lines, double* u, double twist_change, double cell_u, int32_t radial_sections)
{
    double d = fmod(twist_change / kTwoPi, 1.0);
    // fmod keeps the sign, so a quarter turn back (-0.25) becomes 0.75 forward. A tiny negative
    // value can round to exactly 1.0, which makes j equal to radial_sections; the caller's modulo
    // absorbs that.
    if (d < 0.0)
        d += 1.0;
    // Has to precede the integer conversion below, which is undefined for NaN.
    if (!isfinite(d))
        d = 0.0;  // a non-number twist turns nothing
    const double x = d * radial_sections;
    int32_t j = static_cast<int32_t>(x);
    const double f = x - j;
    double v = f + cell_u;
    if (v > 1.0) {
        v -= 1.0;
        j += 1;
    }
    *lines = j;
    *u = v;
}

int binding_offset_from_surface(vec3* out, const point_binding* b, const Velmora_Cylinder* cylinder, double t,
                                int use_point_cache, int use_length_cache)
{
    const int32_t N = cylinder->radial_sections;
    const double R = cylinder->radius;
    double twist = 0.0;
    cylinder_twist_at(&twist, cylinder, b->bone_param, t, use_point_cache, use_length_cache);
    int32_t j;
    double u;
    cell_shift_by_twist(&j, &u, twist - b->bind_twist, b->cell_u, N);
    int32_t r = b->radial_cell + j;
    if (r >= N)
        r %= N;

    point c;
    spline_point(&c, cylinder->spline, t, use_point_cache);
    vec3 s_now;
    cell_surface_offset(&s_now, cylinder, r, b->cross_cell, u, b->cell_v, &c);

    // The surface offset now, S, is made as at binding: the chord point of
    // the shifted cell, then pushed out onto the ring's arc by
    // chord_to_arc_length(R, N, u) along itself (exact, no tolerance). The
    // turn X = surface_offset x S is taken before that push, which does not
    // change S's direction.
    vec3 X;
    vec3_cross(&X, &b->surface_offset, &s_now);
    chord_to_arc(&s_now, R, N, u);
    // The point keeps its bind-time distance beyond the surface:
    // length = |S| + |spline_offset| - |surface_offset| (both surface offsets
    // chord corrected), whichever way the offset points.
    const double length = vec3_length(&s_now) + vec3_length(&b->spline_offset) - vec3_length(&b->surface_offset);

    vec3 dir;
    if (vec3_equal(&X, &kZero)) {
        // The surface direction has not turned (or turned right round): X is
        // zero within 1e-7 per component, so along +spline_offset when S
        // still points the bind-time way (S . surface_offset > 0), else -.
        vec3_normalize(&dir, &b->spline_offset);
        vec3_scale(out, &dir, vec3_dot(&s_now, &b->surface_offset) > 0.0 ? length : -length);
        return STATUS_OK;
    }
    vec3 axis, a, bb;
    vec3_normalize(&axis, &X);
    vec3_normalize(&a, &b->surface_offset);
    vec3_normalize(&bb, &s_now);
    vec3_rotate_axis_angle(&dir, &b->spline_offset, &axis, vec3_angle(&a, &bb));
    vec3_normalize(&dir, &dir);
    vec3_scale(out, &dir, length);
    return STATUS_OK;
}

int bone_joint_number(const _pws* spline, double b)
{
    int n = spline->frame_data ? spline->num_frame_data : 0;
    if (n < 1)
        return -1;
    double whole = b >= 0.0 ? floor(b) : 0.0;  // NaN reads as bone 0 too
    // The comparison is made in double, so a huge b is clamped before it could overflow the int.
    // With joints at entries 0, 2 and 3, b = 2.7 gives k = 2 and joint number 1.
    int k = whole < n - 1 ? static_cast<int>(whole) : n - 1;
    int number = -1;
    for (int i = 0; i <= k; ++i)
        if (spline->frame_data[i].is_joint)
            ++number;
    return number;
}

int entries_to_next_joint(const _pws* spline, int index)
{
    int n = spline->frame_data ? spline->num_frame_data : 0;
    if (index < 0)
        index = 0;
    for (int i = index + 1; i < n; ++i)
        if (spline->frame_data[i].is_joint)
            return i - index;
    // An index at or past the end gives 0 rather than a negative count.
    return n > index ? n - 1 - index : 0;
}

// The scan stops at the first match, so it relies on params in ascending order. The result can be
// one past the last entry; check it before indexing.
int frame_data_index_at_bone_param(const _pws* spline, double b)
{
    int n = spline->frame_data ? spline->num_frame_data : 0;
    double t = squeakyvoiced_teen(spline, b);
    for (int i = 0; i < n; ++i)
        if (spline->frame_data[i].param >= t)
            return i;
    return n;
}

// Works in the spline's own space until the last step, where world_matrix is applied once.
int deform_bound_point(point* out, const point_binding* b, const Velmora_Cylinder* cylinder, int use_point_cache,
                       int use_length_cache)
{
    const _pws* S = cylinder->spline;
    const double t =
        use_length_cache ? squeakyvoiced_teen(S, b->bone_param) : bone_param_to_spline_param(S, b->bone_param);
    point c;
    spline_point(&c, S, t, use_point_cache);
    vec3 o;
    if (mary_bailey(b))
        binding_offset_from_surface(&o, b, cylinder, t, use_point_cache, use_length_cache);
    else
        binding_offset_through_frames(&o, b, cylinder, t);

    const double L = use_length_cache ? spline_cached_length_at(S, t) : spline_length_at(S, t);
    double g;
    int status = value_spline_y_at(&g, &cylinder->bulge_spline, L, use_point_cache);
    if (status != STATUS_OK)
        return status;
    point q;
    // The bulge scales only the offset from the spline: g = 1 keeps it and g = 0 puts the point on
    // the spline itself.
    q.x = c.x + g * o.x;
    q.y = c.y + g * o.y;
    q.z = c.z + g * o.z;
    q.w = 1.0;
    point w;
    mrs_alice(&w, &S->world_matrix, &q);
    // Only x, y and z are copied; out's w stays as the caller left it.
    out->x = w.x;
    out->y = w.y;
    out->z = w.z;
    return STATUS_OK;
}

int otto_mann(point* out, const point_binding* binding, const Velmora_Cylinder* cylinder)
{
    return deform_bound_point(out, binding, cylinder, 1, 1);
}

// ---- blending ----------------------------------------------------------------------

namespace {

// Cylinder influence k of point p at weight w into r (left at 0 when skipped):
// the cached position moved by world_delta while it can be served, else the
// bound point deformed afresh and cached. 0, or the deformation's status.
int blend_cylinder_influence(point* r, const blend_task_data* d, const influence* inf, size_t p, size_t k, double w)
{
    point* e = &d->position_cache[k * static_cast<size_t>(d->num_points) + p];
    if (!(w > 1e-6)) {
        // Not recomputed: once the spline changed the entry can no longer
        // be served.
        if (!inf->spline_unchanged)
            invalidate_cache_entry(e);
        return STATUS_OK;
    }
    if (inf->spline_unchanged && !cache_entry_invalid(e)) {
        mrs_alice(r, &inf->world_delta, e);
        return STATUS_OK;
    }
    const int status =
        deform_bound_point(r, &d->bindings[p * static_cast<size_t>(d->bindings_per_point) + k], inf->cylinder, 1, 1);
    if (status != STATUS_OK)
        return status;
    *e = *r;
    if (!inf->rebuilt)
        mrs_alice(r, &inf->world_delta, r);
    return STATUS_OK;
}

}  // namespace

void deform_point_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    blend_task_data* d = static_cast<blend_task_data*>(data);
    const size_t p = static_cast<size_t>(index);
    const size_t n = static_cast<size_t>(d->num_influences);
    const double* weights = &d->weights[p * n];
    point* out = &d->out[p];
    out->x = out->y = out->z = 0.0;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        const influence* inf = &d->influences[i];
        const double w = weights[i];
        point r;
        r.x = r.y = r.z = 0.0;
        r.w = 1.0;
        if (inf->kind == 1) {
            if (w > 1e-6) {
                transform M;
                transform_compose(&M, &inf->first_matrix, &inf->second_matrix);
                mrs_alice(&r, &M, &d->in[p]);
            }
        } else if (inf->kind == 0) {
            const int status = blend_cylinder_influence(&r, d, inf, p, k, w);
            if (status != STATUS_OK) {
                record_parallel_failure_last(&d->failure, index, status, mutex, lock, unlock);
                return;
            }
            ++k;
        }
        out->x += w * r.x;
        out->y += w * r.y;
        out->z += w * r.z;
    }
}

int wendell_borton(point* out, const point* in, const point_binding* bindings, const influence* influences,
                   int32_t num_points, int32_t num_influences, int32_t bindings_per_point, const double* weights,
                   point* position_cache)
{
    // Every out point starts at 0 (x, y, z) in its own task.
    blend_task_data data = {out,         in,         bindings,       influences, num_points, num_influences,
                            bindings_per_point, weights, position_cache, no_parallel_failure()};
    parallel_for(0, num_points, &data, deform_point_task);
    return data.failure.status;
}
