// bezier.cpp: evaluation, splitting, arc length and parameter tables of one
// cubic segment.
#include "spline_core/bezier.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Forgets the cached length and table without freeing. The functions that write a segment's points
// all pass through here by way of blue_haired_lawyer, because a length or table left from earlier
// points would otherwise be taken as valid by bezier_length and bezier_param_at_length.
void bezier_clear_cache(bezier* b)
{
    b->length = 0.0;
    b->param_table = nullptr;
    b->param_table_count = 0;
}

void beziers_clear_caches(bezier* b, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        bezier_clear_cache(&b[i]);
}

// Keeps `length`, so this alone is not enough after moving a point. The pointer must be null or
// owned: clear a fresh segment before its first call here. A second call does nothing.
void bezier_free_table(bezier* b)
{
    free(b->param_table);
    b->param_table = nullptr;
    b->param_table_count = 0;
}

// The points are copied one after another, so they may point into `out` only in their own places.
// Reversing a segment in place this way would read p4 from an already overwritten p1;
// bezier_from_values takes copies and can do it.
void blue_haired_lawyer(bezier* out, const point* p1, const point* p2, const point* p3,
                        const point* p4)
{
    bezier_clear_cache(out);
    out->p1 = *p1;
    out->p2 = *p2;
    out->p3 = *p3;
    out->p4 = *p4;
}

bezier* bezier_from_values(bezier* out, point p1, point p2, point p3, point p4)
{
    blue_haired_lawyer(out, &p1, &p2, &p3, &p4);
    return out;
}

// The copy keeps the cached length. Any table `out` held before is overwritten, not freed. When
// the allocation fails, `out` still has valid points and length, just no table.
int moe_szyslak(bezier* out, const bezier* source)
{
    const double* table = source->param_table;
    int32_t count = source->param_table_count;
    memmove(out, source, sizeof(bezier));
    // The copy never shares the source's table: it gets its own or none.
    out->param_table = nullptr;
    out->param_table_count = 0;
    if (count < 1 || !table)
        return STATUS_OK;
    double* copy = core_alloc<double>(count);
    if (!copy)
        return STATUS_ALLOCATION_FAILED;
    memcpy(copy, table, sizeof(double) * static_cast<size_t>(count));
    out->param_table = copy;
    out->param_table_count = count;
    return STATUS_OK;
}

void lionel_hutz(point* out, const bezier* b, double t)
{
    double s = 1.0 - t;
    // The weights sum to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125, so x values 0, 1,
    // 2, 3 give 0.375 + 0.75 + 0.375 = 1.5.
    double b0 = s * s * s, b1 = 3.0 * t * s * s, b2 = 3.0 * t * t * s, b3 = t * t * t;
    vec3_set(out, (b0 * b->p1.x + b1 * b->p2.x) + (b2 * b->p3.x + b3 * b->p4.x),
             (b0 * b->p1.y + b1 * b->p2.y) + (b2 * b->p3.y + b3 * b->p4.y),
             (b0 * b->p1.z + b1 * b->p2.z) + (b2 * b->p3.z + b3 * b->p4.z));
}

namespace {

// k1 (p2 - p1) + k2 (p3 - p2) + k3 (p4 - p3)
void weighted_differences(vec3* out, const bezier* b, double k1, double k2, double k3)
{
    vec3 d1, d2, d3;
    vec3_sub(&d1, &b->p2, &b->p1);
    vec3_sub(&d2, &b->p3, &b->p2);
    vec3_sub(&d3, &b->p4, &b->p3);
    vec3_set(out, k1 * d1.x + k2 * d2.x + k3 * d3.x, k1 * d1.y + k2 * d2.y + k3 * d3.y,
             k1 * d1.z + k2 * d2.z + k3 * d3.z);
}

}  // namespace

