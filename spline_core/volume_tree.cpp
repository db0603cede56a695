// volume_tree.cpp: building the box tree over the point cache, pruning it and
// the closest-parameter search.
#include "spline_core/volume_tree.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"
#include "spline_core/surface_geometry.h"

#include <math.h>
#include <stdlib.h>

namespace {

const double kLn2 = 0.6931471805599453;
const double kLargest = 1.7976931348623157e308;

// m = (size - 1) / 32 when size is 32 * 2^k + 1 with 0 <= k <= 9, else 0.
int leaf_count(int size)
{
    for (int m = 1; m <= (VOLUME_TREE_MAX_NODES + 1) / 2; m *= 2)
        if (size == 32 * m + 1)
            return m;
    return 0;
}

// fmin and fmax in place: the smaller (larger) number, the number when the
// other is NaN, and for equal values the second (as x86-64's minsd and maxsd,
// and so the C library's fmin and fmax there, give).
inline double coordinate_min(double a, double b)
{
    return (a < b || b != b) ? a : b;
}

inline double coordinate_max(double a, double b)
{
    return (a > b || b != b) ? a : b;
}

inline double farthest_coordinate(double p, double lo, double hi)
{
    if (p < lo)
        return hi;
    if (p > hi)
        return lo;
    return fabs(p - lo) <= fabs(p - hi) ? hi : lo;
}

// Cache points as the search reads them: as they are, or times a power of
// two. Scaling by a power of two is exact (short of underflow), so a scaled
// search takes every decision an unscaled one takes, without its overflow.
struct Unscaled {
    const vec3& operator()(const vec3& v) const { return v; }  // no copy
};
struct Scaled {
    double s;
    vec3 operator()(const vec3& v) const { return vec3{v.x * s, v.y * s, v.z * s}; }
};

// segment_param's operations, in place: the parameter of the point of
// segment a b nearest to p, clamped to [0, 1]; 0 for a point segment. *probe
// gets a sum that is not a finite number when a step overflowed (or met a
// non-number) before the clamp could hide it.
inline double nearest_param(const vec3* a, const vec3* b, const vec3* p, double* probe)
{
    vec3 ab, ap;
    vec3_sub(&ab, b, a);
    double len_sq = vec3_dot(&ab, &ab);
    if (len_sq == 0.0) {
        *probe = 0.0;
        return 0.0;
    }
    vec3_sub(&ap, p, a);
    double along = vec3_dot(&ap, &ab);
    *probe = len_sq + fabs(along);
    return clamp(along / len_sq, 0.0, 1.0);
}

// Squared distance from p to polyline segment j, and the best one so far.
// *overflow is set when a step of it overflowed.
template <class Load>
inline void test_segment(const point* cache, int j, const vec3* p, const Load& load, double* best,
                         int* best_index, bool* overflow)
{
    const vec3& a = load(cache[j]);
    const vec3& b = load(cache[j + 1]);
    double probe;
    double u = nearest_param(&a, &b, p, &probe);
    vec3 q;
    vec3_lerp(&q, &a, &b, u);
    double d = vec3_distance_sq(&q, p);
    if (!(probe + d <= kLargest))
        *overflow = true;
    if (d < *best) {
        *best = d;
        *best_index = j;
    }
}

// Squared distances from p to the nearest and the farthest point of a box,
// as box_near_distance_sq and box_far_distance_sq compute them.
template <class Load>
inline void box_distances_sq(double* near, double* far, const vec3* p, const box* b, const Load& load)
{
    const vec3& lo = load(b->min_point);
    const vec3& hi = load(b->max_point);
    vec3 n, f;
    vec3_set(&n, clamp(p->x, lo.x, hi.x), clamp(p->y, lo.y, hi.y), clamp(p->z, lo.z, hi.z));
    vec3_set(&f, farthest_coordinate(p->x, lo.x, hi.x), farthest_coordinate(p->y, lo.y, hi.y),
             farthest_coordinate(p->z, lo.z, hi.z));
    *near = vec3_distance_sq(p, &n);
    *far = vec3_distance_sq(p, &f);
}

// The leaves prune_volume_tree leaves unmarked, in ascending order, found by
// visiting only the children of each level's survivors: node indices into
// leaves (at most VOLUME_TREE_LEAVES), their count returned. *overflow is set
// when a box distance is not a finite number (an overflow can then prune
// boxes that hold the nearest point, even all of them).
template <class Load>
int surviving_leaves(int* leaves, const volume_tree* tree, int levels, const vec3* p, const Load& load,
                     bool* overflow)
{
    int size = tree->tree_size;
    int candidates[VOLUME_TREE_LEAVES];
    double near[VOLUME_TREE_LEAVES];
    int count = 1;
    leaves[0] = 0;  // the root is never marked
    for (int d = 1; d < levels; ++d) {
        int n = 0;
        for (int q = 0; q < count; ++q) {
            int left = 2 * leaves[q] + 1;
            if (left < size)
                candidates[n++] = left;
            if (left + 1 < size)
                candidates[n++] = left + 1;
        }
        double best = kLargest;
        for (int q = 0; q < n; ++q) {
            double far;
            box_distances_sq(&near[q], &far, p, &tree->tree[candidates[q]].box, load);
            if (!(far <= kLargest))
                *overflow = true;  // near <= far, so far alone tells
            if (far < best)
                best = far;
        }
        count = 0;
        for (int q = 0; q < n; ++q)
            if (!(near[q] > best))
                leaves[count++] = candidates[q];
    }
    return count;
}

int level_count(int points)
{
    if (points / 32 < 1)
        return 0;  // log(0): no level, nothing to build
    return static_cast<int>(log(static_cast<double>(points / 32)) / kLn2 + 1.0 + 0.5);
}

// The tree fits the spline's point cache (built for it, within the limits).
int tree_fits(const _pws* spline)
{
    const volume_tree* tree = &spline->volume_tree;
    int m = leaf_count(spline->point_cache_size);
    return tree->tree && m > 0 && tree->tree_size == 2 * m - 1;
}

}  // namespace

