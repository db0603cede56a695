// cylinder_unfold.cpp: unfolding of a cylinder's radial lines where its spline turns sharply.
#include "spline_core/cylinder_unfold.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "spline_core/alloc.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/exports.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/status.h"

namespace {

const double kDegrees = 57.29577951308232;

}  // namespace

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
    // The direction is the whole second derivative, not just its part across the tangent. Where
    // the curvature is zero the direction is too, so signed_curvature yields 0 there.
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
    // Exactly 0.25 or 0.75 does not count as near. A null segment returns before at.u is looked
    // at, which blended_curvature relies on.
    if (!at.segment || !(at.u > 0.75 || at.u < 0.25))
        return 0;
    // Bone 0 is left out. The others are matched by segment index and not by distance, so both
    // outer quarters of a segment qualify wherever in it the bone starts.
    for (int b = 1; b < spline->num_bones; ++b) {
        segment_ref start;
        spline_segment_at(&start, spline, spline->bone_start_params[b]);
        if (start.index == at.index)
            return 1;
    }
    return 0;
}

namespace {

double curvature_or_zero(const bezier* b, double u)
{
    double c;
    return bezier_curvature(&c, b, u) == STATUS_OK ? c : 0.0;
}

// Curvature at t blended across the joint a bone starts at: between the end of
// the segment before and a quarter into this one, or between three quarters
// into this one and the start of the next. 0 when that neighbour segment does
// not exist (a bone starting in the first or last segment, sampled in the
// outer quarter): the plain sample is taken then.
int blended_curvature(curvature_sample* out, const _pws* spline, double t)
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

}  // namespace

