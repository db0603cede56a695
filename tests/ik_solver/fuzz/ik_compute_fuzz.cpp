// Drives the IK node's compute with inputs from the fuzzer's bytes. The node
// must either succeed with finite values in all four outputs, or show a host
// error and write none of them. When the target is within the chain's reach,
// the chain rebuilt from the output rotations and stretches must end on it.
#include "../../host_layer/fuzz/fuzz_input.h"

#include "ik_solver/QuarlinIKSolver.h"
#include "ik_solver/ik_math.h"

#include "testing/host_objects.h"
#include "testing/host_testing.h"

#include <maya/MEulerRotation.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using fuzzinput::isNumber;
using S = QuarlinIKSolver;

namespace {

// Used both to register the node type and to create instances of it; the two must agree or the Rig
// has no node to build.
const char* const kType = "quarlinIKSolver";

// Ends the process with abort, which the fuzzer takes as a crash and answers by saving the input.
// It never returns, so the checks that call it need no path for carrying on.
[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fault: %s\n", what);
    std::abort();
}

// One byte picks the shape: identity, translation only, all sixteen entries free, or an affine
// matrix. Points are row vectors here, so the translation sits in row 3, and the last shape leaves
// column 3 at 0, 0, 0, 1. The free shape can be projective; checkReach passes over such matrices,
// but compute still has to cope with them.
MMatrix readMatrix(fuzzinput::Reader& in)
{
    MMatrix m;
    switch (in.byte() % 4) {
    case 0:
        break;
    case 1:
        for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
        break;
    case 2:
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = in.value();
        break;
    default:
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = in.mild();
        break;
    }
    return m;
}

// Turns fuzzer bytes into inputs on a fresh node. The order of the reads is in effect the format
// of an input: adding, removing or moving a read gives every later byte of a saved input another
// meaning. The reader is held by reference and must outlive the Rig.
class Rig {
public:
    explicit Rig(fuzzinput::Reader& in) : in_(in), node_(hosttest::NodeInstance::create(kType, "ikSolver1")) {}

    // Draws a flag before the number itself, so each component chooses its source on its own and
    // one vector can mix both kinds.
    double number() { return in_.flag() ? in_.value() : in_.mild(); }
    void vec3(const MObject& a) { node_.handle(node_.plug(a)).set(number(), number(), number()); }
    void dbl(const MObject& a) { node_.handle(node_.plug(a)).set(number()); }
    // Either one of the six valid orders, 0 to 5, or any 16-bit value, which as a short can be
    // negative or far too large. The node has to handle those too.
    void order(const MObject& a)
    {
        node_.handle(node_.plug(a)).set(static_cast<short>(in_.flag() ? in_.u16() : in_.byte() % 6));
    }
    void matrix(const MObject& a) { node_.handle(node_.plug(a)).set(readMatrix(in_)); }

    // Fills one joint. The translation is read each time, while the mask decides which other
    // inputs are read; an input whose bit is clear takes no bytes and is not set, apart from the
    // scale, which is then set to 1. Clear bits 2, 16, 64 and 128 therefore favour joints that
    // plainJoint accepts, and so inputs on which the reach check can run.
    void joint(const MObject& t, const MObject& r, const MObject& s, const MObject& rp, const MObject& rpt,
               const MObject& ro, const MObject& order_, const MObject& sp, const MObject& spt, const MObject& sh)
    {
        const uint8_t mask = in_.byte();
        vec3(t);
        if (mask & 1) vec3(r);
        if (mask & 2) vec3(s);
        else node_.handle(node_.plug(s)).set(1.0, 1.0, 1.0);
        if (mask & 4) vec3(rp);
        if (mask & 8) vec3(rpt);
        if (mask & 16) vec3(ro);
        if (mask & 32) order(order_);
        // One bit covers the scale pivot and its translation, so the pivot is not varied here
        // without the other.
        if (mask & 64) vec3(sp), vec3(spt);
        if (mask & 128) vec3(sh);
    }

