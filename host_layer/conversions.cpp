// conversions.cpp: host value types to and from the spline core's records.
#include "host_layer/conversions.h"

#include "host_layer/core_ptr.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

// Copies values between the host's matrices and the core's transform, mat3 and frame records, with
// a few vector and string helpers. Host matrices act on row vectors and hold the translation in
// row 3, so the transform and mat3 conversions transpose the 3x3 part, while the frame conversions
// keep rows as rows. A matrix must therefore go back through the counterpart of the function it
// came from.
transform transformFromMatrix(const MMatrix& M)
{
    transform T;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            T.rotation_matrix.m[r][c] = M.matrix[c][r];
    T.translation.x = M.matrix[3][0];
    T.translation.y = M.matrix[3][1];
    T.translation.z = M.matrix[3][2];
    return T;
}

MMatrix matrixFromTransform(const transform& T)
{
    // Starts as the identity, so the last column stays (0, 0, 0, 1).
    MMatrix M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M.matrix[r][c] = T.rotation_matrix.m[c][r];
    M.matrix[3][0] = T.translation.x;
    M.matrix[3][1] = T.translation.y;
    M.matrix[3][2] = T.translation.z;
    return M;
}

void matrixTo3x3(mat3* out, const MMatrix& M)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->m[r][c] = M.matrix[c][r];
}

void matrixTranslation(double out[3], const double M[16])
{
    // Row 3 of a flat row-major 4x4 array starts at 3 * 4 = 12.
    out[0] = M[12];
    out[1] = M[13];
    out[2] = M[14];
}

void matrixToRows3x3(frame* out, const double M[16])
{
    out->tangent = vec3{M[0], M[1], M[2]};
    out->normal = vec3{M[4], M[5], M[6]};
    out->binormal = vec3{M[8], M[9], M[10]};
}

MMatrix rows3x3ToMatrix(const frame& f)
{
    MMatrix M;
    const vec3* rows[3] = {&f.tangent, &f.normal, &f.binormal};
    for (int r = 0; r < 3; ++r) {
        M.matrix[r][0] = rows[r]->x;
        M.matrix[r][1] = rows[r]->y;
        M.matrix[r][2] = rows[r]->z;
    }
    return M;
}

void copyVector3(double out[3], const double in[3])
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

bool matrixInvertible(const MMatrix& M)
{
    const double det = M.det4x4();
    // NaN compares unequal to 0, so it needs its own test.
    if (isnan(det) || det == 0.0)
        return false;
    // A tiny nonzero determinant can still overflow the inverse, so its entries are checked as
    // well.
    const MMatrix inverse = M.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!isfinite(inverse.matrix[r][c]))
                return false;
    return true;
}

vec3 axisVector(int axis)
{
    vec3 v;
    // Negative codes land on the "any other" branch like large ones.
    vec3_from_axis(&v, axis < 0 ? 5u : static_cast<unsigned int>(axis));
    return v;
}

vec3 projectVector(const vec3& a, const vec3& b)
{
    const double len = sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    const double dot = (a.x * b.x + a.y * b.y) + a.z * b.z;
    // For a = (3, 4, 0) and b = (2, 0, 0), dot is 6 and len 2, so s is 1.5 and the result is (3,
    // 0, 0).
    const double s = dot / (len * len);
    return vec3{s * b.x, s * b.y, s * b.z};
}

MString formatMString(const char* format, ...)
{
    char* buffer = nullptr;
    va_list args;
    va_start(args, format);
    const int n = vasprintf(&buffer, format, args);
    va_end(args);
    // After a failure the buffer pointer is undefined, so this returns before it is wrapped.
    if (n < 0)
        return MString();
    const CArray<char> owned(buffer);
    return MString(owned.get());
}