int alloc_volume_tree(_pws* spline)
{
    free(spline->volume_tree.tree);
    spline->volume_tree.tree = nullptr;
    spline->volume_tree.tree_size = 0;
    int m = spline->point_cache ? leaf_count(spline->point_cache_size) : 0;
    if (m < 1)
        return STATUS_POINT_CACHE_SIZE;
    int size = 2 * m - 1;
    volume_node* nodes = core_alloc<volume_node>(size);
    if (!nodes)
        return STATUS_ALLOCATION_FAILED;
    spline->volume_tree.tree = nodes;
    spline->volume_tree.tree_size = static_cast<int16_t>(size);
    return STATUS_OK;
}

int krusty_the_clown(_pws* spline)
{
    int status = alloc_volume_tree(spline);
    if (status != STATUS_OK)
        return status;
    return build_volume_tree(&spline->volume_tree, spline->point_cache, spline->point_cache_size);
}

int build_volume_tree(volume_tree* tree, const point* points, int count)
{
    int levels = level_count(count);
    int size = tree->tree_size;
    for (int d = levels - 1; d >= 0; --d) {
        int first = (1 << d) - 1, last = (1 << (d + 1)) - 1;
        for (int i = first; i < last && i < size; ++i) {
            box* b = &tree->tree[i].box;
            b->index = static_cast<int16_t>(i);
            if (d == levels - 1) {
                int j = i - first;
                box_from_points(b, &points[32 * j], 33);
                b->index = static_cast<int16_t>(i);
                b->start_index = static_cast<int16_t>(32 * j);
                b->end_index = static_cast<int16_t>(32 * j + 32);
            } else {
                int left = tree_left_child(tree, i), right = tree_right_child(tree, i);
                box_union(b, &tree->tree[left].box, &tree->tree[right].box);
                b->index = static_cast<int16_t>(i);
                b->start_index = tree->tree[left].box.start_index;
                b->end_index = tree->tree[right].box.end_index;
            }
        }
    }
    return STATUS_OK;
}

