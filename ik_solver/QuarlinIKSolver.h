// QuarlinIKSolver: a two-bone IK dependency node. From the components of
// three joints' transforms, the intervening transforms between them, an IK
// handle and a pole vector matrix, twist, bone stretch and autostretch, it
// computes the first two joints' euler rotations and the two bone stretches.
//
// Attribute layout (compound children in brackets):
//   ikParentMatrix
//   interveningTransforms[] [transformType, transformMatrix, boneRotation(XYZ),
//                            boneRotateOrder, boneLength, boneAxis]
//   firstJoint*/secondJoint*: Translation, Scale, ScalePivot(Translate),
//     RotatePivot(Translate), RotationOrientation (each XYZ), RotateOrder,
//     Shear [ShearXY, ShearXZ, ShearYZ]
//   transformsBeforeSecondJoint, thirdJointTranslation(XYZ),
//   firstJointInitialRotation(XYZ), secondJointInitialRotation(XYZ),
//   ikHandleWorldMatrix, poleVectorWorldMatrix, firstBoneStretch,
//   secondBoneStretch, autostretch, smoothStretch, twist
//   outputs: firstJointRotationOut(XYZ), secondJointRotationOut(XYZ),
//            firstBoneStretchOut, secondBoneStretchOut
//
// The node also watches its rig: deleting the node that drives the handle or
// pole matrix deletes the solver in the same operation, and taking a node
// that feeds the chain below the first joint out of its parent shows a
// warning at the next idle time. Callbacks run on the host's main thread and
// touch only the callback fields; compute touches only its data block and
// the warning latch (parallel scheduling).
#pragma once

#include "ik_solver/ik_math.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDataBlock.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <unordered_map>
#include <vector>

// Everything an evaluation reads, as plain values.
struct IkJointInputs {
    MVector translation;
    MVector initialRotation;  // euler XYZ, radians
    double scale[3] = {0.0, 0.0, 0.0};
    MPoint rotatePivot;
    MVector rotatePivotTranslate;
    MVector rotationOrientation;  // euler angles in rotateOrder
    int rotateOrder = 0;          // 0 xyz .. 5 zyx
    MPoint scalePivot;
    MVector scalePivotTranslate;
    double shear[3] = {0.0, 0.0, 0.0};  // xy, xz, yz
};

struct IkInputs {
    MMatrix parentMatrix;
    IkJointInputs first, second;
    int transformsBeforeSecondJoint = 0;
    MVector thirdJointTranslation;
    std::vector<InterveningTransform> transforms;
    MMatrix handleWorldMatrix, poleWorldMatrix;
    double autostretch = 0.0, smoothStretch = 0.0, twist = 0.0;
    double firstBoneStretch = 1.0, secondBoneStretch = 1.0;
};

struct IkOutputs {
    MVector firstJointRotation, secondJointRotation;  // in each joint's rotate order
    double firstBoneStretch = 0.0, secondBoneStretch = 0.0;
};

// One evaluation over plain values. Errors and the non-uniform scale warning
// (latched in *warningShown) go to the host's display under nodeName.
// Returns kSuccess with *out written, or kFailure with *out untouched.
MStatus evaluateIk(const IkInputs& in, const MString& nodeName, bool* warningShown, IkOutputs* out);

class QuarlinIKSolver : public MPxNode {
public:
    QuarlinIKSolver();
    ~QuarlinIKSolver() override;

    void postConstructor() override;
    // Runs evaluate behind the host entry's exception boundary.
    MStatus compute(const MPlug& plug, MDataBlock& dataBlock) override;
    // Reads the inputs, solves and writes the four outputs.
    MStatus evaluate(MDataBlock& dataBlock);
    SchedulingType schedulingType() const override;

    static void* creator();
    static MStatus initialize();

    // Reads interveningTransforms: 0, 33 (logical indices not 0..n-1) or 34
    // (a transformType other than 0 or 1).
    static int gatherInterveningTransforms(MDataBlock& dataBlock, std::vector<InterveningTransform>& out);

    static const MTypeId id;

