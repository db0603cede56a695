// MMatrix: a 4x4 double matrix, addressed matrix[row][column].
//
// Row-vector convention: a point p maps to p * M, the translation is row 3,
// and in a product A * B the transform A acts first. Default tolerance
// MMatrix_kTol.
#pragma once

#include <maya/MStatus.h>

#include <iosfwd>

#define MMatrix_kTol 1.0e-10

class MMatrix {
public:
    // The identity.
    MMatrix();
    MMatrix(const MMatrix&) = default;
    MMatrix(const double m[4][4]);
    MMatrix(const float m[4][4]);
    MMatrix& operator=(const MMatrix&) = default;

    // Indices are taken modulo 4.
    double operator()(unsigned int row, unsigned int col) const { return matrix[row & 3][col & 3]; }
    double& operator()(unsigned int row, unsigned int col) { return matrix[row & 3][col & 3]; }
    const double* operator[](unsigned int row) const { return matrix[row & 3]; }
    double* operator[](unsigned int row) { return matrix[row & 3]; }

    MStatus get(double dest[4][4]) const;
    MStatus get(float dest[4][4]) const;

    MMatrix transpose() const;
    MMatrix& setToIdentity();
    MMatrix& setToProduct(const MMatrix& left, const MMatrix& right);

    MMatrix& operator+=(const MMatrix& r);
    MMatrix operator+(const MMatrix& r) const;
    MMatrix& operator-=(const MMatrix& r);
    MMatrix operator-(const MMatrix& r) const;
    MMatrix& operator*=(const MMatrix& r);
    MMatrix operator*(const MMatrix& r) const;
    MMatrix& operator*=(double s);
    MMatrix operator*(double s) const;
    friend MMatrix operator*(double s, const MMatrix& m) { return m * s; }

    // Exact comparison.
    bool operator==(const MMatrix& r) const;
    bool operator!=(const MMatrix& r) const { return !(*this == r); }

    // General inverse (partial-pivot elimination); a singular matrix gives
    // the identity.
    MMatrix inverse() const;
    MMatrix adjoint() const;
    // Each row divided by its element 3 (rows with element 3 zero kept).
    MMatrix homogenize() const;
    double det4x4() const;
    double det3x3() const;
    bool isEquivalent(const MMatrix& other, double tolerance = MMatrix_kTol) const;
    bool isSingular() const;

    static const MMatrix identity;

    double matrix[4][4];
};

std::ostream& operator<<(std::ostream& os, const MMatrix& m);
