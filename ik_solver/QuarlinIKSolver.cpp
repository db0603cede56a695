/*
 * Solves a two-bone joint chain inside a Maya node so that its third joint aims for a target, with
 * a pole position setting the bend direction. evaluate copies the data block's inputs into a plain
 * struct, evaluateIk does the solving on that struct, and the four outputs are written only when
 * it succeeds. Positions are compared in the space of the parent matrix, so the target and the
 * pole are brought there first. The solve carries one thing from one evaluation to the next, the
 * flag for the scale warning, which belongs to the node.
 */
#include "ik_solver/QuarlinIKSolver.h"

#include "host_layer/conversions.h"
#include "host_layer/host_entry.h"
#include "spline_core/geometry.h"
#include "spline_core/status.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MEulerRotation.h>
#include <maya/MGlobal.h>

#include <cmath>

namespace {

bool finite(const MPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

bool finite(const MVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool coincident(const MPoint& a, const MPoint& b)
{
    // Compares squared lengths, which saves a root. A NaN makes the comparison false, so
    // evaluateIk tests for finite points before it calls this.
    const MVector d = a - b;
    return d * d < kIkCoincidentSq;
}

MStatus fail(const MString& nodeName, const char* text)
{
    MGlobal::displayError(nodeName + text);
    return MS::kFailure;
}

MEulerRotation::RotationOrder rotationOrder(int order)
{
    return order >= 0 && order <= 5 ? static_cast<MEulerRotation::RotationOrder>(order)
                                     : MEulerRotation::kXYZ;
}

MTransformationMatrix jointTransform(const IkJointInputs& j)
{
    const MQuaternion rotation = MEulerRotation(j.initialRotation, MEulerRotation::kXYZ).asQuaternion();
    const MQuaternion orientation =
        MEulerRotation(j.rotationOrientation, rotationOrder(j.rotateOrder)).asQuaternion();
    return makeJointTransform(j.translation, rotation, j.scale, j.rotatePivot, j.rotatePivotTranslate,
                              orientation, j.scalePivot, j.scalePivotTranslate, j.shear);
}

const char* const kDegenerate = " cannot compute because its IK chain is degenerate.";

}  // namespace

MStatus evaluateIk(const IkInputs& in, const MString& nodeName, bool* warningShown, IkOutputs* out)
{
    // The host gives no defined inverse of a singular matrix.
    if (!matrixInvertible(in.parentMatrix)) return fail(nodeName, kDegenerate);
    const MMatrix parentInverse = in.parentMatrix.inverse();
    // MPoint() is the origin, so this takes the handle's world position into the parent's space. A
    // handle at x = 5 and a parent matrix that moves by 2 along x give a target at x = 3.
    const MPoint target = MPoint() * in.handleWorldMatrix * parentInverse;
    const MPoint pole = MPoint() * in.poleWorldMatrix * parentInverse;

    const int n = static_cast<int>(in.transforms.size());
    // Divides the transforms between the two bones. The range ends below are inclusive: with five
    // matrices and a split of 2, matrices 0 to 1 join the first joint to the second, and 2 to 4
    // join the second to the third.
    const int split = clampSplit(in.transformsBeforeSecondJoint, n);
    double firstStretch = in.firstBoneStretch;
    double secondStretch = in.secondBoneStretch;

    std::vector<MMatrix> matrices;
    buildInterveningMatrices(matrices, in.transforms, static_cast<unsigned int>(split), firstStretch,
                             secondStretch);
    IkChainTransforms chain;
    chain.first = jointTransform(in.first);
    chain.second = jointTransform(in.second);
    chain.third = makeTranslationTransform(in.thirdJointTranslation);
    chain.firstToSecond = multiplyMatrixRange(matrices, 0, split - 1);
    chain.secondToThird = multiplyMatrixRange(matrices, split, static_cast<int>(matrices.size()) - 1);

    MPoint p1, p2, p3;
    computeChainPositions(p1, p2, p3, chain);
    // Has to come before the coincidence tests, which a NaN would pass unnoticed.
    if (!finite(p1) || !finite(p2) || !finite(p3) || !finite(target) || !finite(pole))
        return fail(nodeName, kDegenerate);

    // The pole direction is pole - p1 further down, and a bone's direction is the difference of
    // its two joints; a length of zero leaves the solver without a direction.
    if (coincident(pole, p1))
        return fail(nodeName, " cannot compute because the first joint and pole vector are coincident.");
    if (coincident(p2, p3))
        return fail(nodeName, " cannot compute because the second joint and third joint are coincident.");
    if (coincident(p2, p1))
        return fail(nodeName, " cannot compute because the first joint and second joint are coincident.");

    // chain.third is left out, since it is built from a translation alone. Scale or shear leads to
    // a warning and not a failure; the solve goes on.
    const bool nonUniform = hasNonUniformScaleOrShear(MTransformationMatrix(chain.firstToSecond)) ||
                            hasNonUniformScaleOrShear(MTransformationMatrix(chain.secondToThird)) ||
                            hasNonUniformScaleOrShear(chain.first) ||
                            hasNonUniformScaleOrShear(chain.second);
    if (nonUniform) {
        // Warns once and then stays silent until an evaluation finds neither; that clears the
        // flag, so the warning can come back later.
        if (!*warningShown) {
            MGlobal::displayWarning(nodeName +
                                    " has nodes within its IK chain that have non-uniform scale or "
                                    "shear. The IK result will probably be incorrect.");
            *warningShown = true;
        }
    } else {
        *warningShown = false;
    }

    if (in.autostretch > 0.0) {
        int status = 0;
        const double factor = computeAutostretchFactor(in.smoothStretch, p1, p2, p3, target, &status);
        if (status != 0) return MS::kFailure;  // the error is already shown
        // autostretch blends between no change and the full factor: a factor of 1.5 at 0.5 gives
        // 1.25. Both bones take the same g on top of their incoming stretch, so the ratio between
        // them stays, and the positions have to be computed again because the bone matrices
        // changed.
        const double g = lerp(1.0, factor, in.autostretch);
        firstStretch *= g;
        secondStretch *= g;
        updateChainMatrices(chain, in.transforms, split, firstStretch, secondStretch);
        computeChainPositions(p1, p2, p3, chain);
    }

    if (!matrixInvertible(chain.firstToSecond * chain.first.asMatrix())) return fail(nodeName, kDegenerate);
    MQuaternion aim, bend;
    if (!solveTwoBoneIk(aim, bend, p1, p2, p3, target, pole - p1, in.twist))
        return fail(nodeName, kDegenerate);
    // The bend goes in while chain.first is still without the aim rotation. The call takes the
    // whole chain, so in the other order it would work with a different first joint.
    rotateSecondJointAboutPivot(chain, bend);
    rotateTransformAboutPivot(chain.first, aim);

    // Euler angles describe a rotation only together with an order, so they are converted to each
    // joint's own rotate order before they go out.
    const MEulerRotation second = chain.second.eulerRotation().reorder(rotationOrder(in.second.rotateOrder));
    const MEulerRotation first = chain.first.eulerRotation().reorder(rotationOrder(in.first.rotateOrder));
    const MVector firstAngles(first.x, first.y, first.z);
    const MVector secondAngles(second.x, second.y, second.z);
    // The last way to fail; out is filled only after it, so a caller's struct stays as it was
    // after an error.
    if (!finite(firstAngles) || !finite(secondAngles) || !std::isfinite(firstStretch) ||
        !std::isfinite(secondStretch))
        return fail(nodeName, kDegenerate);
    out->firstJointRotation = firstAngles;
    out->secondJointRotation = secondAngles;
    out->firstBoneStretch = firstStretch;
    out->secondBoneStretch = secondStretch;
    return MS::kSuccess;
}

// ---- the node --------------------------------------------------------------

QuarlinIKSolver::QuarlinIKSolver() : trackedNodes(193)
{
    trackedNodes.max_load_factor(1.0f);
}

QuarlinIKSolver::~QuarlinIKSolver()
{
    // An id of 0 means that no callback was registered. The callbacks have to go with the node, or
    // the host could call into a destroyed object; the mapped values of trackedNodes are callback
    // ids too.
    if (attributeChangedCallbackId != 0) MMessage::removeCallback(attributeChangedCallbackId);
    if (childRemovedCallbackId != 0) MMessage::removeCallback(childRemovedCallbackId);
    if (idleCallbackId != 0) MMessage::removeCallback(idleCallbackId);
    for (const auto& entry : trackedNodes) MMessage::removeCallback(entry.second);
}

void* QuarlinIKSolver::creator() { return new QuarlinIKSolver; }

MPxNode::SchedulingType QuarlinIKSolver::schedulingType() const { return MPxNode::kParallel; }

namespace {

// The attributes share one type and are told apart by position alone, so the compiler cannot
// notice two swapped arguments in a call.
IkJointInputs readJoint(MDataBlock& data, const MObject& translation, const MObject& initialRotation,
                        const MObject& scale, const MObject& rotatePivot,
                        const MObject& rotatePivotTranslate, const MObject& orientation,
                        const MObject& rotateOrder, const MObject& scalePivot,
                        const MObject& scalePivotTranslate, const MObject& shear)
{
    IkJointInputs j;
    j.translation = data.inputValue(translation).asVector();
    j.initialRotation = data.inputValue(initialRotation).asVector();
    const MVector s = data.inputValue(scale).asVector();
    j.scale[0] = s.x;
    j.scale[1] = s.y;
    j.scale[2] = s.z;
    j.rotatePivot = MPoint(data.inputValue(rotatePivot).asVector());
    j.rotatePivotTranslate = data.inputValue(rotatePivotTranslate).asVector();
    j.rotationOrientation = data.inputValue(orientation).asVector();
    j.rotateOrder = data.inputValue(rotateOrder).asShort();
    j.scalePivot = MPoint(data.inputValue(scalePivot).asVector());
    j.scalePivotTranslate = data.inputValue(scalePivotTranslate).asVector();
    const MVector sh = data.inputValue(shear).asVector();
    j.shear[0] = sh.x;
    j.shear[1] = sh.y;
    j.shear[2] = sh.z;
    return j;
}

}  // namespace

int QuarlinIKSolver::gatherInterveningTransforms(MDataBlock& dataBlock,
                                                 std::vector<InterveningTransform>& out)
{
    out.clear();
    MArrayDataHandle array = dataBlock.inputArrayValue(interveningTransforms);
    const unsigned int n = array.elementCount();
    for (unsigned int i = 0; i < n; ++i) {
        // elementCount counts the elements present, while jumpToElement takes a logical index, so
        // a gap is caught here: with elements 0, 1 and 3, n is 3 and the jump to 2 fails.
        if (!array.jumpToElement(i)) return STATUS_IK_TRANSFORM_MISSING;
        MDataHandle element = array.inputValue();
        InterveningTransform t;
        t.transformType = element.child(transformType).asShort();
        // Type 1 is a bone given by rotation, length and axis; type 0 is a ready matrix. For other
        // values the gathering stops, and out keeps the elements read so far.
        if (t.transformType == 1) {
            const MVector angles = element.child(boneRotation).asVector();
            const int order = element.child(boneRotateOrder).asShort();
            t.boneRotation = MEulerRotation(angles, rotationOrder(order)).asQuaternion();
            t.boneLength = element.child(boneLength).asDouble();
            const vec3 axis = axisVector(element.child(boneAxis).asShort());
            t.boneAxis = MVector(axis.x, axis.y, axis.z);
        } else if (t.transformType == 0) {
            t.transformMatrix = element.child(transformMatrix).asMatrix();
        } else {
            return STATUS_IK_TRANSFORM_TYPE;
        }
        out.push_back(t);
    }
    return STATUS_OK;
}

// The plug is ignored: a request for one output computes all four, and marking each clean spares a
// solve for the others.
MStatus QuarlinIKSolver::compute(const MPlug&, MDataBlock& data)
{
    return guardHostEntry([&] { return evaluate(data); });
}

MStatus QuarlinIKSolver::evaluate(MDataBlock& data)
{
    IkInputs in;
    in.parentMatrix = data.inputValue(ikParentMatrix).asMatrix();
    in.first = readJoint(data, firstJointTranslation, firstJointInitialRotation, firstJointScale,
                         firstJointRotatePivot, firstJointRotatePivotTranslate,
                         firstJointRotationOrientation, firstJointRotateOrder, firstJointScalePivot,
                         firstJointScalePivotTranslate, firstJointShear);
    in.second = readJoint(data, secondJointTranslation, secondJointInitialRotation, secondJointScale,
                          secondJointRotatePivot, secondJointRotatePivotTranslate,
                          secondJointRotationOrientation, secondJointRotateOrder,
                          secondJointScalePivot, secondJointScalePivotTranslate, secondJointShear);
    in.transformsBeforeSecondJoint = data.inputValue(transformsBeforeSecondJoint).asInt();
    in.thirdJointTranslation = data.inputValue(thirdJointTranslation).asVector();
    in.autostretch = data.inputValue(autostretch).asDouble();
    in.smoothStretch = data.inputValue(smoothStretch).asDouble();
    in.twist = data.inputValue(twist).asDouble();
    in.firstBoneStretch = data.inputValue(firstBoneStretch).asDouble();
    in.secondBoneStretch = data.inputValue(secondBoneStretch).asDouble();
    in.handleWorldMatrix = data.inputValue(ikHandleWorldMatrix).asMatrix();
    in.poleWorldMatrix = data.inputValue(poleVectorWorldMatrix).asMatrix();

    const int status = gatherInterveningTransforms(data, in.transforms);
    if (status == STATUS_IK_TRANSFORM_TYPE) {
        MGlobal::displayError(MString("Invalid intervening transform type in ") + name());
        return MS::kFailure;
    }
    if (status == STATUS_IK_TRANSFORM_MISSING) {
        MGlobal::displayError(MString("IK solver ") + name() +
                              " intervening transforms are not in contiguous array elements.");
        return MS::kFailure;
    }

    IkOutputs out;
    const MStatus result = evaluateIk(in, name(), &nonUniformWarningShown, &out);
    if (!result) return result;

    MDataHandle h = data.outputValue(firstJointRotationOut);
    h.setMVector(out.firstJointRotation);
    h.setClean();
    h = data.outputValue(secondJointRotationOut);
    h.setMVector(out.secondJointRotation);
    h.setClean();
    h = data.outputValue(firstBoneStretchOut);
    h.setDouble(out.firstBoneStretch);
    h.setClean();
    h = data.outputValue(secondBoneStretchOut);
    h.setDouble(out.secondBoneStretch);
    h.setClean();
    return MS::kSuccess;
}

int indexOfObject(const std::vector<MObject>& objects, const MObject& object)
{
    // Returns the first match when an object appears twice, and -1 for an empty list.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == object) return static_cast<int>(i);
    return -1;
}
