/*
 * Keeps a transform as separate parts (scale, shear, rotation, orientation, translation and two
 * pivots with their offsets) and converts between those parts and a 4x4 matrix. Vectors are rows,
 * so in a product the leftmost matrix acts first. Assigning a matrix splits it into parts, and
 * asMatrix multiplies the parts together again. Most setters replace or add to one part, while the
 * balanced pivot setters also adjust an offset so that the result stays put. Space arguments are
 * checked for range, but only rotateBy gives a different result for different valid spaces.
 */
#include <maya/MTransformationMatrix.h>

#include <cmath>

const MTransformationMatrix MTransformationMatrix::identity;

namespace {

// Below this length a row of the 3x3 block counts as collapsed.
constexpr double kCollapsed = 1.0e-14;

// Writes just the first three entries of the bottom row, so it relies on a default MMatrix being
// the identity.
MMatrix translation(const MVector& v)
{
    MMatrix m;
    m.matrix[3][0] = v.x;
    m.matrix[3][1] = v.y;
    m.matrix[3][2] = v.z;
    return m;
}

// Each shear is multiplied by the scale of its row, which is why operator= divides by that scale.
// With s = (2, 3, 4) and sh = (0.5, 0, 0), row 1 becomes (1.5, 3, 0).
MMatrix scaleShear(const double s[3], const double sh[3])
{
    // diag(s) * Sh with Sh rows (1,0,0), (xy,1,0), (xz,yz,1).
    MMatrix m;
    m.matrix[0][0] = s[0];
    m.matrix[1][0] = s[1] * sh[0];
    m.matrix[1][1] = s[1];
    m.matrix[2][0] = s[2] * sh[1];
    m.matrix[2][1] = s[2] * sh[2];
    m.matrix[2][2] = s[2];
    return m;
}

MVector row(const MMatrix& m, int r)
{
    return MVector(m.matrix[r][0], m.matrix[r][1], m.matrix[r][2]);
}

// Crosses u with the axis on which u has its smallest component, so the product cannot come out
// near zero for a unit u. For u = (1, 0, 0) the y axis is picked and the result is (0, 0, 1).
MVector anyPerpendicular(const MVector& u)
{
    const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    const MVector& other = (ax <= ay && ax <= az) ? MVector::xAxis
                         : (ay <= az)             ? MVector::yAxis
                                                  : MVector::zAxis;
    return (u ^ other).normal();
}

// Anything outside the five listed orders becomes kXYZ, so callers reject invalid orders with
// validOrder first.
MEulerRotation::RotationOrder toEuler(MTransformationMatrix::RotationOrder o)
{
    switch (o) {
    case MTransformationMatrix::kYZX: return MEulerRotation::kYZX;
    case MTransformationMatrix::kZXY: return MEulerRotation::kZXY;
    case MTransformationMatrix::kXZY: return MEulerRotation::kXZY;
    case MTransformationMatrix::kYXZ: return MEulerRotation::kYXZ;
    case MTransformationMatrix::kZYX: return MEulerRotation::kZYX;
    default: return MEulerRotation::kXYZ;
    }
}

// Relies on both enums listing the orders in the same sequence, one apart. A change to either enum
// has to keep this and toEuler as exact inverses.
MTransformationMatrix::RotationOrder fromEuler(MEulerRotation::RotationOrder o)
{
    return static_cast<MTransformationMatrix::RotationOrder>(static_cast<int>(o) + 1);
}

bool validOrder(MTransformationMatrix::RotationOrder o)
{
    return o > MTransformationMatrix::kInvalid && o < MTransformationMatrix::kLast;
}

bool validSpace(MSpace::Space s)
{
    return s > MSpace::kInvalid && s < MSpace::kLast;
}

void setStatus(MStatus* status, MStatus value)
{
    if (status) *status = value;
}

}  // namespace

// The members already hold their initial values when the body runs, so the assignment can read the
// rotation order.
MTransformationMatrix::MTransformationMatrix(const MMatrix& m)
{
    *this = m;
}

