// MPoint: a homogeneous position of four doubles (x, y, z, w), w = 1 for
// ordinary positions.
//
// p * M is the full homogeneous row-vector product; w is left as it comes
// out. Differences, sums with vectors and distances work on cartesian
// copies (x/w, y/w, z/w) when w is not 1. Default tolerance MPoint_kTol.
#pragma once

#include <maya/MStatus.h>
#include <maya/MVector.h>

#include <iosfwd>

class MMatrix;

#define MPoint_kTol 1.0e-10

class MPoint {
public:
    MPoint() = default;
    MPoint(const MPoint&) = default;
    MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z), w(1.0) {}
    MPoint(double xx, double yy, double zz = 0.0, double ww = 1.0) : x(xx), y(yy), z(zz), w(ww) {}
    MPoint(const double d[4]) : x(d[0]), y(d[1]), z(d[2]), w(d[3]) {}
    MPoint(const float d[4]) : x(d[0]), y(d[1]), z(d[2]), w(d[3]) {}
    MPoint& operator=(const MPoint&) = default;

    // Components 0 to 3; a larger index reads w.
    double operator()(unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double& operator()(unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double operator[](unsigned int i) const { return (*this)(i); }
    double& operator[](unsigned int i) { return (*this)(i); }

    MStatus get(double dest[4]) const;
    MStatus get(float dest[4]) const;

    // (x/w, y/w, z/w, 1); unchanged when w is 0.
    MPoint& cartesianize();
    // (x/w, y/w, z/w, w); unchanged when w is 0.
    MPoint& rationalize();
    // (x*w, y*w, z*w, w).
    MPoint& homogenize();

    MVector operator-(const MPoint& other) const;
    MPoint operator+(const MVector& v) const;
    MPoint operator-(const MVector& v) const;
    MPoint& operator+=(const MVector& v);
    MPoint& operator-=(const MVector& v);
    // Scale x, y and z; w is kept.
    MPoint operator*(double s) const { return MPoint(x * s, y * s, z * s, w); }
    MPoint operator/(double s) const { return MPoint(x / s, y / s, z / s, w); }
    friend MPoint operator*(double s, const MPoint& p) { return p * s; }

    // Homogeneous row vector times the matrix.
    MPoint operator*(const MMatrix& m) const;
    MPoint& operator*=(const MMatrix& m);
    // The matrix times the point as a column.
    friend MPoint operator*(const MMatrix& m, const MPoint& p);

    // Exact comparison of all four components.
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }

    double distanceTo(const MPoint& other) const;
    // Cartesian positions within tolerance per component.
    bool isEquivalent(const MPoint& other, double tolerance = MPoint_kTol) const;

    static const MPoint origin;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

std::ostream& operator<<(std::ostream& os, const MPoint& p);
