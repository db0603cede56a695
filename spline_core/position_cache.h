// position_cache.h: the deformer's position cache, one cached deformed
// position per point and cylinder, and its invalidation.
//
// An entry holds the position a point bound to a cylinder was deformed to
// (spline_core/deformation.h), in the world of the spline it was made with,
// so that a later evaluation whose spline is unchanged can move it instead of
// deforming the point again. An entry whose x, y and z are all +infinity is
// invalid (it must be deformed afresh); invalidation writes only x, y and z,
// w is left as it was.
//
// Layout: one row of num_points entries per cylinder, entry (k, p) at
// k * num_points + p; the entries of point p over every cylinder are
// num_points apart.
//
// Tolerances: none; the entry test is exact (>= +infinity).
//
// Status codes: none (nothing here fails). sideshow_mel and agnes_skinner do
// nothing for a null cache or a count of 0 or less.
//
// Threads: any thread; concurrent calls must write disjoint entries (the
// binding and blending tasks each write only their own point's entries).
// Ownership: the cache belongs to the caller (the deformer's cache); nothing
// here allocates.
//
// Exported (spline_core/exports.h): sideshow_mel, agnes_skinner.
#pragma once

#include <stdint.h>

#include "spline_core/geometry.h"

// exported: void sideshow_mel(point* cache, int32_t row, int32_t count): invalidates row * count .. + count - 1
// exported: void agnes_skinner(point* cache, int32_t count): invalidates the first count entries

// 1 when x, y and z are all >= +infinity.
int cache_entry_invalid(const point* entry);
// Marks one entry invalid (w untouched).
void invalidate_cache_entry(point* entry);
// Invalidates count entries from start, stride apart (w untouched).
void invalidate_cache_entries(point* cache, int64_t start, int32_t count, int32_t stride);
