// cylinder_unfold.cpp: unfolding of a cylinder's radial lines where its spline turns sharply.
#include "spline_core/cylinder_unfold.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "spline_core/cylinder_lines.h"
#include "spline_core/exports.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/status.h"

static const double kDegrees = 57.29577951308232;

void bezier_curvature_sample(curvature_sample* out, const bezier* b, double u)
{
    vec3 d;
    bezier_derivative(&d, b, u);
    double len = vec3_length(&d);
    if (approx_equal(len, 0.0)) {  // no tangent: no curvature to speak of
        out->curvature = 0.0;
        vec3_zero(&out->direction);
        return;
    }
    vec3 d2, c;
    bezier_second_derivative(&d2, b, u);
    vec3_cross(&c, &d, &d2);
    out->curvature = vec3_length(&c) / (len * len * len);
    if (approx_equal(out->curvature, 0.0))
        vec3_zero(&out->direction);
    else
        vec3_normalize(&out->direction, &d2);
}

int near_bone_start(const _pws* spline, double t)
{
    segment_ref at;
    spline_segment_at(&at, spline, t);
    if (!at.segment || !(at.u > 0.75 || at.u < 0.25))
        return 0;
    for (int b = 1; b < spline->num_bones; ++b) {
        segment_ref start;
        spline_segment_at(&start, spline, spline->bone_start_params[b]);
        if (start.index == at.index)
            return 1;
    }
    return 0;
}

static double curvature_or_zero(const bezier* b, double u)
{
    double c;
    return bezier_curvature(&c, b, u) == STATUS_OK ? c : 0.0;
}

// Curvature at t blended across the joint a bone starts at: between the end of
// the segment before and a quarter into this one, or between three quarters
// into this one and the start of the next. 0 when that neighbour segment does
// not exist (a bone starting in the first or last segment, sampled in the
// outer quarter): the plain sample is taken then.
static int blended_curvature(curvature_sample* out, const _pws* spline, double t)
{
    segment_ref at;
    spline_segment_at(&at, spline, t);
    int s = at.index;
    int i1, i2;
    double u1, u2;
    if (at.u < 0.25) {
        i1 = s - 1, u1 = 1.0, i2 = s, u2 = 0.25;
    } else {
        i1 = s, u1 = 0.75, i2 = s + 1, u2 = 0.0;
    }
    if (i1 < 0 || i2 >= spline->num_beziers)
        return 0;
    double c1 = curvature_or_zero(&spline->beziers[i1], u1);
    double c2 = curvature_or_zero(&spline->beziers[i2], u2);
    double p1 = spline_param_from_segment(i1, spline, u1);
    double p2 = spline_param_from_segment(i2, spline, u2);
    double f = inverse_lerp_clamped(p1, p2, t);
    out->curvature = c1 + (c2 - c1) * f;
    vec3 d2, zero = {0.0, 0.0, 0.0};
    bezier_second_derivative(&d2, at.segment, at.u);
    if (vec3_equal(&d2, &zero))
        vec3_zero(&out->direction);
    else
        vec3_normalize(&out->direction, &d2);
    return 1;
}

void sample_span_task(int span, void* data, void*, void (*)(void*), void (*)(void*))
{
    span_sampling* task = (span_sampling*)data;
    const Velmora_Cylinder* cylinder = task->cylinder;
    const _pws* spline = cylinder->spline;
    const cylinder_binding* line0 = cylinder->bindings;
    double L0 = spline_cached_length_at(spline, line0[span].base_param);
    double L1 = spline_cached_length_at(spline, line0[span + 1].base_param);
    for (int k = 0; k < 10; ++k) {
        double L = L0 + (L1 - L0) * k / 10.0;
        double t = spline_param_at_length(spline, L);
        curvature_sample* out = &task->samples[10 * span + k];
        if (near_bone_start(spline, t) && blended_curvature(out, spline, t))
            continue;
        segment_ref at;
        spline_segment_at(&at, spline, t);
        bezier_curvature_sample(out, at.segment, at.u);
    }
}

void sample_all_spans(curvature_sample* samples, const Velmora_Cylinder* cylinder)
{
    int n = cylinder->cross_sections;
    span_sampling task = {cylinder, samples};
    parallel_for(0, n - 1, &task, sample_span_task);
    const _pws* spline = cylinder->spline;
    bezier_curvature_sample(&samples[10 * (n - 1)], &spline->beziers[spline->num_beziers - 1], 1.0);
}

double signed_curvature(const curvature_sample* s, const vec3* offset)
{
    if (vec3_length(offset) == 0.0)  // no direction to sign by
        return 0.0;
    vec3 u;
    vec3_normalize(&u, offset);
    return s->curvature * vec3_dot(&u, &s->direction);
}

