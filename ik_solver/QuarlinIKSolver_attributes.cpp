/*
 * Defines the static data of a Maya IK solver node and registers its attributes with the host.
 * initialize() builds each attribute through creation helpers or Maya function sets, stores its
 * handle in a static MObject shared by all nodes of this type, and adds it to the node type. The
 * IK_ADD wrapper and the explicit status checks stop at the first failed step they test, report it
 * and hand the failing status back to the caller. Once the attributes exist, two tables of handle
 * addresses declare that each input dirties each output. A new attribute therefore needs its
 * static handle, a creation step and an entry in one of the tables.
 */
#include "ik_solver/QuarlinIKSolver.h"

#include "host_layer/attr_characteristics.h"
#include "host_layer/attr_creation.h"
#include "host_layer/conversions.h"
#include "spline_core/geometry.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDagMessage.h>
#include <maya/MEulerRotation.h>
#include <maya/MEventMessage.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MGlobal.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

// Maya stores this id in binary scene files to find the node type again, so changing it makes
// nodes in saved scenes unreadable. It must also stay unique among all loaded plug-ins.
const MTypeId QuarlinIKSolver::id(0x111B90, 1);

// These handles are null objects until initialize() fills them. They identify attributes, not
// values: one handle serves all solver nodes, and the value belonging to one node is reached by
// combining the handle with that node's plug or data block.
MObject QuarlinIKSolver::ikParentMatrix;
// This handle and the ones down to boneAxis end up as children of the interveningTransforms array,
// apart from the X, Y and Z parts, which sit one level deeper under boneRotation.
MObject QuarlinIKSolver::transformType;
MObject QuarlinIKSolver::transformMatrix;
MObject QuarlinIKSolver::boneRotation;
MObject QuarlinIKSolver::boneRotationX;
MObject QuarlinIKSolver::boneRotationY;
MObject QuarlinIKSolver::boneRotationZ;
MObject QuarlinIKSolver::boneRotateOrder;
MObject QuarlinIKSolver::boneLength;
MObject QuarlinIKSolver::boneAxis;
MObject QuarlinIKSolver::interveningTransforms;
MObject QuarlinIKSolver::firstJointTranslation;
MObject QuarlinIKSolver::firstJointTranslationX;
MObject QuarlinIKSolver::firstJointTranslationY;
MObject QuarlinIKSolver::firstJointTranslationZ;
MObject QuarlinIKSolver::firstJointScale;
MObject QuarlinIKSolver::firstJointScaleX;
MObject QuarlinIKSolver::firstJointScaleY;
MObject QuarlinIKSolver::firstJointScaleZ;
MObject QuarlinIKSolver::firstJointScalePivot;
MObject QuarlinIKSolver::firstJointScalePivotX;
MObject QuarlinIKSolver::firstJointScalePivotY;
MObject QuarlinIKSolver::firstJointScalePivotZ;
MObject QuarlinIKSolver::firstJointScalePivotTranslate;
MObject QuarlinIKSolver::firstJointScalePivotTranslateX;
MObject QuarlinIKSolver::firstJointScalePivotTranslateY;
MObject QuarlinIKSolver::firstJointScalePivotTranslateZ;
MObject QuarlinIKSolver::firstJointRotatePivot;
MObject QuarlinIKSolver::firstJointRotatePivotX;
MObject QuarlinIKSolver::firstJointRotatePivotY;
MObject QuarlinIKSolver::firstJointRotatePivotZ;
MObject QuarlinIKSolver::firstJointRotatePivotTranslate;
MObject QuarlinIKSolver::firstJointRotatePivotTranslateX;
MObject QuarlinIKSolver::firstJointRotatePivotTranslateY;
MObject QuarlinIKSolver::firstJointRotatePivotTranslateZ;
MObject QuarlinIKSolver::firstJointRotationOrientation;
MObject QuarlinIKSolver::firstJointRotationOrientationX;
MObject QuarlinIKSolver::firstJointRotationOrientationY;
MObject QuarlinIKSolver::firstJointRotationOrientationZ;
MObject QuarlinIKSolver::firstJointRotateOrder;
// The shear parts are built before their parent, since initialize() passes the three finished
// handles to the call that creates the parent.
MObject QuarlinIKSolver::firstJointShearXY;
MObject QuarlinIKSolver::firstJointShearXZ;
MObject QuarlinIKSolver::firstJointShearYZ;
MObject QuarlinIKSolver::firstJointShear;
MObject QuarlinIKSolver::secondJointTranslation;
MObject QuarlinIKSolver::secondJointTranslationX;
MObject QuarlinIKSolver::secondJointTranslationY;
MObject QuarlinIKSolver::secondJointTranslationZ;
MObject QuarlinIKSolver::secondJointScale;
MObject QuarlinIKSolver::secondJointScaleX;
MObject QuarlinIKSolver::secondJointScaleY;
MObject QuarlinIKSolver::secondJointScaleZ;
MObject QuarlinIKSolver::secondJointScalePivot;
MObject QuarlinIKSolver::secondJointScalePivotX;
MObject QuarlinIKSolver::secondJointScalePivotY;
MObject QuarlinIKSolver::secondJointScalePivotZ;
MObject QuarlinIKSolver::secondJointScalePivotTranslate;
MObject QuarlinIKSolver::secondJointScalePivotTranslateX;
MObject QuarlinIKSolver::secondJointScalePivotTranslateY;
MObject QuarlinIKSolver::secondJointScalePivotTranslateZ;
MObject QuarlinIKSolver::secondJointRotatePivot;
MObject QuarlinIKSolver::secondJointRotatePivotX;
MObject QuarlinIKSolver::secondJointRotatePivotY;
MObject QuarlinIKSolver::secondJointRotatePivotZ;
MObject QuarlinIKSolver::secondJointRotatePivotTranslate;
MObject QuarlinIKSolver::secondJointRotatePivotTranslateX;
MObject QuarlinIKSolver::secondJointRotatePivotTranslateY;
MObject QuarlinIKSolver::secondJointRotatePivotTranslateZ;
MObject QuarlinIKSolver::secondJointRotationOrientation;
MObject QuarlinIKSolver::secondJointRotationOrientationX;
MObject QuarlinIKSolver::secondJointRotationOrientationY;
MObject QuarlinIKSolver::secondJointRotationOrientationZ;
MObject QuarlinIKSolver::secondJointRotateOrder;
MObject QuarlinIKSolver::secondJointShearXY;
MObject QuarlinIKSolver::secondJointShearXZ;
MObject QuarlinIKSolver::secondJointShearYZ;
MObject QuarlinIKSolver::secondJointShear;
MObject QuarlinIKSolver::transformsBeforeSecondJoint;
MObject QuarlinIKSolver::thirdJointTranslation;
MObject QuarlinIKSolver::thirdJointTranslationX;
MObject QuarlinIKSolver::thirdJointTranslationY;
MObject QuarlinIKSolver::thirdJointTranslationZ;
MObject QuarlinIKSolver::firstJointInitialRotation;
MObject QuarlinIKSolver::firstJointInitialRotationX;
MObject QuarlinIKSolver::firstJointInitialRotationY;
MObject QuarlinIKSolver::firstJointInitialRotationZ;
MObject QuarlinIKSolver::secondJointInitialRotation;
MObject QuarlinIKSolver::secondJointInitialRotationX;
MObject QuarlinIKSolver::secondJointInitialRotationY;
MObject QuarlinIKSolver::secondJointInitialRotationZ;
MObject QuarlinIKSolver::ikHandleWorldMatrix;
MObject QuarlinIKSolver::poleVectorWorldMatrix;
MObject QuarlinIKSolver::firstBoneStretch;
MObject QuarlinIKSolver::secondBoneStretch;
MObject QuarlinIKSolver::autostretch;
MObject QuarlinIKSolver::smoothStretch;
MObject QuarlinIKSolver::twist;
MObject QuarlinIKSolver::firstJointRotationOut;
MObject QuarlinIKSolver::firstJointRotationOutX;
MObject QuarlinIKSolver::firstJointRotationOutY;
MObject QuarlinIKSolver::firstJointRotationOutZ;
MObject QuarlinIKSolver::secondJointRotationOut;
MObject QuarlinIKSolver::secondJointRotationOutX;
MObject QuarlinIKSolver::secondJointRotationOutY;
MObject QuarlinIKSolver::secondJointRotationOutZ;
MObject QuarlinIKSolver::firstBoneStretchOut;
MObject QuarlinIKSolver::secondBoneStretchOut;

