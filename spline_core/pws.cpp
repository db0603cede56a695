// pws.cpp: segment mapping and length-cache lookups of a piecewise spline.
#include "spline_core/pws.h"

#include "spline_core/geometry.h"

void spline_segment_at(segment_ref* out, const _pws* spline, double t)
{
    int n = spline->num_beziers;
    if (n < 1 || !spline->beziers) {
        out->segment = nullptr;
        out->index = 0;
        out->u = 0.0;
        return;
    }
    int i;
    double u;
    if (approx_equal(t, 1.0)) {
        i = n - 1;
        u = 1.0;
    } else {
        double step = 1.0 / n;
        double x = n * t;
        // Out-of-range t stays on the first or last segment and extrapolates it.
        if (!(x >= 0.0))
            i = 0;
        else if (x >= n)
            i = n - 1;
        else
            i = static_cast<int>(x);
        u = (t - i * step) / step;
    }
    out->segment = &spline->beziers[i];
    out->index = i;
    out->u = u;
}

double spline_cached_length_at(const _pws* spline, double t)
{
    const double* cache = spline->length_cache;
    int size = spline->length_cache_size;
    if (!cache || size < 1)
        return 0.0;
    if (t >= 1.0 || approx_equal(t, 1.0) || size < 2)
        return cache[size - 1];
    double x = (size - 1) * t;
    int i = x > 0.0 ? static_cast<int>(x) : 0;
    double r = x - i;
    return lerp(cache[i], cache[i + 1], r);
}

double spline_param_at_cached_length(const _pws* spline, double L, double tol)
{
    double total = spline_cached_length_at(spline, 1.0);
    if (tol > total - L)
        return 1.0;
    if (tol > L)
        return 0.0;
    double t = 0.5, step = 0.25, previous = -1.0;
    for (int i = 0; i < 100; ++i) {
        double len = spline_cached_length_at(spline, t);
        if (approx_equal_tol(len, previous, tol))
            return t;
        t += len > L ? -step : step;
        step *= 0.5;
        previous = len;
    }
    return 0.0;
}
