// position_cache.cpp: the entry test and invalidation of the deformer's position cache.
#include "spline_core/position_cache.h"

#include "spline_core/exports.h"

#include <math.h>

// Both exported calls reach one strided loop that writes +infinity to x, y and z, the pattern the
// entry test looks for.
int cache_entry_invalid(const point* e)
{
    // A single finite or NaN coordinate makes the entry count as valid.
    return e->x >= INFINITY && e->y >= INFINITY && e->z >= INFINITY;
}

void invalidate_cache_entry(point* e)
{
    e->x = e->y = e->z = INFINITY;
}

void invalidate_cache_entries(point* cache, int64_t start, int32_t count, int32_t stride)
{
    for (int64_t i = 0; i < count; ++i)
        invalidate_cache_entry(&cache[start + i * stride]);
}

void sideshow_mel(point* cache, int32_t row, int32_t count)
{
    if (!cache || count <= 0)
        return;
    // Widened before multiplying: row 50000 with count 50000 starts at 2500000000, beyond int32_t.
    invalidate_cache_entries(cache, static_cast<int64_t>(row) * count, count, 1);
}

void agnes_skinner(point* cache, int32_t count)
{
    if (!cache || count <= 0)
        return;
    invalidate_cache_entries(cache, 0, count, 1);
}