namespace {

// Holds addresses rather than copies of the handles, because the handles are still null when this
// table is set up; the loop at the end of initialize() reads them through the pointers after they
// have been filled. Compounds and their X, Y and Z parts are listed separately, so a change
// arriving on either level has its own declared dependency. An input left out here could change
// without marking the outputs dirty, and the node would keep serving stale results.
MObject* const kInputs[] = {
    &QuarlinIKSolver::ikParentMatrix,
    &QuarlinIKSolver::transformType,
    &QuarlinIKSolver::transformMatrix,
    &QuarlinIKSolver::boneRotation,
    &QuarlinIKSolver::boneRotationX,
    &QuarlinIKSolver::boneRotationY,
    &QuarlinIKSolver::boneRotationZ,
    &QuarlinIKSolver::boneRotateOrder,
    &QuarlinIKSolver::boneLength,
    &QuarlinIKSolver::boneAxis,
    &QuarlinIKSolver::interveningTransforms,
    &QuarlinIKSolver::firstJointTranslation,
    &QuarlinIKSolver::firstJointTranslationX,
    &QuarlinIKSolver::firstJointTranslationY,
    &QuarlinIKSolver::firstJointTranslationZ,
    &QuarlinIKSolver::firstJointScale,
    &QuarlinIKSolver::firstJointScaleX,
    &QuarlinIKSolver::firstJointScaleY,
    &QuarlinIKSolver::firstJointScaleZ,
    &QuarlinIKSolver::firstJointScalePivot,
    &QuarlinIKSolver::firstJointScalePivotX,
    &QuarlinIKSolver::firstJointScalePivotY,
    &QuarlinIKSolver::firstJointScalePivotZ,
    &QuarlinIKSolver::firstJointScalePivotTranslate,
    &QuarlinIKSolver::firstJointScalePivotTranslateX,
    &QuarlinIKSolver::firstJointScalePivotTranslateY,
    &QuarlinIKSolver::firstJointScalePivotTranslateZ,
    &QuarlinIKSolver::firstJointRotatePivot,
    &QuarlinIKSolver::firstJointRotatePivotX,
    &QuarlinIKSolver::firstJointRotatePivotY,
    &QuarlinIKSolver::firstJointRotatePivotZ,
    &QuarlinIKSolver::firstJointRotatePivotTranslate,
    &QuarlinIKSolver::firstJointRotatePivotTranslateX,
    &QuarlinIKSolver::firstJointRotatePivotTranslateY,
    &QuarlinIKSolver::firstJointRotatePivotTranslateZ,
    &QuarlinIKSolver::firstJointRotationOrientation,
    &QuarlinIKSolver::firstJointRotationOrientationX,
    &QuarlinIKSolver::firstJointRotationOrientationY,
    &QuarlinIKSolver::firstJointRotationOrientationZ,
    &QuarlinIKSolver::firstJointRotateOrder,
    &QuarlinIKSolver::firstJointShearXY,
    &QuarlinIKSolver::firstJointShearXZ,
    &QuarlinIKSolver::firstJointShearYZ,
    &QuarlinIKSolver::firstJointShear,
    &QuarlinIKSolver::secondJointTranslation,
    &QuarlinIKSolver::secondJointTranslationX,
    &QuarlinIKSolver::secondJointTranslationY,
    &QuarlinIKSolver::secondJointTranslationZ,
    &QuarlinIKSolver::secondJointScale,
    &QuarlinIKSolver::secondJointScaleX,
    &QuarlinIKSolver::secondJointScaleY,
    &QuarlinIKSolver::secondJointScaleZ,
    &QuarlinIKSolver::secondJointScalePivot,
    &QuarlinIKSolver::secondJointScalePivotX,
    &QuarlinIKSolver::secondJointScalePivotY,
    &QuarlinIKSolver::secondJointScalePivotZ,
    &QuarlinIKSolver::secondJointScalePivotTranslate,
    &QuarlinIKSolver::secondJointScalePivotTranslateX,
    &QuarlinIKSolver::secondJointScalePivotTranslateY,
    &QuarlinIKSolver::secondJointScalePivotTranslateZ,
    &QuarlinIKSolver::secondJointRotatePivot,
    &QuarlinIKSolver::secondJointRotatePivotX,
    &QuarlinIKSolver::secondJointRotatePivotY,
    &QuarlinIKSolver::secondJointRotatePivotZ,
    &QuarlinIKSolver::secondJointRotatePivotTranslate,
    &QuarlinIKSolver::secondJointRotatePivotTranslateX,
    &QuarlinIKSolver::secondJointRotatePivotTranslateY,
    &QuarlinIKSolver::secondJointRotatePivotTranslateZ,
    &QuarlinIKSolver::secondJointRotationOrientation,
    &QuarlinIKSolver::secondJointRotationOrientationX,
    &QuarlinIKSolver::secondJointRotationOrientationY,
    &QuarlinIKSolver::secondJointRotationOrientationZ,
    &QuarlinIKSolver::secondJointRotateOrder,
    &QuarlinIKSolver::secondJointShearXY,
    &QuarlinIKSolver::secondJointShearXZ,
    &QuarlinIKSolver::secondJointShearYZ,
    &QuarlinIKSolver::secondJointShear,
    &QuarlinIKSolver::transformsBeforeSecondJoint,
    &QuarlinIKSolver::thirdJointTranslation,
    &QuarlinIKSolver::thirdJointTranslationX,
    &QuarlinIKSolver::thirdJointTranslationY,
    &QuarlinIKSolver::thirdJointTranslationZ,
    &QuarlinIKSolver::firstJointInitialRotation,
    &QuarlinIKSolver::firstJointInitialRotationX,
    &QuarlinIKSolver::firstJointInitialRotationY,
    &QuarlinIKSolver::firstJointInitialRotationZ,
    &QuarlinIKSolver::secondJointInitialRotation,
    &QuarlinIKSolver::secondJointInitialRotationX,
    &QuarlinIKSolver::secondJointInitialRotationY,
    &QuarlinIKSolver::secondJointInitialRotationZ,
    &QuarlinIKSolver::ikHandleWorldMatrix,
    &QuarlinIKSolver::poleVectorWorldMatrix,
    &QuarlinIKSolver::firstBoneStretch,
    &QuarlinIKSolver::secondBoneStretch,
    &QuarlinIKSolver::autostretch,
    &QuarlinIKSolver::smoothStretch,
    &QuarlinIKSolver::twist,
};

// Results that become dirty when an entry of kInputs changes. Parents and their axis parts are
// both listed, so a connection to a single axis, such as firstJointRotationOutX, is invalidated
// just like one to the whole rotation.
MObject* const kOutputs[] = {
    &QuarlinIKSolver::firstJointRotationOut,
    &QuarlinIKSolver::firstJointRotationOutX,
    &QuarlinIKSolver::firstJointRotationOutY,
    &QuarlinIKSolver::firstJointRotationOutZ,
    &QuarlinIKSolver::secondJointRotationOut,
    &QuarlinIKSolver::secondJointRotationOutX,
    &QuarlinIKSolver::secondJointRotationOutY,
    &QuarlinIKSolver::secondJointRotationOutZ,
    &QuarlinIKSolver::firstBoneStretchOut,
    &QuarlinIKSolver::secondBoneStretchOut,
};

// Marks a bound as absent in the attribute helper calls. Several calls pass it as both lower and
// upper bound, which would make no sense as a real range, so it has to be read as a marker and not
// as a number to clamp to.
const double kNoLimit = HUGE_VAL;

// Reports a failed step in two places, standard output and Maya's error display, with the same
// wording. It neither throws nor changes the status, so a caller can write return reportStep(...)
// and pass the original failure on in one statement.
MStatus reportStep(const MStatus& status, const MString& message)
{
    // The status code is an enum; as a plain int it matches the %d below and selects the integer
    // overload when it is appended to the MString.
    const int code = static_cast<int>(status.statusCode());
    std::printf("Quarlin Error %d %s; %s\n", code, status.errorString().asChar(), message.asChar());
    // Standard output may be buffered, so without the flush the message could be lost if the host
    // stops soon afterwards.
    std::fflush(stdout);
    // Built up piece by piece because MString appends numbers and strings through separate
    // overloads; the result has the form "Quarlin Error <code> <error>; <message>".
    MString text("Quarlin Error ");
    text += code;
    text += " ";
    text += status.errorString();
    text += "; ";
    text += message;
    MGlobal::displayError(text);
    return status;
}

// Builds the message used by IK_ADD. Only the long attribute name varies, so the name passed to
// the macro is what tells a reader of the log which step failed.
MString addFailed(const char* longName)
{
    return MString("QuarlinIKSolver adding attribute failed for: ") + longName;
}

}  // namespace

