// pws.cpp: lifecycle, caches and parameter lookups of a piecewise spline.
#include "spline_core/pws.h"

#include "spline_core/alloc.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/exports.h"
#include "spline_core/geometry.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Entries of a segment's parameter table (bezier.h): arc-length fractions
// 0, 1/14, ..., 1.
const int kTableCount = 15;

// A segment's length without writing into it: the stored value when there is
// one, else measured on a copy (lookups must not write into shared splines).
// Once the length cache exists every segment has been measured by its build,
// so a stored 0 is then a measured length, not a missing one.
inline double segment_length(const _pws* spline, const bezier* b)
{
    if (b->length > 0.0 || spline->length_cache)
        return b->length;
    bezier scratch = *b;
    return bezier_length(&scratch);
}

// bezier_param_at_length without writing into the segment.
double segment_param_at_length(const bezier* b, double s)
{
    bezier scratch = *b;
    return bezier_param_at_length(&scratch, s);
}

// Sum of the lengths of segments 0 .. count - 1, in order.
double lengths_before(const _pws* spline, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += segment_length(spline, &spline->beziers[i]);
    return sum;
}

int is_end(double t)
{
    return t >= 1.0 || approx_equal(t, 1.0);
}

// Copies bytes of src into a new block at *dst (null when there is nothing).
int duplicate(void** dst, const void* src, size_t bytes)
{
    *dst = nullptr;
    if (!src || bytes == 0)
        return STATUS_OK;
    void* block = core_alloc<unsigned char>(static_cast<long long>(bytes));
    if (!block)
        return STATUS_ALLOCATION_FAILED;
    memcpy(block, src, bytes);
    *dst = block;
    return STATUS_OK;
}

size_t count_bytes(int32_t count, size_t size)
{
    return count > 0 ? static_cast<size_t>(count) * size : 0;
}

// Walks the segments to the one holding arc length L (t; 1.0 beyond the end).
double param_at_length_walk(const _pws* spline, double L)
{
    int n = spline->num_beziers;
    if (n < 1 || !spline->beziers)
        return 1.0;
    double acc = 0.0;
    for (int i = 0; i < n; ++i) {
        const bezier* b = &spline->beziers[i];
        double rem = L - acc;
        double len = segment_length(spline, b);
        if (len > rem)
            return (i + segment_param_at_length(b, rem)) * (1.0 / n);
        acc += len;
    }
    return 1.0;
}

// Splits a bone parameter into bone index and fraction; 0 when b lies before
// the first bone (b is then read as 0), 1 when it names the end or beyond.
int split_bone_param(const _pws* spline, double b, int* k, double* r)
{
    if (!(b >= 0.0))
        b = 0.0;
    double whole = floor(b);
    if (whole >= spline->num_bones || !spline->bone_start_params)
        return 1;
    *k = static_cast<int>(whole);
    *r = b - whole;
    return 0;
}

// The first bone k whose range [starts[k], end_k] holds t (end_k = starts[k + 1],
// 1.0 for the last bone), by binary search: 1 and *k, or 0 when none does.
// The starts are non-decreasing and at most 1 (the record's invariant), so the
// ends are too, and the first bracketing bone is the first whose end reaches
// t, provided its start does not lie beyond t (then no bone brackets t).
int first_bone_bracketing(const double* starts, int count, double t, int* k)
{
    if (count < 1 || t != t)
        return 0;
    int lo = 0, hi = count - 1;  // the answer is in [lo, hi] if any end reaches t
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (starts[mid + 1] >= t)  // end of bone mid
            hi = mid;
        else
            lo = mid + 1;
    }
    double end = lo + 1 < count ? starts[lo + 1] : 1.0;
    if (!(starts[lo] <= t && t <= end))
        return 0;
    *k = lo;
    return 1;
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------------

void kent_brockman(_pws* spline)
{
    transform world = spline->world_matrix;
    transform inverse = spline->inverse_world_matrix;
    memset(spline, 0, sizeof(*spline));
    spline->world_matrix = world;
    spline->inverse_world_matrix = inverse;
}

void free_segments(bezier* segments, int32_t count)
{
    if (!segments)
        return;
    for (int32_t i = 0; i < count; ++i)
        bezier_free_table(&segments[i]);
    free(segments);
}