void line_curvature_average(double* out, const cylinder_binding* line,
                            const curvature_sample* samples, int i)
{
    static const double before[6] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
    static const double after[5] = {0.1, 0.2, 0.3, 0.4, 0.5};
    double sum = 0.0;
    vec3 d, v;
    vec3_sub(&d, &line[i].original_offset, &line[i - 1].offset);
    for (int j = 0; j < 6; ++j) {
        vec3_scale(&v, &d, before[j]);
        vec3_add(&v, &line[i - 1].offset, &v);
        sum += signed_curvature(&samples[10 * i - 5 + j], &v);
    }
    vec3_sub(&d, &line[i + 1].original_offset, &line[i].offset);
    for (int j = 0; j < 5; ++j) {
        vec3_scale(&v, &d, after[j]);
        vec3_add(&v, &line[i].offset, &v);
        sum += signed_curvature(&samples[10 * i + 1 + j], &v);
    }
    *out = sum / 11.0;
}

void fill_line_weights(double* out, const cylinder_binding* line, const curvature_sample* samples,
                       int n)
{
    for (int i = 1; i <= n - 2; ++i)
        line_curvature_average(&out[i], line, samples, i);
}

int smooth_values(double* out, const double* in, int passes, int first, int last)
{
    if (last < first)  // empty range
        return STATUS_OK;
    int count = last - first + 1;
    if (passes <= 0) {
        memmove(out + first, in + first, (size_t)count * sizeof(double));
        return STATUS_OK;
    }
    double* scratch = (double*)malloc((size_t)count * sizeof(double));
    if (!scratch)
        return STATUS_ALLOCATION_FAILED;
    double in_first = in[first], in_last = in[last];
    const double* source = in;
    for (int p = 0; p < passes; ++p) {
        memcpy(scratch, source + first, (size_t)count * sizeof(double));
        const double* s = scratch - first;  // s[j] for first <= j <= last
        for (int j = first + 1; j < last; ++j)
            out[j] = (s[j - 1] + s[j] + s[j + 1]) / 3.0;
        out[first] = in_first;
        out[last] = in_last;
        source = out;
    }
    free(scratch);
    return STATUS_OK;
}

static void segment_direction(vec3* out, const segment* segments, int k)
{
    vec3_sub(out, &segments[k].end, &segments[k].start);
}

static void turn_angle_at(double* angle, const segment* segments, int k)
{
    vec3 a, b;
    segment_direction(&a, segments, k - 1);
    segment_direction(&b, segments, k);
    angle[k] = vec3_angle(&a, &b);
}

int line_turn_angles(double* change, double* angle, const segment* segments, int m, int first_pass,
                     const int32_t* moved)
{
    change[0] = 0.0;
    change[m - 1] = 0.0;
    change[m] = 0.0;
    if (first_pass) {
        angle[0] = 0.0;
        angle[m] = 0.0;
        for (int k = 1; k <= m - 1; ++k)
            turn_angle_at(angle, segments, k);
    } else {
        for (const int32_t* i = moved; *i != -1; ++i)
            if (*i >= 1 && *i <= m - 1)
                turn_angle_at(angle, segments, *i);
    }
    for (int k = 1; k <= m - 2; ++k)
        change[k] = fabs(angle[k] - angle[k + 1]) * kDegrees;
    return STATUS_OK;
}

double remap_clamped(double x, double a, double b, double c, double d)
{
    return clamp((x - a) / (b - a) * (d - c) + c, c, d);
}

void copy_line_offsets(vec3* out, const cylinder_binding* line, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = line[i].offset;
}

// The inverse-distance mean of the neighbours' surface points, or the one a
// coincident base position sits on.
static void unfold_target(vec3* out, const vec3* q_before, const vec3* q_after, double d_before,
                          double d_after)
{
    if (approx_equal(d_before, 0.0)) {
        *out = *q_before;
        return;
    }
    if (approx_equal(d_after, 0.0)) {
        *out = *q_after;
        return;
    }
    double den = 1.0 / d_before + 1.0 / d_after;
    out->x = (q_before->x / d_before + q_after->x / d_after) / den;
    out->y = (q_before->y / d_before + q_after->y / d_after) / den;
    out->z = (q_before->z / d_before + q_after->z / d_after) / den;
}