    // Fills one array element, with optional children as in joint. Bit 1 works the other way
    // round: the type is written when that bit is clear. The type byte is read in either case, so
    // the bit does not shift the bytes that follow.
    void element(unsigned int index)
    {
        const MPlug el = node_.plug(S::interveningTransforms).elementByLogicalIndex(index);
        const uint8_t mask = in_.byte();
        // A type byte of 6 is written as 0 and 9 as 1, but 7 and 15 leave a remainder of 7 and are
        // written unchanged.
        const uint8_t type = in_.byte();
        // Mostly 0 or 1; now and then a type the node does not know.
        if (!(mask & 1)) node_.handle(el.child(S::transformType)).set(static_cast<short>(type % 8 == 7 ? type : type & 1));
        if (mask & 2) node_.handle(el.child(S::transformMatrix)).set(readMatrix(in_));
        if (mask & 4) node_.handle(el.child(S::boneRotation)).set(number(), number(), number());
        // Modulo 7 and not 6, so the value 6, one past the last rotate order, turns up as well.
        if (mask & 8) node_.handle(el.child(S::boneRotateOrder)).set(static_cast<short>(in_.byte() % 7));
        if (mask & 16) node_.handle(el.child(S::boneLength)).set(number());
        if (mask & 32) node_.handle(el.child(S::boneAxis)).set(static_cast<short>(in_.byte() % 7));
    }

    hosttest::NodeInstance& node() { return node_; }

private:
    fuzzinput::Reader& in_;
    hosttest::NodeInstance node_;
};

// Either sign counts, a recorded write or a plug marked clean. On failure neither may be present,
// since a clean plug would have the host treat a stale value as current.
bool written(hosttest::NodeInstance& node, const MObject& a)
{
    return node.wasWritten(node.plug(a)) || node.isClean(node.plug(a));
}

MVector vectorOf(hosttest::NodeInstance& node, const MObject& a) { return node.handle(node.plug(a)).asVector(); }
MMatrix matrixOf(hosttest::NodeInstance& node, const MObject& a) { return node.handle(node.plug(a)).asMatrix(); }

// Compares exactly: a last column that is off by rounding or holds a NaN counts as not affine, and
// the reach check is then skipped.
bool affine(const MMatrix& m) { return m[0][3] == 0.0 && m[1][3] == 0.0 && m[2][3] == 0.0 && m[3][3] == 1.0; }

// Largest absolute coordinate, from which checkReach takes the size of the rounding error to allow
// for.
double largest(const MPoint& p) { return std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))); }

// A joint whose matrix the output rotation fully describes: unit scale, no
// shear, no rotation orientation, no scale pivot translation (the output is
// the joint's whole rotation about its rotate pivot).
bool plainJoint(hosttest::NodeInstance& node, const MObject& scale, const MObject& shear, const MObject& orientation,
                const MObject& scalePivotTranslate)
{
    return vectorOf(node, scale) == MVector(1.0, 1.0, 1.0) && vectorOf(node, shear) == MVector::zero &&
           vectorOf(node, orientation) == MVector::zero && vectorOf(node, scalePivotTranslate) == MVector::zero;
}

MEulerRotation::RotationOrder orderOf(hosttest::NodeInstance& node, const MObject& a)
{
    // An order outside 0 to 5, such as -1 or 6, is read as kXYZ, so the cast only sees values the
    // enum has.
    const short order = node.handle(node.plug(a)).asShort();
    return order >= 0 && order <= 5 ? static_cast<MEulerRotation::RotationOrder>(order) : MEulerRotation::kXYZ;
}

MTransformationMatrix solvedJoint(hosttest::NodeInstance& node, const MObject& translation, const MObject& rotation,
                                  const MObject& rotateOrder, const MObject& rotatePivot,
                                  const MObject& rotatePivotTranslate, const MObject& scalePivot)
{
    // Unit scale, no shear, no orientation and no scale pivot translation are put in as constants.
    // This matches the node's joint only when plainJoint holds, so that has to be checked before
    // this is called.
    const double one[3] = {1.0, 1.0, 1.0}, none[3] = {0.0, 0.0, 0.0};
    const MQuaternion q = MEulerRotation(vectorOf(node, rotation), orderOf(node, rotateOrder)).asQuaternion();
    return makeJointTransform(vectorOf(node, translation), q, one, MPoint(vectorOf(node, rotatePivot)),
                              vectorOf(node, rotatePivotTranslate), MQuaternion(), MPoint(vectorOf(node, scalePivot)),
                              MVector::zero, none);
}