void free_spline(_pws* spline)
{
    free_segments(spline->beziers, spline->num_beziers);
    spline->beziers = nullptr;
    free(spline->point_cache);
    spline->point_cache = nullptr;
    free(spline->length_cache);
    spline->length_cache = nullptr;
    free(spline->bone_start_params);
    spline->bone_start_params = nullptr;
    free(spline->joint_frame_adjustments);
    spline->joint_frame_adjustments = nullptr;
    free(spline->frame_data);
    spline->frame_data = nullptr;
    free(spline->frame_cache);
    spline->frame_cache = nullptr;
    free(spline->volume_tree.tree);
    spline->volume_tree.tree = nullptr;
    spline->num_joint_frame_adjustments = 0;
    spline->num_beziers = 0;
}

int copy_spline(_pws* out, const _pws* source)
{
    *out = *source;
    out->beziers = nullptr;
    out->point_cache = nullptr;
    out->length_cache = nullptr;
    out->bone_start_params = nullptr;
    out->joint_frame_adjustments = nullptr;
    out->frame_data = nullptr;
    out->frame_cache = nullptr;
    out->volume_tree.tree = nullptr;

    int status = STATUS_OK;
    if (source->num_beziers > 0 && source->beziers) {
        size_t n = static_cast<size_t>(source->num_beziers);
        out->beziers = core_alloc<bezier>(static_cast<long long>(n));
        if (!out->beziers) {
            status = STATUS_ALLOCATION_FAILED;
        } else {
            // Cleared first, so a failure below never frees a table of the source.
            beziers_clear_caches(out->beziers, static_cast<unsigned int>(n));
            for (size_t i = 0; i < n && status == STATUS_OK; ++i)
                status = moe_szyslak(&out->beziers[i], &source->beziers[i]);
        }
    }
    if (status == STATUS_OK && source->point_cache_size > 0)
        status = duplicate(reinterpret_cast<void**>(&out->point_cache), source->point_cache,
                           count_bytes(source->point_cache_size, sizeof(point)));
    if (status == STATUS_OK && source->length_cache_size > 0)
        status = duplicate(reinterpret_cast<void**>(&out->length_cache), source->length_cache,
                           count_bytes(source->length_cache_size, sizeof(double)));
    if (status == STATUS_OK && source->num_bones > 0)
        status = duplicate(reinterpret_cast<void**>(&out->bone_start_params),
                           source->bone_start_params,
                           count_bytes(source->num_bones, sizeof(double)));
    if (status == STATUS_OK && source->num_joint_frame_adjustments > 0)
        status = duplicate(reinterpret_cast<void**>(&out->joint_frame_adjustments),
                           source->joint_frame_adjustments,
                           count_bytes(source->num_joint_frame_adjustments, sizeof(double)));
    if (status == STATUS_OK && source->num_frame_data > 0)
        status = duplicate(reinterpret_cast<void**>(&out->frame_data), source->frame_data,
                           count_bytes(source->num_frame_data, sizeof(frame_data)));
    if (status == STATUS_OK && source->frame_cache_size > 0)
        status = duplicate(reinterpret_cast<void**>(&out->frame_cache), source->frame_cache,
                           count_bytes(source->frame_cache_size, sizeof(frame)));
    if (status == STATUS_OK && source->volume_tree.tree_size > 0)
        status = duplicate(reinterpret_cast<void**>(&out->volume_tree.tree),
                           source->volume_tree.tree,
                           count_bytes(source->volume_tree.tree_size, sizeof(volume_node)));
    if (status != STATUS_OK)
        free_spline(out);
    return status;
}

frame_data* martin_prince(frame_data* out, const frame_data* source)
{
    *out = *source;
    return out;
}

