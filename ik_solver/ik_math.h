// ik_math.h: the IK solver node's mathematics over host value types: the
// two-bone solve with pole and twist, autostretch, and the chain of joint
// transforms with intervening transforms.
//
// Convention of the host: row vectors, a point p maps to p * M, in A * B the
// transform A acts first, and a quaternion product q1 * q2 applies q1 first.
// A joint's matrix maps its local space into its parent's space. All
// positions are in chain space (the space of the node's ikParentMatrix).
//
// Degenerate chains: the solve returns false and writes identities when a
// bone has zero length (squared length below 1e-20); a straight chain bends
// in the plane of the pole (or, without a usable pole, in an arbitrary plane
// through the first bone). A target on the first joint (within the same
// limit) folds the chain and skips the aim, the pole alignment and the twist,
// which all need a target direction.
//
// Everything here is reentrant: no state is kept between calls.
#pragma once

#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <vector>

// Squared lengths below this count as zero (coincident points).
constexpr double kIkCoincidentSq = 1e-20;

// ---- two-bone solve and autostretch ----------------------------------------

// Rotations that bring the chain end p3 onto the target: bendOut turns the
// second bone about the normal of the bone plane (applied first, about the
// second joint), aimOut = aim * pole alignment * twist turns the whole chain
// about the first joint. poleVector is pole position - p1, twist in radians.
// Returns false (both outputs identity) when a bone has zero length or a
// rotation is not finite; true otherwise. A target on p1 gives the folded
// chain with aimOut the identity.
bool solveTwoBoneIk(MQuaternion& aimOut, MQuaternion& bendOut, const MPoint& p1, const MPoint& p2,
                    const MPoint& p3, const MPoint& target, const MVector& poleVector, double twist);

// y at x of the cubic Bezier c0..c3 (x, y, z read). Returns 0 with *yOut set,
// or the status of the parameter search (22) with *yOut untouched.
int evalBezierYAtX(double* yOut, const MPoint& c0, const MPoint& c1, const MPoint& c2,
                   const MPoint& c3, double x);

// The factor by which both bones are lengthened: r = |target - p1| / total
// bone length beyond the smooth zone, 1 below it, a smooth blend inside it
// (smoothStretch 0: no zone). When the blend cannot be evaluated the host
// error "Error calculating IK autostretch" is shown, 1.0 is returned and
// *status (when given) is 22; otherwise *status is 0.
double computeAutostretchFactor(double smoothStretch, const MPoint& p1, const MPoint& p2,
                                const MPoint& p3, const MPoint& target, int* status = nullptr);

// ---- joint transforms and chain positions ----------------------------------

// One element of interveningTransforms as read by the compute.
struct InterveningTransform {
    int transformType = 0;       // 0 Transform (plain matrix), 1 Bone (stretchable)
    MMatrix transformMatrix;     // Transform only; identity for a Bone
    double boneLength = 0.0;     // Bone only
    MVector boneAxis;            // Bone only: unit axis; zero for a Transform
    MQuaternion boneRotation;    // Bone only; identity for a Transform
};

// The chain of one evaluation.
struct IkChainTransforms {
    MTransformationMatrix first;   // first joint -> chain space
    MTransformationMatrix second;  // second joint -> end of the transforms before it
    MTransformationMatrix third;   // third joint, translation only
    MMatrix firstToSecond;         // second joint's parent space -> first joint's space
    MMatrix secondToThird;         // third joint's parent space -> second joint's space
};

// Transformation matrix from its components, each set in transform space in
// the order translation, rotation, scale, scale pivot (+ translation), rotate
// pivot (+ translation), rotation orientation, shear; pivots unbalanced.
MTransformationMatrix makeJointTransform(const MVector& translation, const MQuaternion& rotation,
                                         const double scale[3], const MPoint& rotatePivot,
                                         const MVector& rotatePivotTranslation,
                                         const MQuaternion& rotationOrientation,
                                         const MPoint& scalePivot,
                                         const MVector& scalePivotTranslation,
                                         const double shear[3]);

MTransformationMatrix makeTranslationTransform(const MVector& translation);

// matrices[last] * ... * matrices[lo] with last = min(hi, n - 1) and lo
// raised to 0: only elements 0..n-1 are ever read. Identity when empty.
MMatrix multiplyMatrixRange(const std::vector<MMatrix>& matrices, int lo, int hi);

// One matrix per Transform or Bone element, in order; a Bone before index
// split takes firstStretch, the others secondStretch.
void buildInterveningMatrices(std::vector<MMatrix>& out,
                              const std::vector<InterveningTransform>& transforms,
                              unsigned int split, double firstStretch, double secondStretch);

// Split limited to 0..n (a negative split counts as 0, one past n as n).
int clampSplit(int split, int count);

// Rebuilds chain.firstToSecond (elements 0..split-1) and chain.secondToThird
// (split..n-1) with the given stretches; split is limited to 0..n first.
void updateChainMatrices(IkChainTransforms& chain, const std::vector<InterveningTransform>& transforms,
                         int split, double firstStretch, double secondStretch);

// Chain-space positions of the first and second joint's rotate pivots and of
// the third joint's origin.
void computeChainPositions(MPoint& p1, MPoint& p2, MPoint& p3, const IkChainTransforms& chain);

MPoint rotatePivotInParent(const MTransformationMatrix& transform);
MPoint secondJointPivotInChainSpace(const IkChainTransforms& chain);

// The transform followed by a rotation about its rotate pivot (in the parent
// space); the result is a fresh decomposition of the product.
void rotateTransformAboutPivot(MTransformationMatrix& transform, const MQuaternion& rotation);

// The second joint rotated in chain space about its chain-space pivot,
// expressed again in its parent space.
void rotateSecondJointAboutPivot(IkChainTransforms& chain, const MQuaternion& rotation);

// Scale components differ or any shear is non-zero (|a - b| >= 1e-7).
bool hasNonUniformScaleOrShear(const MTransformationMatrix& transform);
bool matrixHasNonUniformScaleOrShear(const MMatrix& matrix);