// After a successful compute: the chain rebuilt from the outputs reaches the
// target whenever the stretched chain can.
void checkReach(hosttest::NodeInstance& node)
{
    // Both joints must qualify: for any other joint the output rotation alone does not describe
    // the matrix, and a miss would say nothing about the solver.
    if (!plainJoint(node, S::firstJointScale, S::firstJointShear, S::firstJointRotationOrientation,
                    S::firstJointScalePivotTranslate) ||
        !plainJoint(node, S::secondJointScale, S::secondJointShear, S::secondJointRotationOrientation,
                    S::secondJointScalePivotTranslate))
        return;
    std::vector<InterveningTransform> transforms;
    // Reads the same data block that compute has just used, so a failure here contradicts the
    // success compute reported.
    if (S::gatherInterveningTransforms(node.block(), transforms) != 0) fault("compute succeeded on bad transforms");
    for (const InterveningTransform& t : transforms)
        if (!affine(t.transformMatrix)) return;
    const MMatrix parent = matrixOf(node, S::ikParentMatrix);
    const MMatrix handle = matrixOf(node, S::ikHandleWorldMatrix);
    // A projective parent or handle would divide by w, and the lengths below would no longer be
    // plain distances in one space.
    if (!affine(parent) || !affine(handle)) return;

    // Taken from the outputs and not from the stretch inputs, so that what autostretch adds is
    // part of the rebuilt chain.
    const double firstStretch = node.handle(node.plug(S::firstBoneStretchOut)).asDouble();
    const double secondStretch = node.handle(node.plug(S::secondBoneStretchOut)).asDouble();
    IkChainTransforms chain;
    // The solved rotation takes the place of the initial one; translation, pivots and rotate order
    // are still the joint's inputs.
    chain.first = solvedJoint(node, S::firstJointTranslation, S::firstJointRotationOut, S::firstJointRotateOrder,
                              S::firstJointRotatePivot, S::firstJointRotatePivotTranslate, S::firstJointScalePivot);
    chain.second = solvedJoint(node, S::secondJointTranslation, S::secondJointRotationOut, S::secondJointRotateOrder,
                               S::secondJointRotatePivot, S::secondJointRotatePivotTranslate,
                               S::secondJointScalePivot);
    chain.third = makeTranslationTransform(vectorOf(node, S::thirdJointTranslation));
    // Has to follow the three joint assignments and come before the scale test and the position
    // computation, both of which work on the combined chain.
    updateChainMatrices(chain, transforms, node.handle(node.plug(S::transformsBeforeSecondJoint)).asInt(), firstStretch,
                        secondStretch);
    // Non-uniform scale or shear between the joints: the node warns that
    // the result will be wrong.
    if (hasNonUniformScaleOrShear(MTransformationMatrix(chain.firstToSecond)) ||
        hasNonUniformScaleOrShear(MTransformationMatrix(chain.secondToThird)))
        return;
    MPoint p1, p2, p3;
    computeChainPositions(p1, p2, p3, chain);
    // The origin is carried through the handle matrix to world space, then through the inverse
    // parent into the parent's space, where the chain positions are. With the handle at x = 5 and
    // an unrotated, unscaled parent at x = 2, the target is at x = 3.
    const MPoint target = MPoint() * handle * parent.inverse();
    const double a = p1.distanceTo(p2), b = p2.distanceTo(p3), d = p1.distanceTo(target);
    const double scale = largest(p1) + largest(p2) + largest(p3) + largest(target);
    // Written as a negation so that a NaN in scale also leaves here. Coordinates of a million or
    // more would drown the tolerance in rounding, and a bone of almost no length has no usable
    // direction.
    if (!(scale < 1e6) || a < 1e-6 || b < 1e-6) return;
    // Two bones reach distances from |a - b| to a + b. With a = 3 and b = 2 the margin is
    // 0.000005, so only targets between 1.000005 and 4.999995 are checked: right at the limits,
    // rounding decides whether the target counts as reachable.
    const double margin = 1e-6 * (a + b);
    if (d < std::fabs(a - b) + margin || d > a + b - margin) return;  // out of reach
    const double miss = p3.distanceTo(target);
    // The tolerance grows with the bones and with the coordinates: bones of 3 and 2 and a scale of
    // 10 allow a miss of about 0.00000501. The negated comparison also faults when the miss is
    // NaN.
    if (!(miss <= 1e-6 * (a + b) + 1e-9 * scale)) {
        std::fprintf(stderr, "bones %.17g %.17g, target at %.17g: the end misses it by %.17g\n", a, b, d, miss);
        fault("the solved chain does not reach a target within reach");
    }
}

void dumpVector(hosttest::NodeInstance& node, const char* name, const MObject& a)
{
    const MVector v = vectorOf(node, a);
    // Seventeen significant digits bring a double back exactly, so a printed case can be typed
    // into a test without loss.
    std::fprintf(stderr, "  %s (%.17g, %.17g, %.17g)\n", name, v.x, v.y, v.z);
}

void dumpMatrix(const char* name, const MMatrix& m)
{
    std::fprintf(stderr, "  %s\n", name);
    for (int i = 0; i < 4; ++i)
        std::fprintf(stderr, "    %.17g %.17g %.17g %.17g\n", m[i][0], m[i][1], m[i][2], m[i][3]);
}

