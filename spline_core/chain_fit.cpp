// chain_fit.cpp: interpolating Bezier chains and value curves.
#include "spline_core/chain_fit.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdlib.h>

namespace {

point make_point(double x, double y, double z)
{
    point p;
    point_set(&p, x, y, z);
    return p;
}

// One straight-handled segment from a to b, handles at the nine-digit thirds.
void straight_segment(bezier* out, const point* a, const point* b)
{
    vec3 h2, h3;
    vec3_lerp(&h2, a, b, 0.333333333);
    vec3_lerp(&h3, a, b, 0.666666666);
    point p2 = make_point(h2.x, h2.y, h2.z);
    point p3 = make_point(h3.x, h3.y, h3.z);
    blue_haired_lawyer(out, a, &p2, &p3, b);
}

// Tangent offset at an end of the chain: the direction 2 e0^ + e1^ mirrored
// about the end chord e0, scaled to a third of the chord. 32 when either chord
// has (nearly) zero length.
int end_tangent(vec3* out, const vec3* e0, const vec3* e1)
{
    double l0 = vec3_length(e0), l1 = vec3_length(e1);
    if (approx_equal(l0, 0.0) || approx_equal(l1, 0.0))
        return STATUS_DEGENERATE_INPUT;
    vec3 u0, u1, dir;
    vec3_normalize(&u0, e0);
    vec3_normalize(&u1, e1);
    vec3_scale(&u0, &u0, 2.0);
    vec3_scale(&u1, &u1, 1.0);
    vec3_add(&dir, &u0, &u1);
    vec3_normalize(&dir, &dir);
    vec3_rotate_axis_angle(&dir, &dir, e0, kPi);
    vec3_scale(out, &dir, l0 / 3.0);
    return STATUS_OK;
}

// The chain through n >= 3 points on the caller's scratch (c, d and T of n
// entries): end tangents, the tridiagonal solve for the inner tangents, then
// the segments. 0, or 32 when an end chord has (nearly) zero length.
int fit_chain(bezier* out, const point* P, int n, double* c, vec3* d, vec3* T)
{
    vec3 e0, e1;
    vec3_sub(&e0, &P[1], &P[0]);
    vec3_sub(&e1, &P[2], &P[1]);
    int status = end_tangent(&T[0], &e0, &e1);
    if (status != STATUS_OK)
        return status;
    vec3_sub(&e0, &P[n - 1], &P[n - 2]);
    vec3_sub(&e1, &P[n - 2], &P[n - 3]);
    status = end_tangent(&T[n - 1], &e0, &e1);
    if (status != STATUS_OK)
        return status;

    // T[i-1] + 4 T[i] + T[i+1] = P[i+1] - P[i-1], i = 1 .. n-2, ends known.
    vec3 r;
    c[1] = -0.25;
    vec3_sub(&r, &P[2], &P[0]);
    vec3_sub(&r, &r, &T[0]);
    vec3_scale(&d[1], &r, 0.25);
    for (int i = 2; i <= n - 2; ++i) {
        c[i] = -1.0 / (c[i - 1] + 4.0);
        vec3_sub(&r, &P[i + 1], &P[i - 1]);
        vec3_sub(&r, &r, &d[i - 1]);
        vec3_scale(&d[i], &r, -c[i]);
    }
    for (int i = n - 2; i >= 1; --i) {
        vec3_scale(&r, &T[i + 1], c[i]);
        vec3_add(&T[i], &r, &d[i]);
    }

    for (int i = 0; i <= n - 2; ++i) {
        vec3 h2, h3;
        vec3_add(&h2, &P[i], &T[i]);
        vec3_sub(&h3, &P[i + 1], &T[i + 1]);
        point p2 = make_point(h2.x, h2.y, h2.z);
        point p3 = make_point(h3.x, h3.y, h3.z);
        blue_haired_lawyer(&out[i], &P[i], &p2, &p3, &P[i + 1]);
    }
    return STATUS_OK;
}

}  // namespace

