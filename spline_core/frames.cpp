// frames.cpp: frame cache, double-reflection transport, joint frame
// adjustments and twist interpolation.
#include "spline_core/frames.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Normalised first derivative of the segment that t maps to.
void unit_tangent_at(vec3* out, const _pws* spline, double t)
{
    spline_derivative_at(out, spline, t);
    vec3_normalize(out, out);
}

}  // namespace

// Double reflection: the frame at x0 is mirrored across the step to x1, then mirrored again so
// that its tangent lands on t1. Tangents and r0 must be unit length, with r0 perpendicular to t0.
// out->spline_param is not written.
void transport_frame(frame* out, const vec3* x0, const vec3* t0, const vec3* r0, const vec3* x1,
                     const vec3* t1)
{
    vec3 d1, rL, tL, tmp;
    vec3_sub(&d1, x1, x0);
    double c1 = vec3_dot(&d1, &d1);
    if (c1 == 0.0) {
        // No step to reflect in: the smallest rotation from t0 to t1.
        frame f;
        f.tangent = *t0;
        f.normal = *r0;
        f.binormal = *r0;
        lisa_simpson(&f, t1);
        rL = f.normal;
        out->tangent = *t1;
        out->normal = rL;
        vec3_cross(&out->binormal, t1, &rL);
        return;
    }
    vec3_scale(&tmp, &d1, (2.0 / c1) * vec3_dot(&d1, r0));
    vec3_sub(&rL, r0, &tmp);
    vec3_scale(&tmp, &d1, (2.0 / c1) * vec3_dot(&d1, t0));
    vec3_sub(&tL, t0, &tmp);
    // Equal vectors would make d2 and c2 zero, and c2 divides below. Flipped, d2 is about twice
    // t1, and rL, being perpendicular to t1, passes the second reflection unchanged.
    if (vec3_equal(&tL, t1))
        vec3_scale(&tL, &tL, -1.0);
    vec3 d2, r1;
    vec3_sub(&d2, t1, &tL);
    double c2 = vec3_dot(&d2, &d2);
    vec3_scale(&tmp, &d2, (2.0 / c2) * vec3_dot(&d2, &rL));
    vec3_sub(&r1, &rL, &tmp);
    out->tangent = *t1;
    out->normal = r1;
    vec3_cross(&out->binormal, t1, &r1);
}

// Only the normal of first is carried on, with tangents taken from the spline, so first must
// already be lined up with the tangent at params[0].
void transport_frames(frame* out, const _pws* spline, int count, const double* params,
                      const frame* first)
{
    if (count < 1)
        return;
    out[0] = *first;
    point x;
    vec3 tangent, normal = first->normal;
    the_happy_little_elves(&x, spline, params[0]);
    unit_tangent_at(&tangent, spline, params[0]);
    for (int i = 1; i < count; ++i) {
        point xi;
        vec3 ti;
        the_happy_little_elves(&xi, spline, params[i]);
        unit_tangent_at(&ti, spline, params[i]);
        transport_frame(&out[i], &x, &tangent, &normal, &xi, &ti);
        x = xi;
        tangent = ti;
        normal = out[i].normal;
    }
    // Set last because out[0] came with the spline_param of first and transport_frame sets none.
    for (int i = 0; i < count; ++i)
        out[i].spline_param = params[i];
}

void lisa_simpson(frame* f, const vec3* v)
{
    double angle = vec3_angle(&f->tangent, v);
    // The negated test also stops on a NaN angle. Near zero the cross product is too short to give
    // a dependable axis, so the frame stays put and its tangent may miss v by up to 1e-5 radians.
    if (!(angle > 0.0) || approx_equal_tol(angle, 0.0, 1e-5))
        return;
    vec3 axis;
    vec3_cross(&axis, &f->tangent, v);
    vec3_normalize(&axis, &axis);
    vec3_rotate_axis_angle(&f->tangent, &f->tangent, &axis, angle);
    vec3_rotate_axis_angle(&f->normal, &f->normal, &axis, angle);
    vec3_rotate_axis_angle(&f->binormal, &f->binormal, &axis, angle);
}