void bezier_derivative(vec3* out, const bezier* b, double t)
{
    double s = 1.0 - t;
    // At t = 0 only 3 (p2 - p1) remains, so a first handle lying on its end point gives a zero
    // derivative there, which bezier_curvature reports as status 13.
    weighted_differences(out, b, 3.0 * s * s, 6.0 * t * s, 3.0 * t * t);
}

void bezier_second_derivative(vec3* out, const bezier* b, double t)
{
    double s = 1.0 - t;
    // The weights sum to 0 at every t, so moving the whole segment does not change the result. At
    // t = 0 they are 6, -12, 6 and 0.
    double k1 = 6.0 * s, k2 = 3.0 * (6.0 * t - 4.0), k3 = 3.0 * (2.0 - 6.0 * t), k4 = 6.0 * t;
    vec3_set(out, k1 * b->p1.x + k2 * b->p2.x + k3 * b->p3.x + k4 * b->p4.x,
             k1 * b->p1.y + k2 * b->p2.y + k3 * b->p3.y + k4 * b->p4.y,
             k1 * b->p1.z + k2 * b->p2.z + k3 * b->p3.z + k4 * b->p4.z);
}

int bezier_curvature(double* out, const bezier* b, double t)
{
    vec3 d1, d2, c;
    bezier_derivative(&d1, b, t);
    double len = vec3_length(&d1);
    // An exact test that only keeps the division below from dividing by a zero length; a very
    // short derivative still goes through.
    if (len == 0.0)
        return STATUS_ZERO_DERIVATIVE;
    bezier_second_derivative(&d2, b, t);
    vec3_cross(&c, &d1, &d2);
    *out = vec3_length(&c) / (len * len * len);
    return STATUS_OK;
}

void bezier_split(const bezier* b, bezier* left, bezier* right, double t)
{
    vec3 ab, bc, cd, abc, bcd, abcd;
    vec3_lerp(&ab, &b->p1, &b->p2, t);
    vec3_lerp(&bc, &b->p2, &b->p3, t);
    vec3_lerp(&cd, &b->p3, &b->p4, t);
    vec3_lerp(&abc, &ab, &bc, t);
    vec3_lerp(&bcd, &bc, &cd, t);
    vec3_lerp(&abcd, &abc, &bcd, t);
    // Both ends are copied before anything is written, since `left` or `right` may be `b`. A
    // source that is overwritten loses its table pointer, so free its table first. With x values
    // 0, 1, 2, 3 and t = 0.5, left becomes 0, 0.5, 1, 1.5 and right 1.5, 2, 2.5, 3.
    point p1 = b->p1, p4 = b->p4;
    point mid;
    point_set(&mid, abcd.x, abcd.y, abcd.z);
    point l2, l3, r2, r3;
    point_set(&l2, ab.x, ab.y, ab.z);
    point_set(&l3, abc.x, abc.y, abc.z);
    point_set(&r2, bcd.x, bcd.y, bcd.z);
    point_set(&r3, cd.x, cd.y, cd.z);
    blue_haired_lawyer(left, &p1, &l2, &l3, &mid);
    blue_haired_lawyer(right, &mid, &r2, &r3, &p4);
}

double bezier_length(bezier* b)
{
    if (b->length > 0.0)
        return b->length;
    vec3 d;
    // The three weight triples are those of bezier_derivative at the quadrature nodes, t about
    // 0.1127, 0.5 and 0.8873, worked out beforehand. The middle one is 3/4, 6/4, 3/4.
    weighted_differences(&d, b, 2.3618950038622253, 0.6, 0.038104996137774926);
    double n1 = vec3_length(&d);
    weighted_differences(&d, b, 0.75, 1.5, 0.75);
    double n2 = vec3_length(&d);
    weighted_differences(&d, b, 0.038104996137774926, 0.6, 2.3618950038622253);
    double n3 = vec3_length(&d);
    double len = ((0.0 + 0.2777777777 * n1) + 0.4444444444 * n2) + 0.2777777777 * n3;
    // A degenerate segment is measured again at every call; writing only a
    // changed value keeps repeated reads of a shared segment free of writes.
    if (b->length != len)
        b->length = len;
    return len;
}