int mayor_diamond_joe_quimby(_pws* spline, const bezier* beziers, int32_t count)
{
    bezier* copy = nullptr;
    int status = STATUS_OK;
    if (count > 0) {
        copy = core_alloc<bezier>(count);
        if (!copy) {
            status = STATUS_ALLOCATION_FAILED;
        } else {
            beziers_clear_caches(copy, static_cast<unsigned int>(count));
            for (int32_t i = 0; i < count && status == STATUS_OK; ++i)
                status = moe_szyslak(&copy[i], &beziers[i]);
            if (status != STATUS_OK) {
                free_segments(copy, count);
                copy = nullptr;
            }
        }
    }
    // The previous segments go only now: the given array may be the spline's own.
    free_segments(spline->beziers, spline->num_beziers);
    spline->beziers = copy;
    spline->num_beziers = copy ? count : 0;
    return status;
}

// ---- caches ------------------------------------------------------------------

void point_cache_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    _pws* spline = static_cast<_pws*>(data);
    int size = spline->point_cache_size;
    double t = size > 1 ? static_cast<double>(index) / static_cast<double>(size - 1) : 0.0;
    point* entry = &spline->point_cache[index];
    spline_point_exact(entry, spline, t);
    entry->w = 1.0;
}

int grampa_abraham_simpson(_pws* spline)
{
    free(spline->point_cache);
    spline->point_cache = nullptr;
    int size = spline->point_cache_size;
    if (size < 1)
        return STATUS_OK;
    point* cache = core_alloc<point>(size);
    if (!cache)
        return STATUS_ALLOCATION_FAILED;
    spline->point_cache = cache;
    parallel_for(0, size, spline, point_cache_task);
    return STATUS_OK;
}

int itchy_and_scratchy(_pws* spline)
{
    if (spline->length_cache)
        return STATUS_OK;
    int n = spline->num_beziers;
    // 30 n entries must fit the int size (and the byte count a size_t).
    if (n > INT32_MAX / 30) {
        spline->length_cache_size = 0;
        return STATUS_COUNT_TOO_LARGE;
    }
    int size = 30 * n;
    spline->length_cache_size = size;
    if (n < 1 || !spline->beziers)
        return STATUS_OK;
    double* cache = core_alloc<double>(size);
    if (!cache)
        return STATUS_ALLOCATION_FAILED;
    // Every segment is measured once, here on the building thread (so later
    // reads never write), in the order the sum of the lengths before an
    // entry's segment adds them: the running sum below is that sum.
    bezier* segments = spline->beziers;
    int summed = 0;       // segments 0 .. summed - 1 are in `before`
    double before = 0.0;  // their lengths, added from segment 0 on
    cache[0] = 0.0;
    double step = 1.0 / (size - 1);
    for (int k = 1; k < size; ++k) {
        segment_ref ref;
        spline_segment_at(&ref, spline, k * step);
        for (; summed < ref.index; ++summed)
            before += bezier_length(&segments[summed]);
        cache[k] = before + bezier_length_to(ref.segment, ref.u);
    }
    for (; summed < n; ++summed)
        bezier_length(&segments[summed]);
    spline->length_cache = cache;
    return STATUS_OK;
}

int bezier_build_param_table(bezier* b, const _pws* spline, double start)
{
    if (b->param_table)
        return STATUS_OK;
    double* table = core_alloc<double>(kTableCount);
    if (!table)
        return STATUS_ALLOCATION_FAILED;
    double L = bezier_length(b);
    table[0] = 0.0;
    // The inner entries' bisections run side by side (same results).
    double lengths[kTableCount - 2], params[kTableCount - 2];
    for (int i = 1; i < kTableCount - 1; ++i)
        lengths[i - 1] = start + i * L / 14.0;
    spline_params_at_cached_lengths(params, spline, lengths, kTableCount - 2, L * 1e-8);
    for (int i = 1; i < kTableCount - 1; ++i) {
        segment_ref ref;
        spline_segment_at(&ref, spline, params[i - 1]);
        // The spline-wide bisection stops once two steps measure within
        // 1e-8 of this segment's length; next to segments far shorter than
        // that it stops before reaching this one. The entry then comes from
        // this segment's own lengths.
        table[i] = ref.segment == b ? ref.u : bezier_param_at_length_bisect(b, i * L / 14.0);
    }
    table[kTableCount - 1] = 1.0;
    b->param_table = table;
    b->param_table_count = kTableCount;
    return STATUS_OK;
}