int build_frame_cache(_pws* spline)
{
    int n = spline->num_beziers;
    if (n < 1 || !spline->beziers || spline->num_frame_data < 1 || !spline->frame_data)
        return STATUS_MISSING_INPUT;
    if (n > (INT32_MAX - 1) / 50)
        return STATUS_COUNT_TOO_LARGE;  // 50 n + 1 frames do not fit an int
    // 50 steps per segment plus the end sample: 2 segments give 101 frames, 0.01 apart. If
    // allocation then fails, frame_cache stays null beside this new size, which is why
    // spline_frame_at tests the pointer too.
    int size = 50 * n + 1;
    free(spline->frame_cache);
    spline->frame_cache = nullptr;
    spline->frame_cache_size = size;
    frame* cache = core_alloc<frame>(size);
    double* s = core_alloc<double>(size);
    int status = cache && s ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK) {
        double step = 1.0 / (50 * n);
        for (int i = 0; i < size; ++i)
            s[i] = i * step;
        frame F = spline->frame_data[0].frame;
        vec3 tangent;
        bezier_derivative(&tangent, &spline->beziers[0], 0.0);
        vec3_normalize(&tangent, &tangent);
        lisa_simpson(&F, &tangent);
        transport_frames(cache, spline, size, s, &F);
        spline->frame_cache = cache;  // the spline's now: released with it
        cache = nullptr;
    }
    free(s);
    free(cache);
    // Runs last because it reads the new frame cache through spline_frame_at. Its failure leaves
    // that cache in place.
    return status == STATUS_OK ? compute_joint_frame_adjustments(spline) : status;
}

void spline_frame_at(frame* out, const _pws* spline, double t)
{
    const frame* cache = spline->frame_cache;
    int size = spline->frame_cache_size;
    if (!cache || size < 1) {
        vec3_zero(&out->tangent);
        vec3_zero(&out->normal);
        vec3_zero(&out->binormal);
        return;
    }
    if (approx_equal(t, 0.0)) {
        *out = cache[0];
        return;
    }
    if (approx_equal(t, 1.0)) {
        *out = cache[size - 1];
        return;
    }
    // A t just outside [0, 1] transports from the first or last sample.
    double x = floor((size - 1) * t);
    // With 101 samples, t = 0.237 gives index 23 and transports from 0.23. NaN fails the first
    // comparison and takes sample 0.
    int i = x >= 0.0 ? (x <= size - 1 ? static_cast<int>(x) : size - 1) : 0;
    const frame* S = &cache[i];
    if (approx_equal_tol(S->spline_param, t, 1e-11)) {
        *out = *S;
        return;
    }
    point x0, x1;
    vec3 t0, t1, r0;
    the_happy_little_elves(&x0, spline, S->spline_param);
    the_happy_little_elves(&x1, spline, t);
    unit_tangent_at(&t0, spline, S->spline_param);
    unit_tangent_at(&t1, spline, t);
    vec3_normalize(&r0, &S->normal);
    // Leaves out->spline_param as the caller had it, whereas the branches that copy a sample
    // overwrite it.
    transport_frame(out, &x0, &t0, &r0, &x1, &t1);
}

int compute_joint_frame_adjustments(_pws* spline)
{
    // Slot 0 belongs to the first entry whatever its flag. The filling loop must use the same flag
    // test as this count, or k would run past the array.
    int count = 1;
    for (int i = 1; i < spline->num_frame_data; ++i)
        if (spline->frame_data[i].has_frame_adjustment)
            ++count;
    free(spline->joint_frame_adjustments);
    spline->joint_frame_adjustments = nullptr;
    spline->num_joint_frame_adjustments = count;
    double* adj = core_alloc<double>(count);
    if (!adj)
        return STATUS_ALLOCATION_FAILED;
    adj[0] = 0.0;
    int k = 1;
    for (int i = 1; i < spline->num_frame_data; ++i) {
        const frame_data* d = &spline->frame_data[i];
        if (!d->has_frame_adjustment)
            continue;
        if (d->inherit_twist) {
            // This 0 also becomes the reference for unwrapping the next slot.
            adj[k] = 0.0;
        } else {
            frame C = d->frame;
            spline_frame_at(&C, spline, d->param);
            frame S = d->frame;
            vec3 tangent, ns, nc, bc;
            unit_tangent_at(&tangent, spline, d->param);
            lisa_simpson(&S, &tangent);
            vec3_normalize(&ns, &S.normal);
            vec3_normalize(&nc, &C.normal);
            vec3_normalize(&bc, &C.binormal);
            // Signed angle about the tangent from the cached normal to the stored one, positive
            // towards the cached binormal.
            double a = atan2(vec3_dot(&ns, &bc), vec3_dot(&ns, &nc));
            if (a > kPi)
                a -= kTwoPi;
            if (a < -kPi)
                a += kTwoPi;
            // Adds whole turns until the angle lies within half a turn of the previous slot, so
            // neighbouring joints never jump by a full turn. With 3.0 before and a = -3.0, the
            // floor is -1 and the result is about 3.283.
            adj[k] = a - kTwoPi * floor((a - adj[k - 1] + kPi) / kTwoPi);
        }
        ++k;
    }
    spline->joint_frame_adjustments = adj;
    return STATUS_OK;
}

