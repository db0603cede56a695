// cylinder_relax.cpp: relaxation of a cylinder copy's surface offsets where its spline bends sharply.
#include "spline_core/cylinder_relax.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/status.h"

namespace {

const double kEuler = 2.718281828459045;
const double kThird = 0.3333333333333333;

void mean_of_two_offsets(cylinder_binding* out, const cylinder_binding* a, const cylinder_binding* b)
{
    vec3_add(&out->offset, &a->offset, &b->offset);
    vec3_scale(&out->offset, &out->offset, 0.5);
}

}  // namespace

void fill_rest_distances(rest_distance* table, const Velmora_Cylinder* cylinder)
{
    const cylinder_binding* line0 = cylinder->bindings;
    for (int m = 2; m < cylinder->cross_sections; ++m) {
        table[m].near = sqrt(vec3_distance_sq(&line0[m].base_position, &line0[m - 1].base_position));
        table[m].far = sqrt(vec3_distance_sq(&line0[m].base_position, &line0[m - 2].base_position));
    }
}

double soft_limit(double x, double k)
{
    if (k == 0.0)  // No stiffness: the limit of the curve as k goes to 0.
        return x;
    // For positive k, small excesses pass almost unchanged and large ones level off at 1 / k. With
    // k = 2, x = 0.1 gives about 0.091 and x = 3 about 0.499.
    return (1.0 - pow(kEuler, -(x * k))) / k;
}

void limit_bend(vec3* v, const vec3* ref, double a0, double cos_a0, double k)
{
    vec3 u;
    vec3_normalize(&u, v);
    double d = vec3_dot(&u, ref);
    if (!(d < cos_a0))  // within a0 (or v of length 0: d is not a number)
        return;
    if (d < -1.0)  // opposite ref, rounded past -1 (ref is unit only up to rounding)
        d = -1.0;
    double a = fast_acos(d);
    vec3 axis;
    vec3_cross(&axis, &u, ref);
    if (vec3_length(&axis) == 0.0) {
        // Exactly opposite ref: every plane through ref turns v back; take
        // the one through the coordinate axis ref leans on least.
        vec3 e = {0.0, 0.0, 0.0};
        double ax = fabs(ref->x), ay = fabs(ref->y), az = fabs(ref->z);
        if (ax <= ay && ax <= az)
            e.x = 1.0;
        else if (ay <= az)
            e.y = 1.0;
        else
            e.z = 1.0;
        vec3_cross(&axis, ref, &e);
    }
    vec3_normalize(&axis, &axis);
    double s = a0 + soft_limit(a - a0, k);
    vec3_rotate_axis_angle(v, v, &axis, a - s);
}

void relax_sample(cylinder_binding* out, const cylinder_binding* s_m2, const cylinder_binding* s_m1,
                  const cylinder_binding* s_p1, const cylinder_binding* s_p2,
                  const rest_distance* table, int m, double a0, double cos_a0, double k)
{
    double w1 = 1.0 / table[m].far;
    double w2 = 1.0 / table[m].near;
    double w3 = 1.0 / table[m + 1].near;
    double w4 = 1.0 / table[m + 2].far;
    double sum = w1 + w2 + w3 + w4;
    if (!isfinite(sum)) {
        // A neighbouring ring coincides with this one (rest distance 0, or
        // one too small to invert): the weights scaled by the smallest
        // distance, whose limit gives the coincident neighbours the whole
        // weight, shared equally.
        double d[4] = {table[m].far, table[m].near, table[m + 1].near, table[m + 2].far};
        double d_min = fmin(fmin(d[0], d[1]), fmin(d[2], d[3]));
        double w[4];
        for (int j = 0; j < 4; ++j)
            w[j] = d[j] == d_min ? 1.0 : d[j] > d_min ? d_min / d[j] : 0.0;
        w1 = w[0], w2 = w[1], w3 = w[2], w4 = w[3];
        sum = w1 + w2 + w3 + w4;
    }
    vec3 acc, term;
    vec3_scale(&acc, &s_m2->offset, w1);
    vec3_scale(&term, &s_m1->offset, w2);
    vec3_add(&acc, &acc, &term);
    vec3_scale(&term, &s_p1->offset, w3);
    vec3_add(&acc, &acc, &term);
    vec3_scale(&term, &s_p2->offset, w4);
    vec3_add(&acc, &acc, &term);
    out->offset.x = acc.x / sum;
    out->offset.y = acc.y / sum;
    out->offset.z = acc.z / sum;
    limit_bend(&out->offset, &out->normalized_original_offset, a0, cos_a0, k);
}