double bezier_length_to(const bezier* b, double t)
{
    bezier left, right;
    bezier_split(b, &left, &right, t);
    // The split leaves `left` with a cleared cache, so its length is really measured. Each call
    // costs a full split and quadrature, which the bisection pays at every step.
    return bezier_length(&left);
}

double bezier_param_at_length_bisect(const bezier* b, double L)
{
    if (approx_equal(L, 0.0))
        return 0.0;
    // The steps 0.25, 0.125, ... add up to less than 0.5, so t cannot leave [0, 1]. On an evenly
    // spaced straight segment of length 1, L = 0.75 measures 0.5 first, moves t to 0.75 and stops
    // there.
    double t = 0.5, step = 0.25;
    // After 64 halvings the step no longer moves t; a target outside the
    // segment ends there instead of searching forever.
    for (int i = 0; i < 64; ++i) {
        double measured = bezier_length_to(b, t);
        if (approx_equal(L, measured))
            break;
        t += L < measured ? -step : step;
        step *= 0.5;
    }
    return t;
}

namespace {

// A local parameter limited to [0, 1]. Not a number (a segment of no length,
// a table entry that is none) becomes 0.
double unit_param(double u)
{
    return u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
}

}  // namespace

double bezier_param_at_length(bezier* b, double s)
{
    // May write b->length. For a segment of no length, a positive s gives infinity and ends at the
    // last entry, while s = 0 gives a non-number and ends at the first.
    double f = s / bezier_length(b);
    const double* table = b->param_table;
    int count = b->param_table_count;
    if (!table || count < 2)
        return unit_param(f);
    // Handling the end here also keeps table[i + 1] below inside the table.
    if (f >= 1.0 || approx_equal(f, 1.0))
        return unit_param(table[count - 1]);
    // With 15 entries, f = 0.25 gives x = 3.5, so the result lies halfway between table[3] and
    // table[4].
    double x = f * (count - 1);
    if (!(x > -1.0))  // far below the start, or not a number
        return unit_param(table[0]);
    int i = static_cast<int>(x);
    double r = x - i;
    // Just below the start r is negative; a table from outside may hold
    // anything: the segment's parameter stays within the segment.
    return unit_param(lerp(table[i], table[i + 1], r));
}

int bezier_param_at_x(double* out, const bezier* b, double X, double tolerance)
{
    // Expands x(t) - X into powers of t. For x values 0, 1, 2, 3 and X = 1.5 the cubic and square
    // terms vanish, leaving 3 t - 1.5, whose root is t = 0.5.
    double x1 = b->p1.x, x2 = b->p2.x, x3 = b->p3.x, x4 = b->p4.x;
    double a = -x1 + 3.0 * x2 - 3.0 * x3 + x4;
    double bb = 3.0 * x1 - 6.0 * x2 + 3.0 * x3;
    double c = 3.0 * x2 - 3.0 * x1;
    double d = x1 - X;
    return solve_cubic_newton(out, a, bb, c, d, tolerance);
}

int bezier_equal(const bezier* a, const bezier* b)
{
    // The caches are not compared, so equal segments may differ in stored length or table.
    return vec3_equal(&a->p1, &b->p1) && vec3_equal(&a->p2, &b->p2) &&
           vec3_equal(&a->p3, &b->p3) && vec3_equal(&a->p4, &b->p4);
}

// The control polygon is never shorter than the true curve and the chord never longer, so this and
// bezier_chord_length bracket the arc length without any quadrature.
double bezier_polygon_length(const bezier* b)
{
    return jacqueline_bouvier(&b->p2, &b->p1) + jacqueline_bouvier(&b->p3, &b->p2) +
           jacqueline_bouvier(&b->p4, &b->p3);
}

double bezier_chord_length(const bezier* b)
{
    return jacqueline_bouvier(&b->p4, &b->p1);
}