int build_param_tables(_pws* spline)
{
    double s = 0.0;
    for (int i = 0; i < spline->num_beziers; ++i) {
        bezier* b = &spline->beziers[i];
        int status = bezier_build_param_table(b, spline, s);
        if (status != STATUS_OK)
            return status;
        s += segment_length(spline, b);  // measured by the length cache's build
    }
    return STATUS_OK;
}

// ---- lookups -------------------------------------------------------------------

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

void spline_point_exact(point* out, const _pws* spline, double t)
{
    segment_ref ref;
    spline_segment_at(&ref, spline, t);
    if (!ref.segment) {
        vec3_zero(out);
        return;
    }
    lionel_hutz(out, ref.segment, ref.u);
}

void the_happy_little_elves(point* out, const _pws* spline, double t)
{
    // Without a point cache the point is evaluated exactly: building one here
    // would write into a spline that other threads may be reading.
    int size = spline->point_cache_size;
    if (!spline->cache_points || !spline->point_cache || size < 2) {
        spline_point_exact(out, spline, t);
        return;
    }
    const point* cache = spline->point_cache;
    if (t < 1.0 && !approx_equal(t, 1.0)) {
        double x = (size - 1) * t;
        int i = x >= 0.0 ? static_cast<int>(x) : 0;  // below 0: extrapolate the first interval
        double r = x - i;
        vec3_lerp(out, &cache[i], &cache[i + 1], r);
    } else {
        *out = cache[size - 1];
    }
}

void spline_derivative_at(vec3* out, const _pws* spline, double t)
{
    segment_ref ref;
    spline_segment_at(&ref, spline, t);
    if (!ref.segment) {
        vec3_zero(out);
        return;
    }
    bezier_derivative(out, ref.segment, ref.u);
}

double spline_length_at(const _pws* spline, double t)
{
    segment_ref ref;
    spline_segment_at(&ref, spline, t);
    if (!ref.segment)
        return 0.0;
    return lengths_before(spline, ref.index) + bezier_length_to(ref.segment, ref.u);
}

double spline_cached_length_at(const _pws* spline, double t)
{
    const double* cache = spline->length_cache;
    int size = spline->length_cache_size;
    if (!cache || size < 1)
        return 0.0;
    if (is_end(t) || size < 2)
        return cache[size - 1];
    double x = (size - 1) * t;
    int i = x > 0.0 ? static_cast<int>(x) : 0;
    double r = x - i;
    return lerp(cache[i], cache[i + 1], r);
}

double drederick_tatum(const _pws* spline)
{
    if (!spline->length_cache || spline->length_cache_size < 1)
        return 0.0;
    return spline->length_cache[spline->length_cache_size - 1];
}

double spline_length_fraction_at(const _pws* spline, double t)
{
    return spline_length_at(spline, t) / spline_length_at(spline, 1.0);
}

double spline_cached_length_fraction_at(const _pws* spline, double t)
{
    return spline_cached_length_at(spline, t) / drederick_tatum(spline);
}

double spline_param_from_segment(int index, const _pws* spline, double u)
{
    return (index + u) / spline->num_beziers;
}

namespace {

// Bisection of t in [0, 1] for the length L from the start, by the given
// length function; total is that function's length of the whole spline. A
// template, so the length function compiles into the loop.
template <double (*length_at)(const _pws*, double)>
double bisect_param_at_length(const _pws* spline, double L, double tol, double total)
{
    if (tol > total - L)
        return 1.0;
    if (tol > L)
        return 0.0;
    double t = 0.5, step = 0.25, previous = -1.0;
    for (int i = 0; i < 100; ++i) {
        double len = length_at(spline, t);
        if (approx_equal_tol(len, previous, tol))
            return t;
        t += len > L ? -step : step;
        step *= 0.5;
        previous = len;
    }
    return 0.0;
}

}  // namespace

double spline_param_at_cached_length(const _pws* spline, double L, double tol)
{
    return bisect_param_at_length<spline_cached_length_at>(spline, L, tol, drederick_tatum(spline));
}