int frame_twist_at(double* out, const _pws* spline, double b, double t)
{
    if (spline->num_frame_data < 1 || !spline->frame_data)
        return STATUS_NO_BRACKETING_SAMPLES;
    const frame_data* fd = spline->frame_data;
    for (int i = 0; i < spline->num_frame_data; ++i) {
        if (approx_equal(fd[i].param, t)) {
            *out = fd[i].twist;
            return STATUS_OK;
        }
        if (fd[i].param > t) {
            if (i == 0)
                return STATUS_NO_BRACKETING_SAMPLES;
            // Blends by bone parameter, not by t; t only picks the bracketing pair, which needs
            // params in ascending order. Between twists 0.2 and 0.6 at bone parameters 1 and 2, b
            // = 1.25 gives 0.3.
            double f = inverse_lerp(herbert_powell(spline, fd[i - 1].param),
                                    herbert_powell(spline, fd[i].param), b);
            *out = lerp(fd[i - 1].twist, fd[i].twist, f);
            return STATUS_OK;
        }
    }
    return STATUS_NO_BRACKETING_SAMPLES;
}

int frames_between_count(const _pws* spline, double t_start, double t_end)
{
    if (spline->num_beziers < 1)
        return 0;
    double step = 1.0 / (50 * spline->num_beziers);
    // With 2 segments, 0.5 to 0.75 is 25 steps, so 26 frames. A span that is not a whole number of
    // steps rounds up, putting the last sample past t_end. NaN, oversized or clearly reversed
    // spans give 0.
    double m = ceil((t_end - t_start) / step + 1.0);
    return m >= 1.0 && m < 2147483647.0 ? static_cast<int>(m) : 0;
}

int frames_between(frame* out, const _pws* spline, double t_start, double t_end,
                   const frame* first, const frame* end)
{
    int m = frames_between_count(spline, t_start, t_end);
    if (m < 1)
        return STATUS_OK;
    double step = 1.0 / (50 * spline->num_beziers);
    double* s = core_alloc<double>(m);
    if (!s)
        return STATUS_ALLOCATION_FAILED;
    for (int i = 0; i < m; ++i)
        s[i] = i * step + t_start;
    transport_frames(out, spline, m, s, first);
    // The transported frames reach the end with their own roll; a is the turn about end's tangent
    // that brings the last normal onto end's, hence the sign change below.
    double a = vec3_angle(&end->normal, &out[m - 1].normal);
    vec3 c;
    vec3_cross(&c, &end->normal, &out[m - 1].normal);
    if (vec3_dot(&c, &end->tangent) > 0.0)
        a = -a;
    auto cached = [spline](double t) {
        return t >= 1.0 || approx_equal(t, 1.0) ? drederick_tatum(spline)
                                                 : spline_cached_length_at(spline, t);
    };
    double L0 = cached(t_start), L1 = cached(t_end);
    for (int i = 0; i < m; ++i) {
        // Spreads the correction by arc length rather than by t: none at t_start, all of a at
        // t_end.
        double twist = lerp(0.0, a, inverse_lerp(L0, L1, cached(s[i])));
        // Copied because the rotation writes to the same frame it reads.
        vec3 axis = out[i].tangent;
        frame_rotate_axis_angle(&out[i], &out[i], &axis, twist);
    }
    free(s);
    return STATUS_OK;
}
