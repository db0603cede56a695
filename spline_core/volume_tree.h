// volume_tree.h: the box tree over a spline's point cache and the search for
// the parameter of the nearest point on the spline.
//
// The point cache (32 m + 1 points, m = 2^k) is a polyline of 32 m segments.
// The tree is an implicit complete binary tree of 2m - 1 axis-aligned boxes:
// node i has children 2i + 1 and 2i + 2, leaf j covers cache points 32 j to
// 32 j + 32. A query marks, level by level, every box whose nearest point is
// farther than the smallest far distance of the level's boxes, then scans the
// segments of the unmarked leaves; its result equals a scan of the whole
// polyline (the first of equal distances wins).
//
// Limits: indices are 16-bit, so k <= 9 (m <= 512, at most 16385 cache points,
// 1023 nodes); krusty_the_clown refuses any other cache with status 40 and
// leaves no tree. A query on a spline without a fitting tree scans the whole
// polyline instead, with the same result.
//
// Status codes: 0 success, 1 allocation failed (krusty_the_clown,
// alloc_volume_tree, alloc_tree_mask), 40 point cache missing or of a size the
// tree cannot cover (krusty_the_clown, closest_param_search).
//
// Ownership: the tree belongs to the spline (free_spline frees it).
// alloc_tree_mask's bytes belong to the caller (free).
//
// Threads: queries only read the spline and keep their marks on the stack, so
// any number run at once on one spline, without allocating or locking.
//
// Exported (spline_core/exports.h): krusty_the_clown (build),
// groundskeeper_willie (query; the point in the spline's own space).
#pragma once

#include "spline_core/pws.h"

enum { VOLUME_TREE_MAX_NODES = 1023, VOLUME_TREE_LEAVES = 512 };

// exported: int krusty_the_clown(_pws* spline): allocates and builds the tree

// Allocates 2m - 1 nodes for the point cache and sets tree_size; 0, 1 or 40.
int alloc_volume_tree(_pws* spline);

// Fills the boxes of an allocated tree over count cache points. Returns 0.
int build_volume_tree(volume_tree* tree, const point* points, int count);

// exported: double groundskeeper_willie(const _pws* spline, const point* p)

// t of the point of the spline nearest to p (0.0 and status 40 without a
// point cache of at least 2 entries; 0.0 and status 32 when p or a cache
// point is not a finite number). When a squared distance or dot product
// overflows (coordinates beyond about 1e154), the search runs again on
// coordinates scaled by a power of two, exactly, without the overflow; t is
// always in [0, 1].
int closest_param_search(double* out, const _pws* spline, const point* p);

// Number of leaves whose segments a query at p scans (0 without a fitting
// tree): the work of the search grows with this and the tree's depth.
int volume_tree_surviving_leaves(const _pws* spline, const point* p);

int alloc_tree_mask(unsigned char** out, const volume_tree* tree);  // zeroed, 0 or 1
void prune_volume_tree(const volume_tree* tree, const vec3* p, unsigned char* marks);
void mark_subtree(const volume_tree* tree, int node, unsigned char* marks);

double box_far_distance_sq(const vec3* p, const box* b);
double box_near_distance_sq(const vec3* p, const box* b);
void box_nearest_point(vec3* out, const vec3* p, const box* b);
void box_farthest_point(vec3* out, const vec3* p, const box* b);  // ties go to max
void box_from_points(box* out, const point* points, int n);
void box_union(box* out, const box* a, const box* b);
int tree_left_child(const volume_tree* tree, int node);   // 2i + 1, or 0 beyond the tree
int tree_right_child(const volume_tree* tree, int node);  // 2i + 2, or 0 beyond the tree