int alloc_tree_mask(unsigned char** out, const volume_tree* tree)
{
    *out = core_alloc_zeroed<unsigned char>(tree->tree_size > 0 ? tree->tree_size : 0);
    return *out ? STATUS_OK : STATUS_ALLOCATION_FAILED;
}

void mark_subtree(const volume_tree* tree, int node, unsigned char* marks)
{
    marks[node] = 1;
    int left = 2 * node + 1, right = 2 * node + 2;
    if (left < tree->tree_size)
        mark_subtree(tree, left, marks);
    if (right < tree->tree_size)
        mark_subtree(tree, right, marks);
}

void prune_volume_tree(const volume_tree* tree, const vec3* p, unsigned char* marks)
{
    int size = tree->tree_size;
    if (size < 1)
        return;  // log(0): no levels to prune
    int depth = static_cast<int>(log(static_cast<double>(size)) / kLn2);
    for (int d = 1; d <= depth; ++d) {
        int first = (1 << d) - 1, last = (1 << (d + 1)) - 1;
        if (last > size)
            last = size;
        double best = kLargest;
        for (int i = first; i < last; ++i) {
            if (marks[i])
                continue;
            double far = box_far_distance_sq(p, &tree->tree[i].box);
            if (far < best)
                best = far;
        }
        for (int i = first; i < last; ++i)
            if (!marks[i] && box_near_distance_sq(p, &tree->tree[i].box) > best)
                mark_subtree(tree, i, marks);
    }
}

namespace {

// The search on points read through load (the query p already loaded): the
// best polyline segment's index and its parameter. Returns 1 when a step of
// the pruning or the segment tests overflowed (the result is then not to be
// trusted), else 0.
template <class Load>
int search_polyline(int* best_index, double* u, const _pws* spline, const vec3* p, const Load& load)
{
    const point* cache = spline->point_cache;
    int size = spline->point_cache_size;
    double best = kLargest;
    bool overflow = false;
    *best_index = 0;
    if (tree_fits(spline)) {
        const volume_tree* tree = &spline->volume_tree;
        int leaves[VOLUME_TREE_LEAVES];
        int count = surviving_leaves(leaves, tree, level_count(size), p, load, &overflow);
        for (int q = 0; q < count; ++q) {
            const box* b = &tree->tree[leaves[q]].box;
            for (int j = b->start_index; j < b->end_index; ++j)
                test_segment(cache, j, p, load, &best, best_index, &overflow);
        }
    } else {
        // No tree for this cache: the whole polyline, with the same result.
        for (int j = 0; j + 1 < size; ++j)
            test_segment(cache, j, p, load, &best, best_index, &overflow);
    }
    const vec3& a = load(cache[*best_index]);
    const vec3& b = load(cache[*best_index + 1]);
    double probe;
    *u = nearest_param(&a, &b, p, &probe);
    return overflow ? 1 : 0;
}

// Largest coordinate magnitude of the polyline: the root box's when there is
// a tree, else the cache's. Not a finite number when a coordinate is not.
double polyline_extent(const _pws* spline)
{
    double m = 0.0;
    auto take = [&m](const vec3& v) {
        double c[3] = {fabs(v.x), fabs(v.y), fabs(v.z)};
        for (double x : c)
            m = (x > m || x != x) ? x : m;
    };
    if (tree_fits(spline)) {
        take(spline->volume_tree.tree[0].box.min_point);
        take(spline->volume_tree.tree[0].box.max_point);
    }
    for (int i = 0; i < spline->point_cache_size && m == m; ++i)
        take(spline->point_cache[i]);
    return m;
}

}  // namespace

