// volume_tree.cpp: building the box tree over the point cache, pruning it and
// the closest-parameter search.
#include "spline_core/volume_tree.h"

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

// Squared distance from p to polyline segment j, and the best one so far.
inline void test_segment(const point* cache, int j, const vec3* p, double* best, int* best_index)
{
    double u = segment_param(&cache[j], &cache[j + 1], p);
    vec3 q;
    vec3_lerp(&q, &cache[j], &cache[j + 1], u);
    double d = vec3_distance_sq(&q, p);
    if (d < *best) {
        *best = d;
        *best_index = j;
    }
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
    volume_node* nodes = static_cast<volume_node*>(malloc(static_cast<size_t>(size) * sizeof(volume_node)));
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
    size_t n = tree->tree_size > 0 ? static_cast<size_t>(tree->tree_size) : 1;
    *out = static_cast<unsigned char*>(calloc(n, 1));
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

int closest_param_search(double* out, const _pws* spline, const point* p)
{
    const point* cache = spline->point_cache;
    int size = spline->point_cache_size;
    *out = 0.0;
    if (!cache || size < 2)
        return STATUS_POINT_CACHE_SIZE;
    double best = kLargest;
    int best_index = 0;
    if (tree_fits(spline)) {
        const volume_tree* tree = &spline->volume_tree;
        unsigned char marks[VOLUME_TREE_MAX_NODES] = {0};
        prune_volume_tree(tree, p, marks);
        for (int i = tree->tree_size / 2; i < tree->tree_size; ++i) {
            if (marks[i])
                continue;
            const box* b = &tree->tree[i].box;
            for (int j = b->start_index; j < b->end_index; ++j)
                test_segment(cache, j, p, &best, &best_index);
        }
    } else {
        // No tree for this cache: the whole polyline, with the same result.
        for (int j = 0; j + 1 < size; ++j)
            test_segment(cache, j, p, &best, &best_index);
    }
    double u = segment_param(&cache[best_index], &cache[best_index + 1], p);
    double step = static_cast<double>(size - 1);
    *out = lerp(best_index / step, (best_index + 1) / step, u);
    return STATUS_OK;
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

static double farthest_coordinate(double p, double lo, double hi)
{
    if (p < lo)
        return hi;
    if (p > hi)
        return lo;
    return fabs(p - lo) <= fabs(p - hi) ? hi : lo;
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
        out->min_point.x = fmin(out->min_point.x, q->x);
        out->min_point.y = fmin(out->min_point.y, q->y);
        out->min_point.z = fmin(out->min_point.z, q->z);
        out->max_point.x = fmax(out->max_point.x, q->x);
        out->max_point.y = fmax(out->max_point.y, q->y);
        out->max_point.z = fmax(out->max_point.z, q->z);
    }
}

void box_union(box* out, const box* a, const box* b)
{
    point lo = a->min_point, hi = a->max_point;
    lo.x = fmin(lo.x, b->min_point.x);
    lo.y = fmin(lo.y, b->min_point.y);
    lo.z = fmin(lo.z, b->min_point.z);
    hi.x = fmax(hi.x, b->max_point.x);
    hi.y = fmax(hi.y, b->max_point.y);
    hi.z = fmax(hi.z, b->max_point.z);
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