int relax_line_offsets(cylinder_binding* line, int n, int iterations, const rest_distance* table,
                       double a0, double cos_a0, double k)
{
    if (iterations <= 0 || n < 3)  // nothing to do; the end rules need 3 rings
        return STATUS_OK;
    cylinder_binding* copy = core_alloc<cylinder_binding>(n);
    if (!copy)
        return STATUS_ALLOCATION_FAILED;  // nothing taken, the line unchanged
    memcpy(copy, line, static_cast<size_t>(n) * sizeof(cylinder_binding));
    cylinder_binding* src = line;
    cylinder_binding* dst = copy;
    for (int pass = 0; pass < iterations; ++pass) {
        mean_of_two_offsets(&dst[1], &src[0], &src[2]);
        mean_of_two_offsets(&dst[n - 2], &src[n - 3], &src[n - 1]);
        if (n - 2 > 2) {
            for (int m = 2; m <= n - 3; ++m)
                relax_sample(&dst[m], &src[m - 2], &src[m - 1], &src[m + 1], &src[m + 2], table, m,
                             a0, cos_a0, k);
        }
        cylinder_binding* t = src;
        src = dst;
        dst = t;
    }
    if (src != line)  // the last pass wrote the copy
        memcpy(line, src, static_cast<size_t>(n) * sizeof(cylinder_binding));
    free(copy);
    return STATUS_OK;
}

// With P the base position, S the surface point, L the built offset length and
// D = S - (P + built offset) the sample's displacement from its built place:
// n is the unit normal of the plane through S spanned by the tangent and D,
// h = n . (P - S) the signed distance of P from that plane and B = P - h n
// P's foot in it. The points of the plane at distance L from P form the circle
// about B of radius r = sqrt(L^2 - h^2) (0 when |h| >= L: the plane is out of
// reach and the point becomes B); the new surface point is the circle's point
// toward S, B + r (S - B) / |S - B|. Tolerances: |D| < 1e-7 leaves the sample
// at its built place; |n| < 1e-8 (D along the tangent) gives no plane, n = 0,
// so B = P and the offset only gets length L; |S - B| < 1e-11 gives no
// direction toward S and leaves the offset as it is.
void keep_offset_length(cylinder_binding* s)
{
    const vec3* P = &s->base_position;
    vec3 S, built, D;
    vec3_add(&S, P, &s->offset);
    vec3_add(&built, P, &s->original_offset);
    vec3_sub(&D, &S, &built);
    if (approx_equal(vec3_length(&D), 0.0))
        return;
    double L = vec3_length(&s->original_offset);

    vec3 n;
    vec3_cross(&n, &s->frame.tangent, &D);
    // With n zero, h becomes 0 and B becomes P, so the steps below merely rescale the offset to L.
    if (approx_equal_tol(vec3_length(&n), 0.0, 1e-8))
        vec3_zero(&n);  // displacement along the tangent: no plane, keep the direction
    else
        vec3_normalize(&n, &n);

    vec3 PS;
    vec3_sub(&PS, P, &S);
    double h = vec3_dot(&n, &PS);
    vec3 B, hn, E;
    vec3_scale(&hn, &n, h);
    vec3_sub(&B, P, &hn);  // P's foot in the plane through S
    vec3_sub(&E, &S, &B);
    // A point of the plane at distance r from B is L away from P: L = 5 and h = 3 give r = 4. The
    // built point lies in this plane too, so h can exceed L only through rounding; r = 0 then
    // spares sqrt a negative argument.
    double r = fabs(h) < L ? sqrt(L * L - h * h) : 0.0;
    // With S on B there is no direction to move out along, so the offset stays as it is.
    if (approx_equal_tol(vec3_length(&E), 0.0, 1e-11))
        return;
    vec3 dir, q;
    vec3_normalize(&dir, &E);
    vec3_scale(&dir, &dir, r);
    vec3_add(&q, &B, &dir);
    vec3_sub(&s->offset, &q, P);
}

void mean_of_three_offsets(cylinder_binding* out, const cylinder_binding* a,
                           const cylinder_binding* b, const cylinder_binding* c)
{
    vec3 sum;
    vec3_add(&sum, &a->offset, &b->offset);
    vec3_add(&sum, &sum, &c->offset);
    vec3_scale(&out->offset, &sum, kThird);
}

