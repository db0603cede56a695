// conversions.h: conversions between host value types and the spline core's
// plain records.
//
// The host multiplies row vectors from the left (p * M, translation in row 3,
// matrix[row][column]); the core maps column vectors (R p + t). Crossing over
// therefore transposes the upper-left 3x3 block: R[r][c] = M[c][r], and the
// translation is M[3][0..2]. Frames cross without a transpose: a frame's
// tangent, normal and binormal are a host matrix's rows 0, 1 and 2.
//
// All are pure and safe from any thread. None can fail, and none allocates
// except formatMString (its buffer is released before it returns).
#pragma once

#include "spline_core/geometry.h"

#include <maya/MMatrix.h>
#include <maya/MString.h>

// rotation_matrix = transpose of M's upper-left 3x3, translation = row 3.
transform transformFromMatrix(const MMatrix& M);

// The identity with its upper-left 3x3 = transpose of rotation_matrix and
// row 3 = translation; column 3 stays (0, 0, 0, 1).
MMatrix matrixFromTransform(const transform& T);

// The same 3x3 block transformFromMatrix writes: out->m[r][c] = M[c][r].
void matrixTo3x3(mat3* out, const MMatrix& M);

// Row 3, columns 0..2 of a host matrix given as 16 doubles, row by row.
void matrixTranslation(double out[3], const double M[16]);

// tangent = row 0, normal = row 1, binormal = row 2 of a host matrix given as
// 16 doubles (not transposed); out's spline_param is untouched.
void matrixToRows3x3(frame* out, const double M[16]);

// The identity with rows 0, 1, 2 = tangent, normal, binormal; spline_param is
// not used. Row 3 and column 3 stay (0, 0, 0, 1).
MMatrix rows3x3ToMatrix(const frame& f);

void copyVector3(double out[3], const double in[3]);

// Whether the host's inverse of M may be used: the determinant is neither
// zero nor a non-number and every entry of the inverse is finite. The host
// documents no result for a singular matrix, so callers check with this
// before they invert a matrix that comes from the user. A tiny but regular
// scale (1e-8) passes.
bool matrixInvertible(const MMatrix& M);

// Unit vector of an axis code: 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, any other -Z.
vec3 axisVector(int axis);

// ((a . b) / (|b| |b|)) b; non-finite for a zero b.
vec3 projectVector(const vec3& a, const vec3& b);

// printf-style formatting into a host string; the empty string when
// formatting fails.
MString formatMString(const char* format, ...) __attribute__((format(printf, 1, 2)));