int unfold_line(Velmora_Cylinder* cylinder, int line, int passes, int weight_smoothing,
                int angle_smoothing, const curvature_sample* samples, double lo, double hi)
{
    int n = cylinder->cross_sections;
    if (n < 3)
        return STATUS_OK;
    int m = n - 1;
    cylinder_binding* S = (cylinder_binding*)malloc((size_t)n * sizeof(cylinder_binding));
    double* w = (double*)calloc((size_t)n, sizeof(double));
    vec3* offsets = (vec3*)malloc((size_t)n * sizeof(vec3));
    segment* segments = (segment*)malloc((size_t)m * sizeof(segment));
    double* angle = (double*)calloc((size_t)n, sizeof(double));
    double* change = (double*)calloc((size_t)n, sizeof(double));
    double* a = (double*)calloc((size_t)n, sizeof(double));
    int32_t* moved = (int32_t*)malloc((size_t)(n + 1) * sizeof(int32_t));
    int status = STATUS_ALLOCATION_FAILED;
    if (!S || !w || !offsets || !segments || !angle || !change || !a || !moved)
        goto done;

    copy_cylinder_line(S, cylinder, line);
    fill_line_weights(w, S, samples, n);
    status = smooth_values(w, w, weight_smoothing, 1, n - 2);
    if (status != STATUS_OK)
        goto done;

    moved[0] = -1;
    {
        double range = hi - lo;
        for (int p = 0; p < passes; ++p) {
            copy_line_offsets(offsets, S, n);
            line_surface_segments(segments, S, n);
            line_turn_angles(change, angle, segments, m, p == 0, moved);
            moved[0] = -1;
            status = smooth_values(a, change, angle_smoothing, 1, n - 3);
            if (status != STATUS_OK)
                goto done;
            a[0] = a[n - 2] = a[n - 1] = 0.0;
            int count = 0;
            for (int i = 1; i <= n - 2; ++i) {
                if (!(w[i] > 0.0))
                    continue;
                // All three surface points as they were at the start of the
                // pass: the moved offsets reach S only after the pass.
                vec3 q_before, q, q_after, target;
                vec3_add(&q_before, &S[i - 1].base_position, &S[i - 1].offset);
                vec3_add(&q, &S[i].base_position, &S[i].offset);
                vec3_add(&q_after, &S[i + 1].base_position, &S[i + 1].offset);
                double d_before = jacqueline_bouvier(&S[i - 1].base_position, &S[i].base_position);
                double d_after = jacqueline_bouvier(&S[i + 1].base_position, &S[i].base_position);
                unfold_target(&target, &q_before, &q_after, d_before, d_after);
                double ramp = (a[i] - lo) / range;
                if (isnan(ramp))  // lo == hi and a change exactly at it: not above lo
                    ramp = 0.0;
                double factor = clamp(ramp, 0.0, 1.0) * fmin(w[i], 1.0);
                vec3 step;
                vec3_sub(&step, &target, &q);
                vec3_scale(&step, &step, factor);
                vec3_add(&q, &q, &step);
                vec3_sub(&offsets[i], &q, &S[i].base_position);
                moved[count++] = i;
            }
            moved[count] = -1;
            for (int i = 0; i < n; ++i)
                S[i].offset = offsets[i];
        }
    }
    {
        cylinder_binding* dest = cylinder->bindings + (size_t)line * (size_t)n;
        for (int i = 0; i < n; ++i)
            dest[i].offset = S[i].offset;
    }
    status = STATUS_OK;
done:
    free(S);
    free(w);
    free(offsets);
    free(segments);
    free(angle);
    free(change);
    free(a);
    free(moved);
    return status;
}

void unfold_line_task(int line, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    unfold_task* task = (unfold_task*)data;
    int status = unfold_line(task->cylinder, line, task->passes, task->weight_smoothing,
                             task->angle_smoothing, task->samples, task->lo, task->hi);
    if (status != STATUS_OK) {
        lock(mutex);
        task->status = status;
        unlock(mutex);
    }
}

int scott_christian(Velmora_Cylinder* cylinder, int passes, int weight_smoothing,
                    int angle_smoothing, double lo, double hi)
{
    int n = cylinder->cross_sections;
    if (n < 3 || !cylinder->spline || cylinder->spline->num_beziers < 1)
        return STATUS_OK;  // no inner sample to move
    curvature_sample* samples =
        (curvature_sample*)malloc((size_t)(10 * n - 9) * sizeof(curvature_sample));
    if (!samples)
        return STATUS_ALLOCATION_FAILED;
    sample_all_spans(samples, cylinder);
    unfold_task task = {cylinder, samples, passes, weight_smoothing, angle_smoothing, lo, hi,
                        STATUS_OK};
    parallel_for(0, cylinder->radial_sections, &task, unfold_line_task);
    free(samples);
    return task.status;
}