// Keeps the current rotation order and replaces everything else. For a 3x3 block with independent
// rows, asMatrix gives the block and the translation row back up to rounding. The fourth column is
// not read.
MTransformationMatrix& MTransformationMatrix::operator=(const MMatrix& m)
{
    // The 3x3 block A = diag(s) * Sh * R with Sh lower unitriangular and R a
    // rotation: Gram-Schmidt on the rows from the top.
    const MEulerRotation::RotationOrder ord = rotation_.order;
    const MVector a0 = row(m, 0), a1 = row(m, 1), a2 = row(m, 2);

    MVector r0 = a0;
    double sx = r0.length();
    if (sx > kCollapsed) {
        r0 /= sx;
    } else {
        sx = 0.0;
        // A collapsed first row has no direction of its own, so one perpendicular to the other two
        // rows is used. If those are parallel or zero, their cross product normalises to zero, and
        // any perpendicular to a1, or the x axis when a1 is zero too, takes its place.
        r0 = (a1 ^ a2).normal();
        if (r0.length() == 0.0) r0 = a1.length() > 0.0 ? anyPerpendicular(a1.normal()) : MVector::xAxis;
    }

    // The part of row 1 along r0 is scale times shear. For rows (2, 0, 0) and (1.5, 3, 0) this is
    // 1.5, the remainder has length 3, and the shear stored below is 1.5 / 3 = 0.5.
    const double l10 = a1 * r0;
    MVector r1 = a1 - l10 * r0;
    double sy = r1.length();
    if (sy > kCollapsed) {
        r1 /= sy;
    } else {
        sy = 0.0;
        r1 = anyPerpendicular(r0);
    }

    const double l20 = a2 * r0;
    const double l21 = a2 * r1;
    MVector r2 = a2 - l20 * r0 - l21 * r1;
    double sz = r2.length();
    // The third axis that makes r0, r1 and itself a right-handed frame, used both to detect
    // mirroring and to replace a collapsed third row.
    const MVector proper = r0 ^ r1;
    if (sz > kCollapsed) {
        r2 /= sz;
        // A mirrored block cannot be a rotation, so the flip goes into the sign of the z scale.
        // For diag(-1, 1, 1) the lengths are all 1, r2 is turned to (0, 0, -1) and sz becomes -1,
        // whichever axis was mirrored.
        if (r2 * proper < 0.0) {
            r2 = -r2;
            sz = -sz;
        }
    } else {
        sz = 0.0;
        r2 = proper;
    }

    scale_[0] = sx;
    scale_[1] = sy;
    scale_[2] = sz;
    // Divides by the signed scale, so this has to come after the mirror test. A zero scale would
    // divide by zero, and its shear is stored as 0.
    shear_[0] = sy != 0.0 ? l10 / sy : 0.0;
    shear_[1] = sz != 0.0 ? l20 / sz : 0.0;
    shear_[2] = sz != 0.0 ? l21 / sz : 0.0;

    MMatrix r;
    const MVector rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        r.matrix[i][0] = rows[i].x;
        r.matrix[i][1] = rows[i].y;
        r.matrix[i][2] = rows[i].z;
    }
    // Now r is a pure rotation, as the decomposition into angles needs.
    rotation_ = MEulerRotation::decompose(r, ord);
    translation_ = MVector(m.matrix[3][0], m.matrix[3][1], m.matrix[3][2]);
    // The pivots and the orientation cannot be told from a matrix. They are cleared so that old
    // values do not shift the new result.
    scalePivot_ = MPoint::origin;
    scalePivotTranslation_ = MVector::zero;
    rotatePivot_ = MPoint::origin;
    rotatePivotTranslation_ = MVector::zero;
    rotationOrientation_ = MQuaternion::identity;
    return *this;
}

// Moves the pivot to the origin, scales and shears, moves back and then adds the offset. With
// scale 2 and pivot (1, 0, 0), the point (3, 0, 0) goes to 2, 4 and then 5 on x, while the pivot
// itself stays fixed.
MMatrix MTransformationMatrix::asScaleMatrix() const
{
    const MVector sp(scalePivot_);
    return translation(-sp) * scaleShear(scale_, shear_) * translation(sp) * translation(scalePivotTranslation_);
}

// The same pattern around the rotate pivot. The orientation stands left of the rotation and so
// acts before it.
MMatrix MTransformationMatrix::asRotateMatrix() const
{
    const MVector rp(rotatePivot_);
    return translation(-rp) * rotationOrientation_.asMatrix() * rotation_.asMatrix() * translation(rp) *
           translation(rotatePivotTranslation_);
}

