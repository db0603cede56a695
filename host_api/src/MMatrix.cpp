/*
 * Implements 4x4 matrix arithmetic on doubles, with determinants and inversion. The value
 * operators copy an operand and apply the in-place form, or build a fresh result. inverse() and
 * isSingular() share one elimination routine, while adjoint() and det4x4() share the 3x3 minors.
 */
#include <maya/MMatrix.h>

#include <cmath>
#include <ostream>
#include <utility>

const MMatrix MMatrix::identity;

MMatrix::MMatrix()
{
    setToIdentity();
}

MMatrix::MMatrix(const double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
}

MMatrix::MMatrix(const float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
}

// Writes all sixteen values, so dest must have room for four rows of four.
MStatus MMatrix::get(double dest[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dest[r][c] = matrix[r][c];
    return MS::kSuccess;
}

MStatus MMatrix::get(float dest[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dest[r][c] = static_cast<float>(matrix[r][c]);
    // Narrowing to float may round, so a matrix read back through the float constructor need not
    // compare equal.
    return MS::kSuccess;
}

MMatrix MMatrix::transpose() const
{
    MMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.matrix[r][c] = matrix[c][r];
    return t;
}

MMatrix& MMatrix::setToIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

MMatrix& MMatrix::setToProduct(const MMatrix& left, const MMatrix& right)
{
    *this = left * right;
    return *this;
}

MMatrix& MMatrix::operator+=(const MMatrix& o)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] += o.matrix[r][c];
    return *this;
}

MMatrix MMatrix::operator+(const MMatrix& o) const
{
    MMatrix m(*this);
    return m += o;
}

MMatrix& MMatrix::operator-=(const MMatrix& o)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] -= o.matrix[r][c];
    return *this;
}

MMatrix MMatrix::operator-(const MMatrix& o) const
{
    MMatrix m(*this);
    return m -= o;
}

MMatrix MMatrix::operator*(const MMatrix& o) const
{
    // The product is built in a separate matrix, so either operand may be the destination, as in
    // operator*= and setToProduct().
    MMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += matrix[r][k] * o.matrix[k][c];
            m.matrix[r][c] = s;
        }
    return m;
}

MMatrix& MMatrix::operator*=(const MMatrix& o)
{
    *this = *this * o;
    return *this;
}

MMatrix& MMatrix::operator*=(double s)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix[r][c] *= s;
    return *this;
}

MMatrix MMatrix::operator*(double s) const
{
    MMatrix m(*this);
    return m *= s;
}

// Exact comparison; use isEquivalent() for computed values. A NaN element makes even a matrix
// compared with itself unequal.
bool MMatrix::operator==(const MMatrix& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (matrix[r][c] != o.matrix[r][c]) return false;
    return true;
}

namespace {

// Gauss-Jordan elimination with partial pivoting; false when a pivot is 0.
bool invert(const double in[4][4], double out[4][4])
{
    // The left half starts as the input and the right half as the identity. Row operations that
    // turn the left half into the identity turn the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest remaining entry in the column limits rounding error and avoids a zero
        // pivot whenever another row can supply a nonzero one.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Zero is tested exactly, with no tolerance, so a nearly singular matrix still counts as
        // invertible. On failure out has not been touched.
        if (a[pivot][col] == 0.0 || !std::isfinite(a[pivot][col])) return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        // Saved first, because the loop below overwrites a[col][col]. With a pivot of 2, inv is
        // 0.5 and the pivot becomes 1.
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            // f is a copy for the same reason: the entry it comes from becomes 0 during the loop.
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = a[r][c + 4];
    return true;
}

// Arguments are in row order, and the expansion runs along the first row.
double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Minor of m without row r and column c.
double minor3(const double m[4][4], int r, int c)
{
    double v[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == c) continue;
            // The nine kept entries land in row order, as det3() expects. For r = 0 and c = 1 the
            // first three are m[1][0], m[1][2] and m[1][3].
            v[k++] = m[i][j];
        }
    }
    return det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

}  // namespace

MMatrix MMatrix::inverse() const
{
    MMatrix m;
    // A singular matrix yields the identity, which looks like a valid result; call isSingular() to
    // tell the cases apart.
    if (!invert(matrix, m.matrix)) return MMatrix();
    return m;
}

MMatrix MMatrix::adjoint() const
{
    MMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const double sign = ((r + c) & 1) ? -1.0 : 1.0;
            // The swapped indices transpose the cofactors: the one for row 0, column 1 is negated
            // and stored at [1][0]. The matrix times its adjoint is the determinant times the
            // identity, and no division is needed, so singular input works too.
            m.matrix[c][r] = sign * minor3(matrix, r, c);
        }
    return m;
}

// Scales each row so that its last element is 1: (2, 4, 6, 2) becomes (1, 2, 3, 1). Rows whose
// last element is 0 stay as they are.
MMatrix MMatrix::homogenize() const
{
    MMatrix m(*this);
    for (int r = 0; r < 4; ++r) {
        const double w = m.matrix[r][3];
        if (w == 0.0) continue;
        for (int c = 0; c < 4; ++c) m.matrix[r][c] /= w;
    }
    return m;
}

double MMatrix::det4x4() const
{
    double d = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double sign = (c & 1) ? -1.0 : 1.0;
        d += sign * matrix[0][c] * minor3(matrix, 0, c);
    }
    return d;
}

// Covers the upper-left block only, so the last row and column have no effect.
double MMatrix::det3x3() const
{
    const auto& m = matrix;
    return det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

bool MMatrix::isEquivalent(const MMatrix& o, double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(matrix[r][c] - o.matrix[r][c]) <= tolerance)) return false;
    return true;
}

bool MMatrix::isSingular() const
{
    double scratch[4][4];
    return !invert(matrix, scratch);
}

std::ostream& operator<<(std::ostream& os, const MMatrix& m)
{
    os << '[';
    for (int r = 0; r < 4; ++r) {
        os << (r ? ", [" : "[");
        for (int c = 0; c < 4; ++c) os << (c ? ", " : "") << m.matrix[r][c];
        os << ']';
    }
    return os << ']';
}