int closest_param_search(double* out, const _pws* spline, const point* p)
{
    const point* cache = spline->point_cache;
    int size = spline->point_cache_size;
    *out = 0.0;
    if (!cache || size < 2)
        return STATUS_POINT_CACHE_SIZE;
    if (!isfinite(p->x) || !isfinite(p->y) || !isfinite(p->z))
        return STATUS_DEGENERATE_INPUT;  // no nearest point to a point at infinity
    int best_index;
    double u;
    if (search_polyline(&best_index, &u, spline, p, Unscaled())) {
        // A step overflowed (inf - inf gives NaN): search again with every
        // coordinate scaled by the power of two that brings the largest to
        // 2^500, where no square or dot product can overflow. The scaling is
        // exact, so this takes every decision an unscaled search without
        // overflow would take.
        double extent = polyline_extent(spline);
        if (!isfinite(extent))
            return STATUS_DEGENERATE_INPUT;  // a cache point that is not a finite number
        extent = fmax(extent, fmax(fmax(fabs(p->x), fabs(p->y)), fabs(p->z)));
        Scaled load{ldexp(1.0, 500 - ilogb(extent))};
        const vec3 q = load(*p);
        search_polyline(&best_index, &u, spline, &q, load);
    }
    double step = static_cast<double>(size - 1);
    double t = lerp(best_index / step, (best_index + 1) / step, u);
    if (!(t >= 0.0 && t <= 1.0))
        return STATUS_DEGENERATE_INPUT;  // only a cache holding non-numbers gets here
    *out = t;
    return STATUS_OK;
}

int volume_tree_surviving_leaves(const _pws* spline, const point* p)
{
    if (!tree_fits(spline))
        return 0;
    int leaves[VOLUME_TREE_LEAVES];
    bool overflow = false;
    return surviving_leaves(leaves, &spline->volume_tree, level_count(spline->point_cache_size), p,
                            Unscaled(), &overflow);
}

double groundskeeper_willie(const _pws* spline, const point* p)
{
    double t;
    closest_param_search(&t, spline, p);
    return t;
}

// ---- boxes -------------------------------------------------------------------

void box_nearest_point(vec3* out, const vec3* p, const box* b)
{
    vec3_set(out, clamp(p->x, b->min_point.x, b->max_point.x),
             clamp(p->y, b->min_point.y, b->max_point.y),
             clamp(p->z, b->min_point.z, b->max_point.z));
}

void box_farthest_point(vec3* out, const vec3* p, const box* b)
{
    vec3_set(out, farthest_coordinate(p->x, b->min_point.x, b->max_point.x),
             farthest_coordinate(p->y, b->min_point.y, b->max_point.y),
             farthest_coordinate(p->z, b->min_point.z, b->max_point.z));
}

double box_near_distance_sq(const vec3* p, const box* b)
{
    vec3 q;
    box_nearest_point(&q, p, b);
    return vec3_distance_sq(p, &q);
}

double box_far_distance_sq(const vec3* p, const box* b)
{
    vec3 q;
    box_farthest_point(&q, p, b);
    return vec3_distance_sq(p, &q);
}

void box_from_points(box* out, const point* points, int n)
{
    if (n < 1)
        return;
    out->min_point = points[0];
    out->max_point = points[0];
    for (int i = 1; i < n; ++i) {
        const point* q = &points[i];
        out->min_point.x = coordinate_min(out->min_point.x, q->x);
        out->min_point.y = coordinate_min(out->min_point.y, q->y);
        out->min_point.z = coordinate_min(out->min_point.z, q->z);
        out->max_point.x = coordinate_max(out->max_point.x, q->x);
        out->max_point.y = coordinate_max(out->max_point.y, q->y);
        out->max_point.z = coordinate_max(out->max_point.z, q->z);
    }
}

void box_union(box* out, const box* a, const box* b)
{
    point lo = a->min_point, hi = a->max_point;
    lo.x = coordinate_min(lo.x, b->min_point.x);
    lo.y = coordinate_min(lo.y, b->min_point.y);
    lo.z = coordinate_min(lo.z, b->min_point.z);
    hi.x = coordinate_max(hi.x, b->max_point.x);
    hi.y = coordinate_max(hi.y, b->max_point.y);
    hi.z = coordinate_max(hi.z, b->max_point.z);
    out->min_point = lo;
    out->max_point = hi;
}

int tree_left_child(const volume_tree* tree, int node)
{
    int child = 2 * node + 1;
    return child < tree->tree_size ? child : 0;
}

int tree_right_child(const volume_tree* tree, int node)
{
    int child = 2 * node + 2;
    return child < tree->tree_size ? child : 0;
}
