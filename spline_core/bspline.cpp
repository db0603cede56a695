// bspline.cpp: clamped uniform B-spline curves.
#include "spline_core/bspline.h"

#include "spline_core/alloc.h"
#include "spline_core/status.h"

#include <stdlib.h>
#include <string.h>

// Builds, evaluates and releases B-spline curves held in a caller-supplied record. bspline_init
// copies the control points, stores the degree and then builds the knots from both, so direct
// callers of the two builders must keep that order. Evaluation finds the knot span holding u,
// computes the p + 1 weights there and sums the matching control points. The evaluation functions
// write their outputs only on success.
int bspline_set_points(bspline* curve, const point* points, int n)
{
    curve->control_points = nullptr;
    curve->num_control_points = 0;
    if (n < 1)
        return STATUS_DEGENERATE_INPUT;
    point* copy = core_alloc<point>(n);
    if (!copy)
        return STATUS_ALLOCATION_FAILED;
    memcpy(copy, points, sizeof(point) * static_cast<size_t>(n));
    curve->control_points = copy;
    curve->num_control_points = n;
    return STATUS_OK;
}

int bspline_make_knots(bspline* curve)
{
    int n = curve->num_control_points, p = curve->degree;
    curve->knots = nullptr;
    curve->num_knots = 0;
    if (p < 0 || p > BSPLINE_MAX_DEGREE || n < p + 1)
        return STATUS_DEGENERATE_INPUT;
    int m = n + p + 1;
    double* knots = core_alloc<double>(m);
    if (!knots)
        return STATUS_ALLOCATION_FAILED;
    // With n = 5 and p = 2 the three loops give 0, 0, then 0, 1/3, 2/3, 1, then 1, 1: eight
    // entries, equal to m. The check n >= p + 1 keeps the divisor n - p at 1 or more.
    int k = 0;
    for (int i = 0; i < p; ++i)
        knots[k++] = 0.0;
    for (int j = 0; j <= n - p; ++j)
        knots[k++] = static_cast<double>(j) / (n - p);
    for (int i = 0; i < p; ++i)
        knots[k++] = 1.0;
    curve->knots = knots;
    curve->num_knots = m;
    return STATUS_OK;
}

int bspline_init(bspline* curve, const point* points, int n, int degree)
{
    // Cleared before anything can fail, because the bspline_free call below frees any non-null
    // pointer.
    curve->knots = nullptr;
    curve->num_knots = 0;
    int status = bspline_set_points(curve, points, n);
    curve->degree = degree;
    if (status == STATUS_OK)
        status = bspline_make_knots(curve);
    if (status != STATUS_OK)
        bspline_free(curve);
    return status;
}

void bspline_free(bspline* curve)
{
    if (curve->control_points) {
        free(curve->control_points);
        curve->control_points = nullptr;
    }
    if (curve->knots) {
        free(curve->knots);
        curve->knots = nullptr;
    }
}

int bspline_find_span(int* span, const bspline* curve, double u)
{
    const double* knot = curve->knots;
    int n = curve->num_control_points, p = curve->degree, m = curve->num_knots;
    if (!knot || m != n + p + 1)
        return STATUS_BSPLINE_PARAM_OUT_OF_RANGE;
    // This is knot[n], the first of the closing ones. No half-open interval contains u = 1, so the
    // last non-empty span takes it.
    if (u == knot[m - p - 1]) {
        *span = n - 1;
        return STATUS_OK;
    }
    for (int k = 0; k <= m - 2; ++k) {
        // Repeated knots form empty intervals that never match, so u = 0 lands in span p. A NaN
        // fails every comparison and reaches the error return.
        if (knot[k] <= u && u < knot[k + 1]) {
            *span = k;
            return STATUS_OK;
        }
    }
    return STATUS_BSPLINE_PARAM_OUT_OF_RANGE;
}

int bspline_basis(double* N, const bspline* curve, int span, double u)
{
    int p = curve->degree;
    if (p < 0 || p > BSPLINE_MAX_DEGREE)
        return STATUS_DEGENERATE_INPUT;
    const double* knot = curve->knots;
    double left[BSPLINE_MAX_DEGREE + 1], right[BSPLINE_MAX_DEGREE + 1];
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - knot[span + 1 - j];
        right[j] = knot[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The divisor is knot[span + r + 1] - knot[span + 1 - j + r], an interval that
            // includes the non-empty span, so it is above zero. For n = 5, p = 2, u = 0.5 (span 3)
            // the weights end as 0.125, 0.75, 0.125.
            double temp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
    return STATUS_OK;
}

int bspline_eval(vec3* out, const bspline* curve, double u)
{
    int span;
    int status = bspline_find_span(&span, curve, u);
    if (status != STATUS_OK)
        return status;
    int p = curve->degree;
    if (span < p || span >= curve->num_control_points)
        return STATUS_BSPLINE_PARAM_OUT_OF_RANGE;  // a knot vector not of the clamped form
    double N[BSPLINE_MAX_DEGREE + 1];
    status = bspline_basis(N, curve, span, u);
    if (status != STATUS_OK)
        return status;
    vec3 sum = {0.0, 0.0, 0.0};
    for (int r = 0; r <= p; ++r) {
        // Only points span - p to span carry weight; the range check above keeps these indices
        // inside the array.
        const point* P = &curve->control_points[span - p + r];
        sum.x += N[r] * P->x;
        sum.y += N[r] * P->y;
        sum.z += N[r] * P->z;
    }
    *out = sum;
    return STATUS_OK;
}
