// conversions.h: conversions between host value types and the spline core's
// plain records. The host multiplies row vectors (translation in row 3); the
// core uses column vectors, so a 3x3 block is transposed on the way across.
// None of these can fail or allocates.
#pragma once

#include "spline_core/geometry.h"

// Unit vector of an axis code: 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, any other -Z.
vec3 axisVector(int axis);