// The decoded inputs, for reading a saved input.
void dumpInputs(hosttest::NodeInstance& node)
{
    dumpMatrix("ikParentMatrix", matrixOf(node, S::ikParentMatrix));
    // Pairs each printed name with a pointer to the attribute, so that one loop reads them all; a
    // new vector input needs only a row here.
    const struct {
        const char* name;
        const MObject* a;
    } vectors[] = {
        {"firstJointTranslation", &S::firstJointTranslation},
        {"firstJointInitialRotation", &S::firstJointInitialRotation},
        {"firstJointScale", &S::firstJointScale},
        {"firstJointRotatePivot", &S::firstJointRotatePivot},
        {"firstJointRotatePivotTranslate", &S::firstJointRotatePivotTranslate},
        {"firstJointRotationOrientation", &S::firstJointRotationOrientation},
        {"firstJointScalePivot", &S::firstJointScalePivot},
        {"firstJointScalePivotTranslate", &S::firstJointScalePivotTranslate},
        {"firstJointShear", &S::firstJointShear},
        {"secondJointTranslation", &S::secondJointTranslation},
        {"secondJointInitialRotation", &S::secondJointInitialRotation},
        {"secondJointScale", &S::secondJointScale},
        {"secondJointRotatePivot", &S::secondJointRotatePivot},
        {"secondJointRotatePivotTranslate", &S::secondJointRotatePivotTranslate},
        {"secondJointRotationOrientation", &S::secondJointRotationOrientation},
        {"secondJointScalePivot", &S::secondJointScalePivot},
        {"secondJointScalePivotTranslate", &S::secondJointScalePivotTranslate},
        {"secondJointShear", &S::secondJointShear},
        {"thirdJointTranslation", &S::thirdJointTranslation},
    };
    for (const auto& v : vectors) dumpVector(node, v.name, *v.a);
    std::fprintf(stderr, "  rotate orders %d %d\n", node.handle(node.plug(S::firstJointRotateOrder)).asShort(),
                 node.handle(node.plug(S::secondJointRotateOrder)).asShort());
    dumpMatrix("ikHandleWorldMatrix", matrixOf(node, S::ikHandleWorldMatrix));
    dumpMatrix("poleVectorWorldMatrix", matrixOf(node, S::poleVectorWorldMatrix));
    const struct {
        const char* name;
        const MObject* a;
    } doubles[] = {{"twist", &S::twist},
                   {"firstBoneStretch", &S::firstBoneStretch},
                   {"secondBoneStretch", &S::secondBoneStretch},
                   {"autostretch", &S::autostretch},
                   {"smoothStretch", &S::smoothStretch}};
    for (const auto& d : doubles)
        std::fprintf(stderr, "  %s %.17g\n", d.name, node.handle(node.plug(*d.a)).asDouble());
    std::vector<InterveningTransform> transforms;
    // The status is printed, not faulted on: a dump also runs for inputs that compute refused, and
    // bad transforms may be the reason.
    const int gathered = S::gatherInterveningTransforms(node.block(), transforms);
    std::fprintf(stderr, "  intervening transforms: status %d, %zu, %d before the second joint\n", gathered,
                 transforms.size(), node.handle(node.plug(S::transformsBeforeSecondJoint)).asInt());
    for (const InterveningTransform& t : transforms) {
        // Only type 1 is shown through its bone fields; any other type, unknown ones included, is
        // shown as its matrix.
        if (t.transformType == 1)
            std::fprintf(stderr, "    bone: length %.17g, axis (%g, %g, %g), rotation (%g, %g, %g, %g)\n",
                         t.boneLength, t.boneAxis.x, t.boneAxis.y, t.boneAxis.z, t.boneRotation.x,
                         t.boneRotation.y, t.boneRotation.z, t.boneRotation.w);
        else
            dumpMatrix("transform", t.transformMatrix);
    }
}

}  // namespace

// libFuzzer calls this once before the first input. The type must be registered by then, because
// every Rig creates a node of it, and going on without it would test nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!hosttest::registerNodeType(kType, S::id, S::creator, S::initialize)) {
        std::fprintf(stderr, "could not register the IK node type\n");
        std::abort();
    }
    return 0;
}