int fit_beziers_through_points(bezier* out, const point* P, int16_t count)
{
    int n = count;
    if (n < 2)
        return STATUS_DEGENERATE_INPUT;
    if (n == 2) {
        straight_segment(out, &P[0], &P[1]);
        return STATUS_OK;
    }
    double* c = core_alloc<double>(n);
    vec3* d = core_alloc<vec3>(n);
    vec3* T = core_alloc<vec3>(n);
    int status = c && d && T ? fit_chain(out, P, n, c, d, T) : STATUS_ALLOCATION_FAILED;
    free(c);
    free(d);
    free(T);
    return status;
}

double ease_cosine(double x)
{
    // Rises from 0 at x = 0 through 0.5 at 0.5 to 1 at 1, with zero slope at both ends. The input
    // is not clamped, so x = 2 gives 0 again.
    return (1.0 - cos(kPi * x)) / 2.0;
}

int build_value_curve(bezier* out, const point* k, int16_t count)
{
    int n = count;
    if (n < 2)
        return STATUS_DEGENERATE_INPUT;
    if (n == 2) {
        straight_segment(out, &k[0], &k[1]);
        return STATUS_OK;
    }

    const double third = 1.0 / 3.0, two_thirds = 2.0 / 3.0;
    // The segments below are filled field by field, so their caches have to be cleared here first.
    beziers_clear_caches(out, static_cast<unsigned int>(n - 1));

    out[0].p1 = k[0];
    out[0].p1.z = 0.0;
    out[0].p2 = make_point(lerp(k[0].x, k[1].x, third), lerp(k[0].y, k[1].y, third), 0.0);

    for (int i = 1; i <= n - 2; ++i) {
        const point& prev = k[i - 1];
        const point& cur = k[i];
        const point& next = k[i + 1];
        bezier* before = &out[i - 1];
        bezier* after = &out[i];
        before->p4 = make_point(cur.x, cur.y, 0.0);
        after->p1 = make_point(cur.x, cur.y, 0.0);
        double in_x = lerp(prev.x, cur.x, two_thirds);
        double out_x = lerp(cur.x, next.x, third);
        double in_y = cur.y, out_y = cur.y;
        // Strict comparisons on both sides: a peak, a valley or a value equal to a neighbour's
        // keeps the flat handles set above.
        if ((prev.y < cur.y && cur.y < next.y) || (prev.y > cur.y && cur.y > next.y)) {
            if (next.x - prev.x == 0.0)
                return STATUS_DEGENERATE_INPUT;
            double m = (next.y - prev.y) / (next.x - prev.x);
            double f = inverse_lerp_clamped(prev.y, next.y, cur.y);
            double slope = m;
            // The factor grows from 0 to 1 as f goes from 0 to 0.4, and mirrors that above 0.6.
            // For keys (0, 0), (1, 1), (2, 10), m is 5 and f is 0.1, so the factor is about 0.146
            // and the slope about 0.73 instead of 5.
            if (f < 0.4)
                slope = m * (1.0 - cos(kPi * f / 0.4)) / 2.0;
            else if (f > 0.6)
                slope = m * (1.0 - cos(kPi * (1.0 - f) / 0.4)) / 2.0;
            // One slope serves both handles, which keeps the graph's direction continuous across
            // the key.
            in_y = cur.y - (cur.x - in_x) * slope;
            out_y = cur.y + (out_x - cur.x) * slope;
        }
        before->p3 = make_point(in_x, in_y, 0.0);
        after->p2 = make_point(out_x, out_y, 0.0);
    }

    bezier* last = &out[n - 2];
    last->p3 = make_point(lerp(k[n - 2].x, k[n - 1].x, two_thirds),
                          lerp(k[n - 2].y, k[n - 1].y, two_thirds), 0.0);
    last->p4 = k[n - 1];
    last->p4.z = 0.0;
    return STATUS_OK;
}