// Evaluates the call once and, on failure, returns from the enclosing function, so it can only be
// used where an MStatus is returned. The do/while(0) shell makes it a single statement that needs
// a trailing semicolon and behaves under an unbraced if. The local is named s_ so that it does not
// shadow the status variable of initialize(). The longName argument feeds only the error text and
// has to be kept in step with the name inside the call by hand.
#define IK_ADD(call, longName)                                  \
    do {                                                        \
        const MStatus s_ = (call);                              \
        if (!s_) return reportStep(s_, addFailed(longName));    \
    } while (0)

// Creates the attributes that the first and second joint have in common. J is pasted into the
// handle names and turned into text for the long names, while j is a string literal that prefixes
// the short names. With J = first and j = "f", the scale step fills firstJointScale and names it
// "firstJointScale" and "fjs"; with second and "s" it gives "secondJointScale" and "sjs". The
// shear parent is not made here, only its three parts. The last step has no semicolon, so the line
// that uses the macro supplies it. Short names must stay unique across the whole node.
#define IK_JOINT_ATTRIBUTES(J, j)                                                                  \
    IK_ADD(createDistance3Attribute(J##JointTranslation, J##JointTranslationX,                     \
                                    J##JointTranslationY, J##JointTranslationZ, addAttribute,      \
                                    #J "JointTranslation", j "jt", input),                         \
           #J "JointTranslation");                                                                 \
    IK_ADD(createDouble3Attribute(J##JointScale, J##JointScaleX, J##JointScaleY, J##JointScaleZ,   \
                                  addAttribute, #J "JointScale", j "js", input),                   \
           #J "JointScale");                                                                       \
    IK_ADD(createDistance3Attribute(J##JointScalePivot, J##JointScalePivotX, J##JointScalePivotY,  \
                                    J##JointScalePivotZ, addAttribute, #J "JointScalePivot",       \
                                    j "jsp", input),                                               \
           #J "JointScalePivot");                                                                  \
    IK_ADD(createDistance3Attribute(J##JointScalePivotTranslate, J##JointScalePivotTranslateX,     \
                                    J##JointScalePivotTranslateY, J##JointScalePivotTranslateZ,    \
                                    addAttribute, #J "JointScalePivotTranslate", j "jspt", input), \
           #J "JointScalePivotTranslate");                                                         \
    IK_ADD(createDistance3Attribute(J##JointRotatePivot, J##JointRotatePivotX,                     \
                                    J##JointRotatePivotY, J##JointRotatePivotZ, addAttribute,      \
                                    #J "JointRotatePivot", j "jrp", input),                        \
           #J "JointRotatePivot");                                                                 \
    IK_ADD(createDistance3Attribute(J##JointRotatePivotTranslate, J##JointRotatePivotTranslateX,   \
                                    J##JointRotatePivotTranslateY, J##JointRotatePivotTranslateZ,  \
                                    addAttribute, #J "JointRotatePivotTranslate", j "jrpt",        \
                                    input),                                                        \
           #J "JointRotatePivotTranslate");                                                        \
    IK_ADD(createAngle3Attribute(J##JointRotationOrientation, J##JointRotationOrientationX,        \
                                 J##JointRotationOrientationY, J##JointRotationOrientationZ,       \
                                 addAttribute, #J "JointRotationOrientation", j "jrori", input),   \
           #J "JointRotationOrientation");                                                         \
    IK_ADD(createRotateOrderAttribute(J##JointRotateOrder, addAttribute, #J "JointRotateOrder",    \
                                      j "jror", 0, input),                                         \
           #J "JointRotateOrder");                                                                 \
    IK_ADD(createDoubleAttribute(J##JointShearXY, addAttribute, #J "JointShearXY", j "jshxy", 0.0, \
                                 input, kNoLimit, kNoLimit),                                       \
           #J "JointShearXY");                                                                     \
    IK_ADD(createDoubleAttribute(J##JointShearXZ, addAttribute, #J "JointShearXZ", j "jshxz", 0.0, \
                                 input, kNoLimit, kNoLimit),                                       \
           #J "JointShearXZ");                                                                     \
    IK_ADD(createDoubleAttribute(J##JointShearYZ, addAttribute, #J "JointShearYZ", j "jshyz", 0.0, \
                                 input, kNoLimit, kNoLimit),                                       \
           #J "JointShearYZ")

// Run by Maya when the node type is registered, before any node of the type is created. The order
// matters: parts come before the compounds that take them in, and all attributes come before the
// dependency loop. A failure status returned from here makes the registration fail, so a
// half-built type is not offered to the user.
MStatus QuarlinIKSolver::initialize()
{
    // These objects bundle the flags given to an attribute, and the creation helpers take one as
    // an argument. Choosing a different object is how a single attribute changes its behaviour,
    // for instance from a plain input to an output.
    const AttrInput input;
    const AttrNonKeyableInput nonKeyable;
    const AttrChannelBoxInput channelBox;
    const AttrOutput output;
    // Shared by the create() calls below, which report through a pointer instead of a return
    // value; it must be tested straight after each call, before the next one overwrites it.
    MStatus status;

    IK_ADD(createMatrixAttribute(ikParentMatrix, addAttribute, "ikParentMatrix", "ikpm", input),
           "ikParentMatrix");

    // interveningTransforms[] and its children
    {
        // Built directly with the function set because this enum has its own fields, whereas the
        // rotate order and axis enums further down come from helpers.
        MFnEnumAttribute enumAttr;
        transformType = enumAttr.create("transformType", "tt", 0, &status);
        if (!status) return reportStep(status, "QuarlinIKSolver enumAttr.create(\"transformType\") failed");
        // Scenes store the number and not the label, so renumbering these fields would change the
        // meaning of saved elements. The default passed to create() is 0, which means that a new
        // element starts out as "Transform".
        enumAttr.addField("Transform", 0);
        enumAttr.addField("Bone", 1);
        // The flags are applied by hand here, since no helper is involved, and before the
        // attribute is added to the node type.
        nonKeyable.apply(enumAttr);
        IK_ADD(addAttribute(transformType), "transformType");
    }
    IK_ADD(createMatrixAttribute(transformMatrix, addAttribute, "transformMatrix", "tm", nonKeyable),
           "transformMatrix");
    // One call fills four handles: the compound and its three axis parts. Only the compound is
    // passed to addChild() below, and the parts follow it.
    IK_ADD(createAngle3Attribute(boneRotation, boneRotationX, boneRotationY, boneRotationZ,
                                 addAttribute, "boneRotation", "br", nonKeyable),
           "boneRotation");
    IK_ADD(createRotateOrderAttribute(boneRotateOrder, addAttribute, "boneRotateOrder", "bro", 0,
                                      nonKeyable),
           "boneRotateOrder");
    IK_ADD(createDistanceAttribute(boneLength, addAttribute, "boneLength", "bl", 0.0, nonKeyable,
                                   0.001, kNoLimit),
           "boneLength");
    IK_ADD(createAxisEnumAttribute(boneAxis, addAttribute, "boneAxis", "ba", 0, nonKeyable), "boneAxis");
    {
        // An element of this array carries all six children, whichever transformType it has, so a
        // reader has to look at transformType first to know which of the others apply.
        MFnCompoundAttribute compoundAttr;
        interveningTransforms = compoundAttr.create("interveningTransforms", "ivt", &status);
        if (!status)
            return reportStep(status,
                              "QuarlinIKSolver compoundAttr.create(\"interveningTransforms\") failed");
        // Turns the compound into an array, so that one solver can take in a varying number of
        // elements. Plugs are then addressed with an index, as in
        // interveningTransforms[2].transformMatrix.
        AttrArrayInput().apply(compoundAttr);
        // The children have to exist at this point, because addChild() takes finished attribute
        // handles. The order of the calls fixes the child indices: transformType is child 0 and
        // boneAxis is child 5, which matters to code that reaches children by index.
        compoundAttr.addChild(transformType);
        compoundAttr.addChild(transformMatrix);
        compoundAttr.addChild(boneRotation);
        compoundAttr.addChild(boneRotateOrder);
        compoundAttr.addChild(boneLength);
        compoundAttr.addChild(boneAxis);
        // The long name is also looked up as text by the connection tracking, so renaming this
        // attribute means changing the name set there as well. The same holds for the second joint
        // attributes and thirdJointTranslation.
        IK_ADD(addAttribute(interveningTransforms), "interveningTransforms");
    }

    // Leaves firstJointShearXY, XZ and YZ filled, which the block below depends on.
    IK_JOINT_ATTRIBUTES(first, "f");
    {
        MFnNumericAttribute numAttr;
        // Groups the existing parts into one three-part numeric attribute. The argument order XY,
        // XZ, YZ is the order of Maya's own transform shear, so a whole shear plug can be
        // connected without swapping components.
        firstJointShear = numAttr.create("firstJointShear", "fjsh", firstJointShearXY,
                                         firstJointShearXZ, firstJointShearYZ, &status);
        if (!status) return reportStep(status, "QuarlinIKSolver numAttr.create(\"firstJointShear\") failed");
        status = addAttribute(firstJointShear);
        if (!status) return reportStep(status, "QuarlinIKSolver addAttribute(\"firstJointShear\") failed");
    }
    // The same steps for the second joint, with "s" keeping the short names apart from the first
    // joint's, for example "sjt" against "fjt".
    IK_JOINT_ATTRIBUTES(second, "s");
    {
        MFnNumericAttribute numAttr;
        // The part order must match that of firstJointShear, so that both joints' shear values can
        // be read alike.
        secondJointShear = numAttr.create("secondJointShear", "sjsh", secondJointShearXY,
                                          secondJointShearXZ, secondJointShearYZ, &status);
        if (!status) return reportStep(status, "QuarlinIKSolver numAttr.create(\"secondJointShear\") failed");
        status = addAttribute(secondJointShear);
        if (!status) return reportStep(status, "QuarlinIKSolver addAttribute secondJointShear failed");
    }

    // INT_MAX takes the place of kNoLimit for an integer: given as both bounds, it marks them as
    // absent. The default of 0 applies until a value is set.
    IK_ADD(createIntAttribute(transformsBeforeSecondJoint, addAttribute, "transformsBeforeSecondJoint",
                              "tbsj", 0, channelBox, INT_MAX, INT_MAX),
           "transformsBeforeSecondJoint");
    // The third joint supplies a translation and nothing else, which is why it does not go through
    // the joint macro.
    IK_ADD(createDistance3Attribute(thirdJointTranslation, thirdJointTranslationX,
                                    thirdJointTranslationY, thirdJointTranslationZ, addAttribute,
                                    "thirdJointTranslation", "tjt", input),
           "thirdJointTranslation");
    // The initial rotations are inputs in their own right, separate from the rotation outputs. The
    // outputs are declared dependent on them, so wiring an output back into them would form a
    // cycle.
    IK_ADD(createAngle3Attribute(firstJointInitialRotation, firstJointInitialRotationX,
                                 firstJointInitialRotationY, firstJointInitialRotationZ, addAttribute,
                                 "firstJointInitialRotation", "fjir", input),
           "firstJointInitialRotation");
    IK_ADD(createAngle3Attribute(secondJointInitialRotation, secondJointInitialRotationX,
                                 secondJointInitialRotationY, secondJointInitialRotationZ,
                                 addAttribute, "secondJointInitialRotation", "sjir", input),
           "secondJointInitialRotation");
    // The tracking code compares plugs against this handle and poleVectorWorldMatrix. A node
    // connected to either one is watched, and deleting it deletes the solver too.
    IK_ADD(createMatrixAttribute(ikHandleWorldMatrix, addAttribute, "ikHandleWorldMatrix", "ikhwm", input),
           "ikHandleWorldMatrix");
    IK_ADD(createMatrixAttribute(poleVectorWorldMatrix, addAttribute, "poleVectorWorldMatrix", "pvwm",
                                 input),
           "poleVectorWorldMatrix");
    // The default of 1.0 is the neutral value for a factor. The lower bound of 0.001 keeps the
    // value above zero, and there is no upper bound.
    IK_ADD(createDoubleAttribute(firstBoneStretch, addAttribute, "firstBoneStretch", "fbs", 1.0, input,
                                 0.001, kNoLimit),
           "firstBoneStretch");
    IK_ADD(createDoubleAttribute(secondBoneStretch, addAttribute, "secondBoneStretch", "sbs", 1.0, input,
                                 0.001, kNoLimit),
           "secondBoneStretch");
    // Limited to 0 through 1 and starting at 0, so a new node has it off until it is raised.
    IK_ADD(createDoubleAttribute(autostretch, addAttribute, "autostretch", "ats", 0.0, input, 0.0, 1.0),
           "autostretch");
    // Uses a wider range than autostretch, 0 through 4, again starting at 0.
    IK_ADD(createDoubleAttribute(smoothStretch, addAttribute, "smoothStretch", "sst", 0.0, input, 0.0, 4.0),
           "smoothStretch");
    // Created as an angle rather than a plain double, so Maya applies the user's angular unit to
    // it. It has no bounds, so values beyond a full turn are accepted.
    IK_ADD(createAngleAttribute(twist, addAttribute, "twist", "tw", 0.0, input, kNoLimit, kNoLimit),
           "twist");

    // From here on the attributes use the output flags. Their handles belong in kOutputs and must
    // not appear in kInputs.
    IK_ADD(createAngle3Attribute(firstJointRotationOut, firstJointRotationOutX, firstJointRotationOutY,
                                 firstJointRotationOutZ, addAttribute, "firstJointRotationOut", "fjro",
                                 output),
           "firstJointRotationOut");
    IK_ADD(createAngle3Attribute(secondJointRotationOut, secondJointRotationOutX,
                                 secondJointRotationOutY, secondJointRotationOutZ, addAttribute,
                                 "secondJointRotationOut", "sjro", output),
           "secondJointRotationOut");
    // The 0.0 is only the stored default and stands until a value is computed; it is not the
    // neutral factor 1.0 used for the matching input. No bounds are given, since the value is a
    // result and not typed in.
    IK_ADD(createDoubleAttribute(firstBoneStretchOut, addAttribute, "firstBoneStretchOut", "fbso", 0.0,
                                 output, kNoLimit, kNoLimit),
           "firstBoneStretchOut");
    IK_ADD(createDoubleAttribute(secondBoneStretchOut, addAttribute, "secondBoneStretchOut", "sbso", 0.0,
                                 output, kNoLimit, kNoLimit),
           "secondBoneStretchOut");

    // Declares the full cross product: 97 inputs times 10 outputs gives 970 dependencies. It has
    // to come last, because Maya accepts attributeAffects() only for attributes already added to
    // the node type. Any input change thus dirties all outputs, so the solver needs no finer
    // bookkeeping of which input reaches which result.
    for (MObject* in : kInputs)
        for (MObject* out : kOutputs) attributeAffects(*in, *out);
    return MS::kSuccess;
}

#undef IK_JOINT_ATTRIBUTES
#undef IK_ADD