    static MObject ikParentMatrix;
    static MObject transformType, transformMatrix, boneRotation, boneRotationX, boneRotationY,
        boneRotationZ, boneRotateOrder, boneLength, boneAxis, interveningTransforms;
    static MObject firstJointTranslation, firstJointTranslationX, firstJointTranslationY,
        firstJointTranslationZ, firstJointScale, firstJointScaleX, firstJointScaleY,
        firstJointScaleZ, firstJointScalePivot, firstJointScalePivotX, firstJointScalePivotY,
        firstJointScalePivotZ, firstJointScalePivotTranslate, firstJointScalePivotTranslateX,
        firstJointScalePivotTranslateY, firstJointScalePivotTranslateZ, firstJointRotatePivot,
        firstJointRotatePivotX, firstJointRotatePivotY, firstJointRotatePivotZ,
        firstJointRotatePivotTranslate, firstJointRotatePivotTranslateX,
        firstJointRotatePivotTranslateY, firstJointRotatePivotTranslateZ,
        firstJointRotationOrientation, firstJointRotationOrientationX,
        firstJointRotationOrientationY, firstJointRotationOrientationZ, firstJointRotateOrder,
        firstJointShearXY, firstJointShearXZ, firstJointShearYZ, firstJointShear;
    static MObject secondJointTranslation, secondJointTranslationX, secondJointTranslationY,
        secondJointTranslationZ, secondJointScale, secondJointScaleX, secondJointScaleY,
        secondJointScaleZ, secondJointScalePivot, secondJointScalePivotX, secondJointScalePivotY,
        secondJointScalePivotZ, secondJointScalePivotTranslate, secondJointScalePivotTranslateX,
        secondJointScalePivotTranslateY, secondJointScalePivotTranslateZ, secondJointRotatePivot,
        secondJointRotatePivotX, secondJointRotatePivotY, secondJointRotatePivotZ,
        secondJointRotatePivotTranslate, secondJointRotatePivotTranslateX,
        secondJointRotatePivotTranslateY, secondJointRotatePivotTranslateZ,
        secondJointRotationOrientation, secondJointRotationOrientationX,
        secondJointRotationOrientationY, secondJointRotationOrientationZ, secondJointRotateOrder,
        secondJointShearXY, secondJointShearXZ, secondJointShearYZ, secondJointShear;
    static MObject transformsBeforeSecondJoint, thirdJointTranslation, thirdJointTranslationX,
        thirdJointTranslationY, thirdJointTranslationZ, firstJointInitialRotation,
        firstJointInitialRotationX, firstJointInitialRotationY, firstJointInitialRotationZ,
        secondJointInitialRotation, secondJointInitialRotationX, secondJointInitialRotationY,
        secondJointInitialRotationZ, ikHandleWorldMatrix, poleVectorWorldMatrix, firstBoneStretch,
        secondBoneStretch, autostretch, smoothStretch, twist;
    static MObject firstJointRotationOut, firstJointRotationOutX, firstJointRotationOutY,
        firstJointRotationOutZ, secondJointRotationOut, secondJointRotationOutX,
        secondJointRotationOutY, secondJointRotationOutZ, firstBoneStretchOut, secondBoneStretchOut;

    // Hierarchy tracking (callbacks and the functions behind them).
    static void onAttributeChanged(MNodeMessage::AttributeMessage msg, MPlug& plug, MPlug& otherPlug,
                                   void* clientData);
    static void onTrackedNodeAboutToDelete(MObject& node, MDGModifier& modifier, void* clientData);
    static void onChildRemoved(MDagPath& child, MDagPath& parent, void* clientData);
    static void onIdleHierarchyWarning(void* clientData);
    static bool isHierarchyPlug(const MPlug& plug);
    static bool isHandleOrPolePlug(const MPlug& plug);
    MCallbackId trackDeletableNode(const MObject& node);
    void untrackNode(const MObject& node);

    struct ObjectHash {
        size_t operator()(const MObject& o) const { return MObjectHandle(o).hashCode(); }
    };

    MCallbackId attributeChangedCallbackId = 0;
    MCallbackId childRemovedCallbackId = 0;
    MCallbackId idleCallbackId = 0;
    std::unordered_map<MObject, MCallbackId, ObjectHash> trackedNodes;
    std::vector<MObject> hierarchySourceNodes;
    bool nonUniformWarningShown = false;
};

// Position of the first element equal to object, or -1.
int indexOfObject(const std::vector<MObject>& objects, const MObject& object);