// Builds one node from the bytes, computes it once and judges the outcome. Old messages are
// cleared first, since an error left by an earlier input would satisfy the check that a failure
// shows one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    hosttest::clearMessages();
    Rig rig(in);
    // One bit for each optional group: 1 the parent matrix, 2 twist, 4 the bone stretches, 8
    // autostretch and smoothing, 16 gaps in the array indices, 32 a hugely enlarged transform
    // count. Groups left out read no bytes.
    const uint8_t layout = in.byte();
    if (layout & 1) rig.matrix(S::ikParentMatrix);
    rig.joint(S::firstJointTranslation, S::firstJointInitialRotation, S::firstJointScale, S::firstJointRotatePivot,
              S::firstJointRotatePivotTranslate, S::firstJointRotationOrientation, S::firstJointRotateOrder,
              S::firstJointScalePivot, S::firstJointScalePivotTranslate, S::firstJointShear);
    rig.joint(S::secondJointTranslation, S::secondJointInitialRotation, S::secondJointScale,
              S::secondJointRotatePivot, S::secondJointRotatePivotTranslate, S::secondJointRotationOrientation,
              S::secondJointRotateOrder, S::secondJointScalePivot, S::secondJointScalePivotTranslate,
              S::secondJointShear);
    rig.vec3(S::thirdJointTranslation);
    rig.matrix(S::ikHandleWorldMatrix);
    rig.matrix(S::poleVectorWorldMatrix);
    if (layout & 2) rig.dbl(S::twist);
    if (layout & 4) rig.dbl(S::firstBoneStretch), rig.dbl(S::secondBoneStretch);
    if (layout & 8) rig.dbl(S::autostretch), rig.dbl(S::smoothStretch);

    // Intervening transforms: up to 8, at dense or sparse logical indices.
    const unsigned int count = in.byte() % 9;
    unsigned int index = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // The extra byte is read only when gaps are on. A gap before the second of three elements
        // gives the logical indices 0, 2 and 3, so code that takes the position for the index is
        // caught out.
        if ((layout & 16) && in.byte() % 4 == 0) ++index;  // a missing element
        rig.element(index++);
    }
    // Runs from -2 to 253, so it can be negative or exceed the number of elements. Multiplied by
    // 1000003 it reaches 253000759 at most, which still fits an int.
    const int before = static_cast<int>(in.byte()) - 2;
    rig.node().handle(rig.node().plug(S::transformsBeforeSecondJoint)).set((layout & 32) ? before * 1000003 : before);

    hosttest::NodeInstance& node = rig.node();
    // Comes after the last input is set and right before compute, so the flags that written looks
    // at stem from compute alone.
    node.resetFlags();
    // Asks for one output only, yet the checks below expect this single call to deal with all
    // four.
    const MStatus status = node.compute(node.plug(S::firstJointRotationOut));
    // Static, so the environment is looked up once per process and not for each input.
    static const bool dump = std::getenv("QUARLIN_FUZZ_DUMP") != nullptr;
    // Printed before any check, because a fault aborts and nothing after it would appear.
    if (dump) {
        dumpInputs(node);
        std::fprintf(stderr, "compute %s\n", status ? "succeeded" : "failed");
        for (const std::string& text : hosttest::messageTexts(hosttest::MessageKind::Error))
            std::fprintf(stderr, "  error: %s\n", text.c_str());
    }
    const MObject* outputs[4] = {&S::firstJointRotationOut, &S::secondJointRotationOut, &S::firstBoneStretchOut,
                                 &S::secondBoneStretchOut};
    if (status) {
        // Checked before the values are read: an output that was never written would still hold
        // some number and could pass the finite test.
        for (const MObject* o : outputs)
            if (!written(node, *o)) fault("success without every output written");
        for (const MObject* o : {&S::firstJointRotationOut, &S::secondJointRotationOut}) {
            const MVector v = node.handle(node.plug(*o)).asVector();
            if (!isNumber(v.x) || !isNumber(v.y) || !isNumber(v.z)) fault("success with a non-finite rotation");
        }
        for (const MObject* o : {&S::firstBoneStretchOut, &S::secondBoneStretchOut})
            if (!isNumber(node.handle(node.plug(*o)).asDouble())) fault("success with a non-finite stretch");
        // Runs last, when the rotations and stretches it rebuilds the chain from are known to be
        // finite.
        checkReach(node);
    } else {
        // A refused input must leave all four outputs alone; a partly written set would mix new
        // values with old ones.
        for (const MObject* o : outputs)
            if (written(node, *o)) fault("failure with an output written");
        // The user has to be told why nothing moved, so a bare failure status is not enough.
        if (hosttest::messageTexts(hosttest::MessageKind::Error).empty()) fault("failure without a host error");
    }
    return 0;
}
