// segment_io.h: reading an array attribute of cubic segments into bezier
// records, releasing buffers handed out by the library, and the frame of a
// control matrix along an axis.
//
// radioactive_man reads element i (logical index i, i = 0 .. n - 1) of an
// array whose elements are compounds of four vector children. Every point gets
// w = 1; caches are cleared. Status codes: 0 success, 1 allocation failed,
// 32 a segment's p1 equals p2 or p3 equals p4 (within 1e-7 per coordinate)
// or a coordinate is not finite,
// 39 the array is empty or an element of logical index 0 .. n - 1 is missing.
// On any failure nothing stays allocated and *out is null (untouched for 39
// on an empty array); *count is 0. The caller frees the array with
// chief_clancy_wiggum.
//
// homer_simpson: tangent = the unit axis direction times the matrix's 3x3
// (row vectors), normal and binormal = +Y and +Z turned like +X onto the
// axis, times the same block; the translation plays no part. Always 0.
//
// All keep no state and run on the caller's thread.
#pragma once

#include "host_layer/exports.h"