void sample_span_task(int span, void* data, void*, void (*)(void*), void (*)(void*))
{
    span_sampling* task = static_cast<span_sampling*>(data);
    const Velmora_Cylinder* cylinder = task->cylinder;
    const _pws* spline = cylinder->spline;
    const cylinder_binding* line0 = cylinder->bindings;
    double L0 = spline_cached_length_at(spline, line0[span].base_param);
    double L1 = spline_cached_length_at(spline, line0[span + 1].base_param);
    for (int k = 0; k < CURVATURE_SAMPLES_PER_SPAN; ++k) {
        double L = L0 + (L1 - L0) * k / static_cast<double>(CURVATURE_SAMPLES_PER_SPAN);
        double t = spline_param_at_length(spline, L);
        curvature_sample* out = &task->samples[CURVATURE_SAMPLES_PER_SPAN * span + k];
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
    bezier_curvature_sample(&samples[CURVATURE_SAMPLES_PER_SPAN * (n - 1)],
                            &spline->beziers[spline->num_beziers - 1], 1.0);
}

double signed_curvature(const curvature_sample* s, const vec3* offset)
{
    if (vec3_length(offset) == 0.0)  // no direction to sign by
        return 0.0;
    vec3 u;
    vec3_normalize(&u, offset);
    // Positive when the offset points the way the curve bends, 0 when it is perpendicular:
    // curvature 2 at 60 degrees gives 1.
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
        sum += signed_curvature(&samples[CURVATURE_SAMPLES_PER_SPAN * i - 5 + j], &v);
    }
    vec3_sub(&d, &line[i + 1].original_offset, &line[i].offset);
    for (int j = 0; j < 5; ++j) {
        vec3_scale(&v, &d, after[j]);
        vec3_add(&v, &line[i].offset, &v);
        sum += signed_curvature(&samples[CURVATURE_SAMPLES_PER_SPAN * i + 1 + j], &v);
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
        memmove(out + first, in + first, static_cast<size_t>(count) * sizeof(double));
        return STATUS_OK;
    }
    double* scratch = core_alloc<double>(count);
    if (!scratch)
        return STATUS_ALLOCATION_FAILED;
    double in_first = in[first], in_last = in[last];
    const double* source = in;
    for (int p = 0; p < passes; ++p) {
        memcpy(scratch, source + first, static_cast<size_t>(count) * sizeof(double));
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

namespace {

void segment_direction(vec3* out, const segment* segments, int k)
{
    vec3_sub(out, &segments[k].end, &segments[k].start);
}

void turn_angle_at(double* angle, const segment* segments, int k)
{
    vec3 a, b;
    segment_direction(&a, segments, k - 1);
    segment_direction(&b, segments, k);
    angle[k] = vec3_angle(&a, &b);
}

}  // namespace

int line_turn_angles(double* change, double* angle, const segment* segments, int m, int first_pass,
                     const int32_t* moved)
{
    // change[k] compares the turns at k and k + 1, so the last inner sample, m - 1, has none to
    // compare with and gets 0 like the two ends.
    change[0] = 0.0;
    change[m - 1] = 0.0;
    change[m] = 0.0;
    if (first_pass) {
        angle[0] = 0.0;
        angle[m] = 0.0;
        for (int k = 1; k <= m - 1; ++k)
            turn_angle_at(angle, segments, k);
    } else {
        // Samples not listed keep the angle stored by an earlier pass, so the caller has to hand
        // in the same array every time.
        for (const int32_t* i = moved; *i != -1; ++i)
            if (*i >= 1 && *i <= m - 1)
                turn_angle_at(angle, segments, *i);
    }
    // A steady turn gives 0 however sharp it is; only a difference between consecutive turns
    // counts. Turns of 0.5 and 0.2 radians give 0.3 * 57.3, about 17.2 degrees.
    for (int k = 1; k <= m - 2; ++k)
        change[k] = fabs(angle[k] - angle[k + 1]) * kDegrees;
    return STATUS_OK;
}

double remap_clamped(double x, double a, double b, double c, double d)
{
    // Mapping 10 .. 20 to 0 .. 4 turns x = 15 into 2 and holds x = 30 at 4. a and b must differ.
    return clamp((x - a) / (b - a) * (d - c) + c, c, d);
}

void copy_line_offsets(vec3* out, const cylinder_binding* line, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = line[i].offset;
}

namespace {

// The inverse-distance mean of the neighbours' surface points, or the one a
// coincident base position sits on.
void unfold_target(vec3* out, const vec3* q_before, const vec3* q_after, double d_before,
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

// One line's private buffers, n samples (m = n - 1 segments): its copy of the
// line, the weight per sample, the new offsets, the surface segments, the
// turn angle per sample (kept across passes), the turn change and its
// smoothed copy, and the samples moved in the last pass (ended by -1).
struct line_scratch {
    cylinder_binding* S;
    double* w;
    vec3* offsets;
    segment* segments;
    double* angle;
    double* change;
    double* a;
    int32_t* moved;
};

// Every buffer taken at once; 0, or 1 when any is missing (release it anyway).
int alloc_line_scratch(line_scratch* scratch, int n)
{
    scratch->S = core_alloc<cylinder_binding>(n);
    scratch->w = core_alloc_zeroed<double>(n);
    scratch->offsets = core_alloc<vec3>(n);
    scratch->segments = core_alloc<segment>(n - 1);
    scratch->angle = core_alloc_zeroed<double>(n);
    scratch->change = core_alloc_zeroed<double>(n);
    scratch->a = core_alloc_zeroed<double>(n);
    scratch->moved = core_alloc<int32_t>(n + 1);
    return scratch->S && scratch->w && scratch->offsets && scratch->segments && scratch->angle &&
                   scratch->change && scratch->a && scratch->moved
               ? STATUS_OK
               : STATUS_ALLOCATION_FAILED;
}

void free_line_scratch(line_scratch* scratch)
{
    free(scratch->S);
    free(scratch->w);
    free(scratch->offsets);
    free(scratch->segments);
    free(scratch->angle);
    free(scratch->change);
    free(scratch->a);
    free(scratch->moved);
}

// Inner sample i moved toward the mean of its neighbours by the ramp of its
// smoothed turn change between lo and hi, capped by its weight; all three
// surface points as they were at the start of the pass (the moved offsets
// reach S only after the pass).
void unfold_sample(line_scratch* scratch, int i, double lo, double hi)
{
    const cylinder_binding* S = scratch->S;
    vec3 q_before, q, q_after, target;
    vec3_add(&q_before, &S[i - 1].base_position, &S[i - 1].offset);
    vec3_add(&q, &S[i].base_position, &S[i].offset);
    vec3_add(&q_after, &S[i + 1].base_position, &S[i + 1].offset);
    double d_before = jacqueline_bouvier(&S[i - 1].base_position, &S[i].base_position);
    double d_after = jacqueline_bouvier(&S[i + 1].base_position, &S[i].base_position);
    unfold_target(&target, &q_before, &q_after, d_before, d_after);
    double ramp = (scratch->a[i] - lo) / (hi - lo);
    if (isnan(ramp))  // lo == hi and a change exactly at it: not above lo
        ramp = 0.0;
    double factor = clamp(ramp, 0.0, 1.0) * fmin(scratch->w[i], 1.0);
    vec3 step;
    vec3_sub(&step, &target, &q);
    vec3_scale(&step, &step, factor);
    vec3_add(&q, &q, &step);
    vec3_sub(&scratch->offsets[i], &q, &S[i].base_position);
}

// One pass over a line of n >= 3 samples: the turn changes measured (all on
// the first pass, else only where the last pass moved) and smoothed, every
// sample of positive weight moved, then the new offsets brought into S.
// 0, or the status of smooth_values (S then unchanged).
int unfold_pass(line_scratch* scratch, int n, int first_pass, int angle_smoothing, double lo,
                double hi)
{
    cylinder_binding* S = scratch->S;
    copy_line_offsets(scratch->offsets, S, n);
    line_surface_segments(scratch->segments, S, n);
    line_turn_angles(scratch->change, scratch->angle, scratch->segments, n - 1, first_pass,
                     scratch->moved);
    scratch->moved[0] = -1;
    int status = smooth_values(scratch->a, scratch->change, angle_smoothing, 1, n - 3);
    if (status != STATUS_OK)
        return status;
    scratch->a[0] = scratch->a[n - 2] = scratch->a[n - 1] = 0.0;
    int count = 0;
    for (int i = 1; i <= n - 2; ++i) {
        if (!(scratch->w[i] > 0.0))
            continue;
        unfold_sample(scratch, i, lo, hi);
        scratch->moved[count++] = i;
    }
    scratch->moved[count] = -1;
    for (int i = 0; i < n; ++i)
        S[i].offset = scratch->offsets[i];
    return STATUS_OK;
}

}  // namespace

int unfold_line(Velmora_Cylinder* cylinder, int line, int passes, int weight_smoothing,
                int angle_smoothing, const curvature_sample* samples, double lo, double hi)
{
    int n = cylinder->cross_sections;
    if (n < 3)
        return STATUS_OK;
    line_scratch scratch;
    int status = alloc_line_scratch(&scratch, n);
    if (status == STATUS_OK) {
        copy_cylinder_line(scratch.S, cylinder, line);
        fill_line_weights(scratch.w, scratch.S, samples, n);
        status = smooth_values(scratch.w, scratch.w, weight_smoothing, 1, n - 2);
        scratch.moved[0] = -1;
    }
    for (int p = 0; p < passes && status == STATUS_OK; ++p)
        status = unfold_pass(&scratch, n, p == 0, angle_smoothing, lo, hi);
    if (status == STATUS_OK) {
        cylinder_binding* dest = cylinder->bindings + static_cast<size_t>(line) * static_cast<size_t>(n);
        for (int i = 0; i < n; ++i)
            dest[i].offset = scratch.S[i].offset;
    }
    free_line_scratch(&scratch);
    return status;
}

void unfold_line_task(int line, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    unfold_task* task = static_cast<unfold_task*>(data);
    int status = unfold_line(task->cylinder, line, task->passes, task->weight_smoothing,
                             task->angle_smoothing, task->samples, task->lo, task->hi);
    if (status != STATUS_OK)
        record_parallel_failure(&task->failure, line, status, mutex, lock, unlock);
}

int scott_christian(Velmora_Cylinder* cylinder, int passes, int weight_smoothing,
                    int angle_smoothing, double lo, double hi)
{
    int n = cylinder->cross_sections;
    if (n < 3 || !cylinder->spline || cylinder->spline->num_beziers < 1)
        return STATUS_OK;  // no inner sample to move
    curvature_sample* samples = core_alloc<curvature_sample>(CURVATURE_SAMPLES_PER_SPAN * (n - 1) + 1);
    if (!samples)
        return STATUS_ALLOCATION_FAILED;
    sample_all_spans(samples, cylinder);
    unfold_task task = {cylinder, samples, passes, weight_smoothing, angle_smoothing, lo, hi,
                        no_parallel_failure()};
    parallel_for(0, cylinder->radial_sections, &task, unfold_line_task);
    free(samples);
    return task.failure.status;
}