namespace {

// smooth_rings on buffers already taken: lengths and copy of
// radial_sections x cross_sections entries each.
void smooth_rings_with(Velmora_Cylinder* cylinder, int passes, double* lengths, cylinder_binding* copy)
{
    int lines = cylinder->radial_sections;
    int rings = cylinder->cross_sections;
    size_t count = static_cast<size_t>(lines) * static_cast<size_t>(rings);
    cylinder_binding* samples = cylinder->bindings;
    for (size_t j = 0; j < count; ++j)
        lengths[j] = vec3_length(&samples[j].offset);
    memcpy(copy, samples, count * sizeof(cylinder_binding));

    cylinder_binding* src = samples;
    cylinder_binding* dst = copy;
    for (int pass = 0; pass < passes; ++pass) {
        for (int l = 0; l < lines; ++l) {
            int before = l == 0 ? lines - 1 : l - 1;
            int after = l == lines - 1 ? 0 : l + 1;
            for (int i = 0; i < rings; ++i)
                mean_of_three_offsets(&dst[l * rings + i], &src[before * rings + i],
                                      &src[l * rings + i], &src[after * rings + i]);
        }
        cylinder_binding* t = src;
        src = dst;
        dst = t;
    }
    if (src != samples)
        memcpy(samples, src, count * sizeof(cylinder_binding));

    for (size_t j = 0; j < count; ++j) {
        vec3* o = &samples[j].offset;
        if (vec3_length(o) == 0.0)  // cancelled out: no direction to scale along
            continue;
        vec3_normalize(o, o);
        vec3_scale(o, o, lengths[j]);
    }
}

}  // namespace

int smooth_rings(Velmora_Cylinder* cylinder, int passes)
{
    int lines = cylinder->radial_sections;
    int rings = cylinder->cross_sections;
    // With fewer than four lines the mean of three neighbours is (nearly) the
    // whole ring's mean, the same for every line: that would fold the tube
    // onto one direction, so such rings keep their offsets.
    if (lines < 4 || rings < 1)
        return STATUS_OK;
    size_t count = static_cast<size_t>(lines) * static_cast<size_t>(rings);
    double* lengths = core_alloc<double>(static_cast<long long>(count));
    cylinder_binding* copy = core_alloc<cylinder_binding>(static_cast<long long>(count));
    int status = lengths && copy ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK)
        smooth_rings_with(cylinder, passes, lengths, copy);
    free(lengths);
    free(copy);
    return status;
}

void relax_line_offsets_task(int line, void* data, void* mutex, void (*lock)(void*),
                             void (*unlock)(void*))
{
    relax_task* task = static_cast<relax_task*>(data);
    int n = task->cylinder->cross_sections;
    int status = relax_line_offsets(task->cylinder->bindings + static_cast<size_t>(line) * static_cast<size_t>(n),
                                    n, task->iterations, task->table, task->a0, task->cos_a0, task->k);
    if (status != STATUS_OK)
        record_parallel_failure(&task->failure, line, status, mutex, lock, unlock);
}

void keep_offset_length_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    Velmora_Cylinder* cylinder = static_cast<Velmora_Cylinder*>(data);
    keep_offset_length(&cylinder->bindings[index]);
}

int relax_all_lines(Velmora_Cylinder* cylinder, int iterations, const rest_distance* table,
                    double a0, double cos_a0, double k)
{
    relax_task task = {cylinder, table, iterations, a0, cos_a0, k, no_parallel_failure()};
    parallel_for(0, cylinder->radial_sections, &task, relax_line_offsets_task);
    return task.failure.status;
}

void keep_all_offset_lengths(Velmora_Cylinder* cylinder)
{
    parallel_for(0, cylinder->radial_sections * cylinder->cross_sections, cylinder,
                 keep_offset_length_task);
}

int lois_pennycandy(Velmora_Cylinder* out, const Velmora_Cylinder* in, int iterations,
                    int keep_length, double angle, double stiffness)
{
    int n = in->cross_sections;
    rest_distance* table = core_alloc<rest_distance>(n > 0 ? n : 0);
    int status = table ? STATUS_OK : STATUS_ALLOCATION_FAILED;  // out untouched then
    if (status == STATUS_OK) {
        *out = *in;
        out->bindings = nullptr;  // never the input's: a failure below must leave them alone
        status = alloc_cylinder_bindings(out);
        if (status != STATUS_OK)
            out->bindings = nullptr;
    }
    if (status == STATUS_OK) {
        size_t count = static_cast<size_t>(in->radial_sections) * static_cast<size_t>(in->cross_sections);
        if (count > 0)
            memcpy(out->bindings, in->bindings, count * sizeof(cylinder_binding));
        if (n >= 3)
            fill_rest_distances(table, in);
        status = relax_all_lines(out, iterations, table, angle, cos(angle), stiffness);
    }
    if (status == STATUS_OK) {
        if (keep_length)
            keep_all_offset_lengths(out);
        status = smooth_rings(out, 10);
    }
    free(table);
    return status;
}
