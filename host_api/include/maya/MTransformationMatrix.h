// MTransformationMatrix: a transform held as components and composed in the
// host's order (row vectors, leftmost acts first):
//
//   [Sp]^-1 [S] [Sh] [Sp] [Spt] [Rp]^-1 [Ro] [R] [Rp] [Rpt] [T]
//
// Sp scale pivot, S scale, Sh shear (xy, xz, yz: x' = x + xy*y + xz*z,
// y' = y + yz*z), Spt scale pivot translation, Rp rotate pivot, Ro rotation
// orientation, R rotation (euler angles with an order), Rpt rotate pivot
// translation, T translation.
//
// Built from a matrix, the matrix is decomposed into scale, shear, rotation
// (in the current order) and translation; pivots are zero and the
// orientation the identity. A negative determinant goes into the z scale.
//
// Spaces: every component is read and written in transform space whatever
// MSpace is passed (kInvalid is refused).
#pragma once

#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MVector.h>

#define MTransformationMatrix_kTol 1.0e-10

class MTransformationMatrix {
public:
    enum RotationOrder { kInvalid, kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX, kLast };

    // The identity.
    MTransformationMatrix() = default;
    MTransformationMatrix(const MTransformationMatrix&) = default;
    MTransformationMatrix(const MMatrix& m);
    MTransformationMatrix& operator=(const MTransformationMatrix&) = default;
    // Decomposes m; the rotation order is kept.
    MTransformationMatrix& operator=(const MMatrix& m);

    MMatrix asMatrix() const;
    MMatrix asMatrixInverse() const;
    // [Sp]^-1 [S] [Sh] [Sp] [Spt]
    MMatrix asScaleMatrix() const;
    // [Rp]^-1 [Ro] [R] [Rp] [Rpt]
    MMatrix asRotateMatrix() const;

    MStatus getScale(double scale[3], MSpace::Space space) const;
    MStatus setScale(const double scale[3], MSpace::Space space);
    MStatus addScale(const double scale[3], MSpace::Space space);

    MStatus getShear(double shear[3], MSpace::Space space) const;
    MStatus setShear(const double shear[3], MSpace::Space space);
    MStatus addShear(const double shear[3], MSpace::Space space);

    MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setTranslation(const MVector& v, MSpace::Space space);
    MStatus addTranslation(const MVector& v, MSpace::Space space);

    // The rotation [R] (orientation not included).
    MQuaternion rotation() const;
    MEulerRotation eulerRotation() const;
    MTransformationMatrix& rotateTo(const MQuaternion& q);
    MTransformationMatrix& rotateTo(const MEulerRotation& e);
    // kTransform, kPostTransform, kWorld: q after the rotation;
    // kPreTransform (kObject): q before it.
    MTransformationMatrix& rotateBy(const MQuaternion& q, MSpace::Space space, MStatus* status = nullptr);
    MTransformationMatrix& rotateBy(const MEulerRotation& e, MSpace::Space space, MStatus* status = nullptr);

    MStatus getRotationQuaternion(double& x, double& y, double& z, double& w,
                                  MSpace::Space space = MSpace::kTransform) const;
    MStatus setRotationQuaternion(double x, double y, double z, double w,
                                  MSpace::Space space = MSpace::kTransform);
    MStatus getRotation(double rotation[3], RotationOrder& order) const;
    MStatus getRotation(double rotation[3], RotationOrder& order, MSpace::Space space) const;
    MStatus setRotation(const double rotation[3], RotationOrder order);
    MStatus setRotation(const double rotation[3], RotationOrder order, MSpace::Space space);
    RotationOrder rotationOrder(MStatus* status = nullptr) const;
    // Keeps the rotation, re-expressed in the new order.
    MStatus reorderRotation(const RotationOrder& order);

    MQuaternion rotationOrientation() const;
    // Sets [Ro]; nothing else changes.
    MTransformationMatrix& setRotationOrientation(const MQuaternion& q);

    // With balance, the pivot translation is adjusted so that the matrix
    // does not change; without it only the pivot changes.
    MPoint scalePivot(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setScalePivot(const MPoint& p, MSpace::Space space, bool balance);
    MVector scalePivotTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setScalePivotTranslation(const MVector& v, MSpace::Space space);
    MPoint rotatePivot(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setRotatePivot(const MPoint& p, MSpace::Space space, bool balance);
    MVector rotatePivotTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setRotatePivotTranslation(const MVector& v, MSpace::Space space);

    // The composed matrices within tolerance.
    bool isEquivalent(const MTransformationMatrix& other,
                      double tolerance = MTransformationMatrix_kTol) const;
    bool operator==(const MTransformationMatrix& other) const;
    bool operator!=(const MTransformationMatrix& other) const { return !(*this == other); }

    static const MTransformationMatrix identity;

private:
    double scale_[3] = {1.0, 1.0, 1.0};
    double shear_[3] = {0.0, 0.0, 0.0};
    MPoint scalePivot_;
    MVector scalePivotTranslation_;
    MPoint rotatePivot_;
    MVector rotatePivotTranslation_;
    MQuaternion rotationOrientation_;
    MEulerRotation rotation_;
    MVector translation_;
};