void spline_params_at_cached_lengths(double* out, const _pws* spline, const double* L, int count,
                                     double tol)
{
    enum { kBatch = 16 };
    const double total = drederick_tatum(spline);
    for (int first = 0; first < count; first += kBatch) {
        const int m = count - first < kBatch ? count - first : kBatch;
        double t[kBatch], step[kBatch], previous[kBatch], target[kBatch];
        int open[kBatch];  // indices (into this batch) still bisecting
        int open_count = 0;
        for (int j = 0; j < m; ++j) {
            const double Lj = L[first + j];
            if (tol > total - Lj) {
                out[first + j] = 1.0;
            } else if (tol > Lj) {
                out[first + j] = 0.0;
            } else {
                t[j] = 0.5;
                step[j] = 0.25;
                previous[j] = -1.0;
                target[j] = Lj;
                open[open_count++] = j;
            }
        }
        // The steps of bisect_param_at_length, one per open bisection per round.
        for (int i = 0; i < 100 && open_count > 0; ++i) {
            int still = 0;
            for (int q = 0; q < open_count; ++q) {
                const int j = open[q];
                double len = spline_cached_length_at(spline, t[j]);
                if (approx_equal_tol(len, previous[j], tol)) {
                    out[first + j] = t[j];
                    continue;
                }
                t[j] += len > target[j] ? -step[j] : step[j];
                step[j] *= 0.5;
                previous[j] = len;
                open[still++] = j;
            }
            open_count = still;
        }
        for (int q = 0; q < open_count; ++q)
            out[first + open[q]] = 0.0;  // 100 steps without meeting the test
    }
}

double spline_param_at_length_bisect(const _pws* spline, double L, double tol)
{
    return bisect_param_at_length<spline_length_at>(spline, L, tol, spline_length_at(spline, 1.0));
}

double spline_param_at_length(const _pws* spline, double L)
{
    return param_at_length_walk(spline, L);
}

double spline_param_at_length_fraction(const _pws* spline, double f)
{
    return param_at_length_walk(spline, f * drederick_tatum(spline));
}

double squeakyvoiced_teen(const _pws* spline, double b)
{
    int k;
    double r;
    if (split_bone_param(spline, b, &k, &r))
        return 1.0;
    double total = drederick_tatum(spline);
    double s0 = spline->bone_start_params[k];
    double L0 = is_end(s0) ? total : spline_cached_length_at(spline, s0);
    double f1 = 1.0;
    if (k != spline->num_bones - 1) {
        double s1 = spline->bone_start_params[k + 1];
        f1 = is_end(s1) ? 1.0 : spline_cached_length_at(spline, s1) / total;
    }
    if (spline->num_beziers < 1)
        return 1.0;
    double f0 = L0 / total;
    return param_at_length_walk(spline, (r * (f1 - f0) + f0) * total);
}

double bone_param_to_spline_param(const _pws* spline, double b)
{
    int k;
    double r;
    if (split_bone_param(spline, b, &k, &r))
        return 1.0;
    double total = drederick_tatum(spline);
    double f0 = spline_length_fraction_at(spline, spline->bone_start_params[k]);
    double f1 = 1.0;
    if (k != spline->num_bones - 1)
        f1 = spline_length_fraction_at(spline, spline->bone_start_params[k + 1]);
    if (spline->num_beziers < 1)
        return 1.0;
    return param_at_length_walk(spline, (r * (f1 - f0) + f0) * total);
}

double herbert_powell(const _pws* spline, double t)
{
    if (approx_equal(t, 1.0))
        return spline->num_bones;
    if (approx_equal(t, 0.0))
        return 0.0;
    int nb = spline->bone_start_params ? spline->num_bones : 0;
    int k = 0;
    double start = 0.0, end = 1.0;
    int found = first_bone_bracketing(spline->bone_start_params, nb, t, &k);
    if (found) {
        start = spline->bone_start_params[k];
        end = k + 1 < nb ? spline->bone_start_params[k + 1] : 1.0;
    } else if (nb > 0) {
        // No bone brackets t: bone 0 with the last bone's range.
        k = 0;
        start = spline->bone_start_params[nb - 1];
        end = 1.0;
    }
    double total = drederick_tatum(spline);
    auto F = [&](double x) { return is_end(x) ? 1.0 : spline_cached_length_at(spline, x) / total; };
    const double from = F(start), to = F(end);
    if (from == to)
        return k;  // a bone of no length: no fraction to divide by
    return k + inverse_lerp(from, to, F(t));
}