// The order is fixed: scale about its pivot, rotate about its pivot, then translate. Swapping
// factors would let the scale act along rotated axes.
MMatrix MTransformationMatrix::asMatrix() const
{
    return asScaleMatrix() * asRotateMatrix() * translation(translation_);
}

MMatrix MTransformationMatrix::asMatrixInverse() const
{
    return asMatrix().inverse();
}

// On an invalid space the output array is left untouched.
MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space space) const
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) scale[i] = scale_[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) scale_[i] = scale[i];
    return MS::kSuccess;
}

// Adds component by component and does not multiply: a scale of 2 plus 0.5 gives 2.5.
MStatus MTransformationMatrix::addScale(const double scale[3], MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) scale_[i] += scale[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::getShear(double shear[3], MSpace::Space space) const
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) shear[i] = shear_[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setShear(const double shear[3], MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) shear_[i] = shear[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::addShear(const double shear[3], MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    for (int i = 0; i < 3; ++i) shear_[i] += shear[i];
    return MS::kSuccess;
}

// The stored translation is returned even for an invalid space; only the status tells the two
// cases apart.
MVector MTransformationMatrix::getTranslation(MSpace::Space space, MStatus* status) const
{
    setStatus(status, validSpace(space) ? MS::kSuccess : MS::kInvalidParameter);
    return translation_;
}

MStatus MTransformationMatrix::setTranslation(const MVector& v, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    translation_ = v;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::addTranslation(const MVector& v, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    translation_ += v;
    return MS::kSuccess;
}

MQuaternion MTransformationMatrix::rotation() const
{
    return rotation_.asQuaternion();
}

MEulerRotation MTransformationMatrix::eulerRotation() const
{
    return rotation_;
}

// Goes through a matrix to get angles in the current rotation order, which stays as it was.
MTransformationMatrix& MTransformationMatrix::rotateTo(const MQuaternion& q)
{
    rotation_ = MEulerRotation::decompose(q.asMatrix(), rotation_.order);
    return *this;
}

// Takes over the order of e along with its angles, unlike the quaternion overload.
MTransformationMatrix& MTransformationMatrix::rotateTo(const MEulerRotation& e)
{
    rotation_ = e;
    return *this;
}

MTransformationMatrix& MTransformationMatrix::rotateBy(const MQuaternion& q, MSpace::Space space, MStatus* status)
{
    if (!validSpace(space)) {
        setStatus(status, MS::kInvalidParameter);
        return *this;
    }
    const MQuaternion r = rotation();
    // kPreTransform puts q on the left, so it acts before the present rotation; the other valid
    // spaces put it after.
    const MQuaternion combined = space == MSpace::kPreTransform ? q * r : r * q;
    // Decomposing loses whole turns, so the equivalent angles nearest the old ones are chosen.
    // Turning x from 350 degrees by 20 gives 370 and not 10, which avoids a jump.
    rotation_ = MEulerRotation::decompose(combined.asMatrix(), rotation_.order).closestSolution(rotation_);
    setStatus(status, MS::kSuccess);
    return *this;
}

MTransformationMatrix& MTransformationMatrix::rotateBy(const MEulerRotation& e, MSpace::Space space, MStatus* status)
{
    return rotateBy(e.asQuaternion(), space, status);
}

MStatus MTransformationMatrix::getRotationQuaternion(double& x, double& y, double& z, double& w,
                                                     MSpace::Space space) const
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    const MQuaternion q = rotation();
    x = q.x;
    y = q.y;
    z = q.z;
    w = q.w;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setRotationQuaternion(double x, double y, double z, double w, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    rotateTo(MQuaternion(x, y, z, w));
    return MS::kSuccess;
}

// The angles mean nothing without the order, so both are handed out together.
MStatus MTransformationMatrix::getRotation(double rotation[3], RotationOrder& order) const
{
    rotation[0] = rotation_.x;
    rotation[1] = rotation_.y;
    rotation[2] = rotation_.z;
    order = fromEuler(rotation_.order);
    return MS::kSuccess;
}

MStatus MTransformationMatrix::getRotation(double rotation[3], RotationOrder& order, MSpace::Space space) const
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    return getRotation(rotation, order);
}

// The check comes first because toEuler would silently turn an invalid order into kXYZ.
MStatus MTransformationMatrix::setRotation(const double rotation[3], RotationOrder order)
{
    if (!validOrder(order)) return MS::kInvalidParameter;
    rotation_ = MEulerRotation(rotation[0], rotation[1], rotation[2], toEuler(order));
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setRotation(const double rotation[3], RotationOrder order, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    return setRotation(rotation, order);
}

MTransformationMatrix::RotationOrder MTransformationMatrix::rotationOrder(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return fromEuler(rotation_.order);
}

// Recomputes the angles so that the same rotation is expressed in the new order, whereas
// setRotation replaces the rotation.
MStatus MTransformationMatrix::reorderRotation(const RotationOrder& order)
{
    if (!validOrder(order)) return MS::kInvalidParameter;
    rotation_ = rotation_.reorder(toEuler(order));
    return MS::kSuccess;
}

MQuaternion MTransformationMatrix::rotationOrientation() const
{
    return rotationOrientation_;
}

MTransformationMatrix& MTransformationMatrix::setRotationOrientation(const MQuaternion& q)
{
    rotationOrientation_ = q;
    return *this;
}

MPoint MTransformationMatrix::scalePivot(MSpace::Space space, MStatus* status) const
{
    setStatus(status, validSpace(space) ? MS::kSuccess : MS::kInvalidParameter);
    return scalePivot_;
}

MStatus MTransformationMatrix::setScalePivot(const MPoint& p, MSpace::Space space, bool balance)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    if (balance) {
        // Keep (v - Sp) S Sh + Sp + Spt for every v.
        const MVector d = MVector(scalePivot_) - MVector(p);
        // Equating the result before and after the move gives d - d * M as the change of the
        // offset. With scale 2 and the pivot moved from 0 to 1 on x, d is -1 and the change is -1
        // + 2 = 1, so x = 3 still maps to (3 - 1) * 2 + 1 + 1 = 6.
        scalePivotTranslation_ += d - d * scaleShear(scale_, shear_);
    }
    // Written last, because d needs the old pivot.
    scalePivot_ = p;
    return MS::kSuccess;
}

MVector MTransformationMatrix::scalePivotTranslation(MSpace::Space space, MStatus* status) const
{
    setStatus(status, validSpace(space) ? MS::kSuccess : MS::kInvalidParameter);
    return scalePivotTranslation_;
}

MStatus MTransformationMatrix::setScalePivotTranslation(const MVector& v, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    scalePivotTranslation_ = v;
    return MS::kSuccess;
}

MPoint MTransformationMatrix::rotatePivot(MSpace::Space space, MStatus* status) const
{
    setStatus(status, validSpace(space) ? MS::kSuccess : MS::kInvalidParameter);
    return rotatePivot_;
}

MStatus MTransformationMatrix::setRotatePivot(const MPoint& p, MSpace::Space space, bool balance)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    if (balance) {
        // Keep (v - Rp) Ro R + Rp + Rpt for every v.
        const MVector d = MVector(rotatePivot_) - MVector(p);
        // The matrix here must match the middle of asRotateMatrix, orientation included, or the
        // balance breaks. For a half turn about z and a pivot moved from 0 to 1 on x, the offset
        // changes by -2 and x = 3 still maps to -3.
        rotatePivotTranslation_ += d - d * (rotationOrientation_.asMatrix() * rotation_.asMatrix());
    }
    rotatePivot_ = p;
    return MS::kSuccess;
}

MVector MTransformationMatrix::rotatePivotTranslation(MSpace::Space space, MStatus* status) const
{
    setStatus(status, validSpace(space) ? MS::kSuccess : MS::kInvalidParameter);
    return rotatePivotTranslation_;
}

MStatus MTransformationMatrix::setRotatePivotTranslation(const MVector& v, MSpace::Space space)
{
    if (!validSpace(space)) return MS::kInvalidParameter;
    rotatePivotTranslation_ = v;
    return MS::kSuccess;
}

// Compares the composed matrices and not the parts, so rotations of zero and of a full turn are
// equivalent.
bool MTransformationMatrix::isEquivalent(const MTransformationMatrix& other, double tolerance) const
{
    return asMatrix().isEquivalent(other.asMatrix(), tolerance);
}

// Also compares composed matrices: a different pivot makes no difference while there is no scale,
// shear or rotation.
bool MTransformationMatrix::operator==(const MTransformationMatrix& other) const
{
    return asMatrix() == other.asMatrix();
}
