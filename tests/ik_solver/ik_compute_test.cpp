// The IK node's compute through a data block: forward kinematics of its
// outputs rebuilt with independent elementary matrices, autostretch, the
// error statuses and the non-uniform scale warning latch.
#include "ik_reference.h"
#include "ik_test_support.h"

#include "testing/host_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using ikref::M4;
using ikref::V3;
using S = QuarlinIKSolver;

namespace {

MMatrix toMMatrix(const M4& m)
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m[i][j];
    return r;
}

// The defaults make Element{0} an identity Transform. For a Bone, axis indexes the table in
// referenceElement and must be 0 to 5: 0 to 2 are +X, +Y and +Z, 3 to 5 their negatives.
struct Element {
    int type;  // 0 Transform, 1 Bone
    M4 matrix = ikref::identity();
    V3 rotation = {0, 0, 0};
    int rotateOrder = 0;
    double length = 0.0;
    int axis = 0;
};

// The element's matrix for the reference: rotation, then stretch * length along the axis.
M4 referenceElement(const Element& e, double stretch)
{
    if (e.type == 0) return e.matrix;
    static const V3 axes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    // With row vectors the left factor acts first, so the bone's rotation turns what hangs on it
    // but not the bone's own translation.
    return ikref::product(ikref::euler(e.rotation[0], e.rotation[1], e.rotation[2], e.rotateOrder),
                          ikref::translation(ikref::mul(axes[e.axis], e.length * stretch)));
}

// Owns one node and turns typed values into plug writes. Creating a rig empties the shared host
// message list, so a test that compares messages has to create its rigs before the computes it
// wants to judge, and register the node type before both.
class IkRig {
public:
    IkRig()
    {
        hosttest::clearMessages();
        node_ = hosttest::NodeInstance::create(iktest::kType, "ikSolver1");
        // Unit scales are set here so that a test without scales of its own starts from a solvable
        // chain; a zero in the first joint's scale makes the chain degenerate.
        set3(S::firstJointScale, {1, 1, 1});
        set3(S::secondJointScale, {1, 1, 1});
    }

    void set3(const MObject& attr, V3 v) { node_.handle(node_.plug(attr)).set(v[0], v[1], v[2]); }
    void setDouble(const MObject& attr, double v) { node_.handle(node_.plug(attr)).set(v); }
    void setInt(const MObject& attr, int v) { node_.handle(node_.plug(attr)).set(v); }
    // The C++ type of the value picks the handle's setter, so rotate orders go through here as
    // short while the split goes through setInt.
    void setShort(const MObject& attr, short v) { node_.handle(node_.plug(attr)).set(v); }
    void setMatrix(const MObject& attr, const M4& m) { node_.handle(node_.plug(attr)).set(toMMatrix(m)); }

    // The index is logical: writing 0 to 3 and then 5 leaves a hole at 4, and the order of the
    // writes does not matter. Writing an index again replaces its six children.
    void setElement(unsigned int index, const Element& e)
    {
        const MPlug el = node_.plug(S::interveningTransforms).elementByLogicalIndex(index);
        node_.handle(el.child(S::transformType)).set(static_cast<short>(e.type));
        node_.handle(el.child(S::transformMatrix)).set(toMMatrix(e.matrix));
        node_.handle(el.child(S::boneRotation)).set(e.rotation[0], e.rotation[1], e.rotation[2]);
        node_.handle(el.child(S::boneRotateOrder)).set(static_cast<short>(e.rotateOrder));
        node_.handle(el.child(S::boneLength)).set(e.length);
        node_.handle(el.child(S::boneAxis)).set(static_cast<short>(e.axis));
    }

    // Flags are reset after the inputs are set and before each compute, so the written and clean
    // queries below speak of this one call. A single output plug is requested, yet a successful
    // call has to finish the four outputs together, which allOutputsClean checks.
    MStatus compute()
    {
        node_.resetFlags();
        return node_.compute(node_.plug(S::firstJointRotationOut));
    }

    V3 out3(const MObject& attr)
    {
        const MVector v = node_.handle(node_.plug(attr)).asVector();
        return {v.x, v.y, v.z};
    }
    double outDouble(const MObject& attr) { return node_.handle(node_.plug(attr)).asDouble(); }

    // Being written or being clean is each enough to count, because a failed compute must leave
    // neither behind: a clean plug would present an old value as current.
    bool anyOutputWritten() const
    {
        for (const MObject* o : {&S::firstJointRotationOut, &S::secondJointRotationOut, &S::firstBoneStretchOut,
                                 &S::secondBoneStretchOut})
            if (node_.wasWritten(node_.plug(*o)) || node_.isClean(node_.plug(*o))) return true;
        return false;
    }
    bool allOutputsClean() const
    {
        for (const MObject* o : {&S::firstJointRotationOut, &S::secondJointRotationOut, &S::firstBoneStretchOut,
                                 &S::secondBoneStretchOut})
            if (!node_.isClean(node_.plug(*o))) return false;
        return true;
    }

private:
    // An empty instance holds the place until the constructor body assigns the created node.
    hosttest::NodeInstance node_ = hosttest::NodeInstance(std::vector<MObject>{});
};

V3 origin() { return {0, 0, 0}; }

// Registers the node type once per test: registering refills the node's
// attribute objects, which every rig of the test must share.
class IkCompute : public testing::Test {
protected:
    void SetUp() override { iktest::registerIkType(); }
};

// A chain with a parent matrix, non-xyz rotate orders, initial rotations and
// three intervening transforms (two before the second joint).
struct FkChain {
    M4 parent = ikref::product(ikref::rotZ(0.4), ikref::translation({1, -2, 0.5}));
    V3 t1 = {0.5, 1, 0}, t2 = {0.5, 0, 0}, t3 = {2, 0, 0};
    int order1 = 5, order2 = 1;
    std::vector<Element> elements;
    int split = 2;
    double stretch1 = 1.0, stretch2 = 1.0;

    FkChain()
    {
        Element bone0{1};
        bone0.length = 2.0;
        bone0.rotation = {0, 0, 0.3};
        Element plain{0};
        plain.matrix = ikref::product(ikref::rotX(0.2), ikref::translation({1, 0, 0}));
        Element bone2{1};
        bone2.length = 1.5;
        // Axis 4 is -Y, so unstretched this bone shifts by (0, -1.5, 0).
        bone2.axis = 4;
        bone2.rotation = {0.1, 0, 0};
        bone2.rotateOrder = 3;
        elements = {bone0, plain, bone2};
    }

    // Multiplies from the high index down, since the element nearest the child acts first on a row
    // vector. The stretch follows the split, not the range, and an empty range, such as 0 to -1
    // for split 0, gives the identity.
    M4 range(int lo, int hi, double s1, double s2) const
    {
        M4 m = ikref::identity();
        for (int i = hi; i >= lo; --i)
            m = ikref::product(m, referenceElement(elements[static_cast<size_t>(i)], i < split ? s1 : s2));
        return m;
    }
    M4 firstToSecond(double s1, double s2) const { return range(0, split - 1, s1, s2); }
    M4 secondToThird(double s1, double s2) const
    {
        return range(split, static_cast<int>(elements.size()) - 1, s1, s2);
    }
    // Distance from the first joint to the second: the second joint's translation carried through
    // the elements before it. The first joint's rotation and the rigid parent do not change a
    // length, so neither enters.
    double boneA(double s1 = 1, double s2 = 1) const
    {
        return ikref::len(ikref::apply(ikref::apply(origin(), ikref::translation(t2)), firstToSecond(s1, s2)));
    }
    // Here t3 = (2, 0, 0) is unmoved by bone2's turn about X, then shifted 1.5 along -Y to (2,
    // -1.5, 0), so the unstretched length is 2.5.
    double boneB(double s1 = 1, double s2 = 1) const
    {
        return ikref::len(ikref::apply(ikref::apply(origin(), ikref::translation(t3)), secondToThird(s1, s2)));
    }
    V3 rootWorld() const { return ikref::apply(t1, parent); }

    // Sets the chain but neither the target nor the pole vector, which the tests place relative to
    // rootWorld. The initial rotations have no part in forward(): once target and pole are given,
    // the solved joint positions do not depend on them.
    void load(IkRig& rig) const
    {
        rig.setMatrix(S::ikParentMatrix, parent);
        rig.set3(S::firstJointTranslation, t1);
        rig.set3(S::secondJointTranslation, t2);
        rig.set3(S::thirdJointTranslation, t3);
        rig.setShort(S::firstJointRotateOrder, static_cast<short>(order1));
        rig.setShort(S::secondJointRotateOrder, static_cast<short>(order2));
        rig.set3(S::firstJointInitialRotation, {0.1, 0.2, -0.3});
        rig.set3(S::secondJointInitialRotation, {0, 0, 0.5});
        for (size_t i = 0; i < elements.size(); ++i) rig.setElement(static_cast<unsigned int>(i), elements[i]);
        rig.setInt(S::transformsBeforeSecondJoint, split);
        rig.setDouble(S::firstBoneStretch, stretch1);
        rig.setDouble(S::secondBoneStretch, stretch2);
    }

    // World positions of the second joint and the chain end for output
    // rotations r1, r2 and the stretches used.
    void forward(V3 r1, V3 r2, double s1, double s2, V3& elbow, V3& end) const
    {
        // Products read from child to world: the second joint, the elements before it, the first
        // joint, the parent. Pivots and scales are left out, so this holds for zero pivots and
        // unit scales.
        const M4 m1 = ikref::product(ikref::euler(r1[0], r1[1], r1[2], order1), ikref::translation(t1));
        const M4 m2 = ikref::product(ikref::euler(r2[0], r2[1], r2[2], order2), ikref::translation(t2));
        const M4 upper = ikref::product(ikref::product(firstToSecond(s1, s2), m1), parent);
        elbow = ikref::apply(origin(), ikref::product(m2, upper));
        end = ikref::apply(ikref::apply(t3, secondToThird(s1, s2)), ikref::product(m2, upper));
    }
};

// A tolerance of 0 demands exact equality, which the split and threading tests use; a NaN fails at
// any tolerance.
void expectNear(V3 got, V3 want, double tol)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

TEST_F(IkCompute, ForwardKinematicsOfOutputsReachTargetWithElbowTowardsPole)
{
    IkRig rig;
    const FkChain chain;
    chain.load(rig);
    const double a = chain.boneA(), b = chain.boneB();
    const V3 root = chain.rootWorld();
    const V3 dir = ikref::unit({0.3, -1, 0.6});
    // With a about 3.46 and b = 2.5, d is about 4.77: below a + b, so the target is in reach, and
    // above a - b, so the triangle exists and the chain really bends.
    const double d = 0.8 * (a + b);
    const V3 target = ikref::add(root, ikref::mul(dir, d));
    const V3 pole = ikref::add(root, {2, 1, 3});
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(target));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(pole));

    ASSERT_TRUE(rig.compute());
    EXPECT_TRUE(rig.allOutputsClean());
    V3 elbow, end;
    chain.forward(rig.out3(S::firstJointRotationOut), rig.out3(S::secondJointRotationOut), 1, 1, elbow, end);
    expectNear(end, target, 1e-9);

    // Law of cosines: x is the elbow's distance along the line from root to target, here about
    // 2.99, and the square root below, about 1.75, is its height off that line.
    const double x = (a * a - b * b + d * d) / (2.0 * d);
    const V3 toPole = ikref::sub(pole, root);
    // Removing the part of the pole direction that runs along dir leaves the side the elbow bends
    // to. This needs a pole off the line from root to target.
    const V3 n = ikref::unit(ikref::sub(toPole, ikref::mul(dir, ikref::dot(toPole, dir))));
    expectNear(elbow, ikref::add(root, ikref::add(ikref::mul(dir, x), ikref::mul(n, std::sqrt(a * a - x * x)))),
               1e-9);
    EXPECT_DOUBLE_EQ(rig.outDouble(S::firstBoneStretchOut), 1.0);
    EXPECT_DOUBLE_EQ(rig.outDouble(S::secondBoneStretchOut), 1.0);
    EXPECT_TRUE(hosttest::messages().empty());
}

// The chain is solved between the joints' rotate pivots: with unit scale a
// joint's matrix is T(-rp) E T(rp) T(rpt) T(t) (the scale pivot has no
// effect), and the solved joints, rebuilt from the output rotations, put
// the second joint's pivot at the law-of-cosines point towards the pole and
// the third joint on the target.
TEST_F(IkCompute, JointsTurnAboutTheirRotatePivots)
{
    struct Joint {
        V3 t, rp, rpt, initial;
        int order;
        // The rotate order is an argument because the two uses differ: the initial pose is built
        // with order 0, the solved pose with the joint's own order.
        M4 matrix(V3 r, int o) const
        {
            M4 m = ikref::product(ikref::translation(ikref::mul(rp, -1.0)), ikref::euler(r[0], r[1], r[2], o));
            m = ikref::product(ikref::product(m, ikref::translation(rp)), ikref::translation(rpt));
            return ikref::product(m, ikref::translation(t));
        }
    };
    const Joint first{{1, 0, 0}, {0.5, 0.2, 0}, {0, 0.3, 0}, {0.1, 0.2, -0.3}, 2};
    const Joint second{{3, 0, 0}, {0.1, -0.2, 0.3}, {0.2, 0, 0}, {0, 0, 0.4}, 4};
    const V3 t3 = {3, 0, 0};

    IkRig rig;
    rig.set3(S::firstJointTranslation, first.t);
    rig.set3(S::firstJointRotatePivot, first.rp);
    rig.set3(S::firstJointRotatePivotTranslate, first.rpt);
    rig.set3(S::firstJointInitialRotation, first.initial);
    rig.setShort(S::firstJointRotateOrder, static_cast<short>(first.order));
    rig.set3(S::secondJointTranslation, second.t);
    rig.set3(S::secondJointRotatePivot, second.rp);
    rig.set3(S::secondJointRotatePivotTranslate, second.rpt);
    rig.set3(S::secondJointScalePivot, {0.7, 0.7, 0.7});
    rig.set3(S::secondJointInitialRotation, second.initial);
    rig.setShort(S::secondJointRotateOrder, static_cast<short>(second.order));
    rig.set3(S::thirdJointTranslation, t3);

    // The first pivot lies at rp + rpt + t = (1.5, 0.5, 0) whatever the joint's rotation. The
    // rotations cancel out of the lengths too: a is |(3.3, -0.2, 0.3) - (0.5, 0.2, 0)|, about
    // 2.84, and b is |(3, 0, 0) - (0.1, -0.2, 0.3)|, about 2.92.
    const M4 j1 = first.matrix(first.initial, 0), j12 = ikref::product(second.matrix(second.initial, 0), j1);
    const V3 p1 = ikref::apply(first.rp, j1), p2 = ikref::apply(second.rp, j12), p3 = ikref::apply(t3, j12);
    const double a = ikref::len(ikref::sub(p2, p1)), b = ikref::len(ikref::sub(p3, p2));
    const V3 dir = ikref::unit({0.4, 1, 0.3});
    const double d = 0.8 * (a + b);
    const V3 target = ikref::add(p1, ikref::mul(dir, d));
    // The pole is placed relative to the first joint's pivot, not its translation, because the
    // expected bend is measured from that pivot.
    const V3 toPole = {0, 0, 5};
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(target));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(p1, toPole)));
    ASSERT_TRUE(rig.compute());

    const M4 s1 = first.matrix(rig.out3(S::firstJointRotationOut), first.order);
    const M4 s12 = ikref::product(second.matrix(rig.out3(S::secondJointRotationOut), second.order), s1);
    const double x = (a * a - b * b + d * d) / (2.0 * d);
    const V3 n = ikref::unit(ikref::sub(toPole, ikref::mul(dir, ikref::dot(toPole, dir))));
    expectNear(ikref::apply(second.rp, s12),
               ikref::add(p1, ikref::add(ikref::mul(dir, x), ikref::mul(n, std::sqrt(a * a - x * x)))), 1e-9);
    expectNear(ikref::apply(t3, s12), target, 1e-9);
}

// Both bones lengthen by the closed-form factor; only Bone elements stretch.
TEST_F(IkCompute, AutostretchScalesBothBonesToReach)
{
    // expectedFactor is 1 + autostretch * (distanceRatio - 1) when the target is beyond reach,
    // else 1: ratio 1.5 at half autostretch gives 1.25. Both input stretches are multiplied by it,
    // so 2.0 and 0.5 at ratio 1.2 become 2.4 and 0.6.
    struct Case {
        double autostretch, stretch1, stretch2, distanceRatio, expectedFactor;
    } cases[] = {
        {1.0, 1.0, 1.0, 1.5, 1.5},
        {0.5, 1.0, 1.0, 1.5, 1.25},
        {1.0, 2.0, 0.5, 1.2, 1.2},
        {0.0, 2.0, 0.5, 1.5, 1.0},
        {1.0, 1.0, 1.0, 0.9, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autostretch);
        IkRig rig;
        FkChain chain;  // all length in Bone elements: the stretched chain reaches exactly
        // With zero joint offsets and the plain element a mere rotation, a = 2 * stretch1 and b =
        // 1.5 * stretch2. For stretches 2 and 0.5 the reach is 4.75; at ratio 1.2 the target is
        // 5.7 away, which 2 * 2.4 + 1.5 * 0.6 just covers.
        chain.t2 = {0, 0, 0};
        chain.t3 = {0, 0, 0};
        chain.elements[1].matrix = ikref::rotX(0.2);
        chain.stretch1 = c.stretch1;
        chain.stretch2 = c.stretch2;
        chain.load(rig);
        rig.setDouble(S::autostretch, c.autostretch);
        const double reach = chain.boneA(c.stretch1, c.stretch2) + chain.boneB(c.stretch1, c.stretch2);
        const V3 root = chain.rootWorld();
        const V3 target = ikref::add(root, ikref::mul(ikref::unit({1, 1, 0}), c.distanceRatio * reach));
        rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(target));
        rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(root, {0, 0, 4})));
        ASSERT_TRUE(rig.compute());
        const double s1 = rig.outDouble(S::firstBoneStretchOut), s2 = rig.outDouble(S::secondBoneStretchOut);
        EXPECT_NEAR(s1, c.stretch1 * c.expectedFactor, 1e-12);
        EXPECT_NEAR(s2, c.stretch2 * c.expectedFactor, 1e-12);
        // The end is compared only where the stretched chain gets to the target; the rows with
        // factors 1.25 and 1.0 at ratio 1.5 fall short. The small allowance keeps rounding from
        // dropping the rows that reach it exactly.
        if (c.expectedFactor * reach >= c.distanceRatio * reach - 1e-12) {
            V3 elbow, end;
            chain.forward(rig.out3(S::firstJointRotationOut), rig.out3(S::secondJointRotationOut), s1, s2,
                          elbow, end);
            expectNear(end, target, 1e-9);
        }
    }
}

TEST_F(IkCompute, AutostretchFailureFailsWithoutOutput)
{
    IkRig rig;
    FkChain chain;
    chain.load(rig);
    const V3 root = chain.rootWorld();
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(ikref::add(root, {1, 1, 0})));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(root, {0, 0, 4})));
    rig.setDouble(S::autostretch, 1.0);
    rig.setDouble(S::smoothStretch, 1.7e308);  // beyond its limits: the blend cannot be solved
    testing::internal::CaptureStdout();
    const MStatus status = rig.compute();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, MS::kFailure);
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
              std::vector<std::string>{"Error calculating IK autostretch"});
    EXPECT_FALSE(rig.anyOutputWritten());
}

TEST_F(IkCompute, InterveningArrayErrorsBecomeHostErrors)
{
    {
        IkRig rig;
        FkChain chain;
        chain.load(rig);
        rig.setElement(3, chain.elements[0]);  // elements 0, 1, 2, 3 ...
        Element gap{0};
        rig.setElement(5, gap);                // ... and 5: index 4 is missing
        EXPECT_EQ(rig.compute(), MS::kFailure);
        EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
                  std::vector<std::string>{
                      "IK solver ikSolver1 intervening transforms are not in contiguous array elements."});
        EXPECT_FALSE(rig.anyOutputWritten());
    }
    {
        IkRig rig;
        FkChain chain;
        chain.load(rig);
        // Type 2 is neither Transform nor Bone. It replaces element 1, so the array stays
        // contiguous and the type alone is rejected.
        Element odd{2};
        rig.setElement(1, odd);
        EXPECT_EQ(rig.compute(), MS::kFailure);
        EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
                  std::vector<std::string>{"Invalid intervening transform type in ikSolver1"});
        EXPECT_FALSE(rig.anyOutputWritten());
    }
    std::vector<InterveningTransform> read;
    IkRig rig;
    Element b{1};
    b.length = 2;
    rig.setElement(2, b);
    rig.setElement(0, Element{0});
    rig.setElement(1, Element{0});
    EXPECT_EQ(rig.compute(), MS::kFailure);  // the chain is coincident, but the array was accepted
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error).size(), 1u);
    // The contiguity error begins with "IK solver", while the coincidence errors begin with the
    // node name, so the missing phrase shows that indices written in the order 2, 0, 1 count as
    // contiguous.
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error)[0].find("IK solver"), std::string::npos);
}

// name becomes part of the test's name, so gtest wants it alphanumeric. text follows the node name
// directly and therefore starts with a space.
struct CoincidentCase {
    const char* name;
    V3 pole, t2, t3, target;
    const char* text;
};

class IkComputeCoincident : public testing::TestWithParam<CoincidentCase> {
protected:
    // This fixture derives from TestWithParam rather than IkCompute, so it needs its own
    // registration of the node type before a rig is made.
    void SetUp() override { iktest::registerIkType(); }
};

// First joint at the origin of an identity parent; no intervening transforms.
TEST_P(IkComputeCoincident, FailsWithItsErrorAndWritesNothing)
{
    const CoincidentCase& c = GetParam();
    IkRig rig;
    rig.set3(S::secondJointTranslation, c.t2);
    rig.set3(S::thirdJointTranslation, c.t3);
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(c.target));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(c.pole));
    EXPECT_EQ(rig.compute(), MS::kFailure);
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
              std::vector<std::string>{std::string("ikSolver1") + c.text});
    EXPECT_FALSE(rig.anyOutputWritten());
}

// In the first row all points coincide, so its expected text also fixes the order of the checks:
// the pole is reported before the joints. The other rows move pole and target away, leaving one
// coincident pair each.
INSTANTIATE_TEST_SUITE_P(
    Chains, IkComputeCoincident,
    testing::Values(
        CoincidentCase{"PoleAtFirstJoint", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                       " cannot compute because the first joint and pole vector are coincident."},
        CoincidentCase{"SecondAtThird", {0, 0, 1}, {3, 0, 0}, {0, 0, 0}, {5, 0, 0},
                       " cannot compute because the second joint and third joint are coincident."},
        CoincidentCase{"FirstAtSecond", {0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {5, 0, 0},
                       " cannot compute because the first joint and second joint are coincident."}),
    [](const testing::TestParamInfo<CoincidentCase>& info) { return info.param.name; });

// A handle on the first joint is no error: the straight chain (3 then 4
// along X) folds towards the pole, the second joint turning half a turn about
// pole ^ a = +Y, so the third joint ends at (-1, 0, 0); the first joint stays.
TEST_F(IkCompute, TargetAtFirstJointFoldsTheChain)
{
    IkRig rig;
    rig.set3(S::secondJointTranslation, {3, 0, 0});
    rig.set3(S::thirdJointTranslation, {4, 0, 0});
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation({0, 0, 0}));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation({0, 0, 1}));
    ASSERT_TRUE(rig.compute());
    EXPECT_TRUE(hosttest::messageTexts(hosttest::MessageKind::Error).empty());
    const V3 r1 = rig.out3(S::firstJointRotationOut), r2 = rig.out3(S::secondJointRotationOut);
    // A target on the root gives no direction to solve along, so a division by that zero distance
    // would show up here as a NaN or infinity.
    for (double v : {r1[0], r1[1], r1[2], r2[0], r2[1], r2[2]})
        EXPECT_TRUE(std::isfinite(v));
    const M4 m1 = ikref::euler(r1[0], r1[1], r1[2], 0);
    const M4 m2 = ikref::product(ikref::euler(r2[0], r2[1], r2[2], 0), ikref::translation({3, 0, 0}));
    expectNear(ikref::apply({0, 0, 0}, ikref::product(m2, m1)), {3, 0, 0}, 1e-9);
    // Bones of 3 and 4 cannot close on the root: |3 - 4| = 1 is as near to the target as the end
    // can come.
    expectNear(ikref::apply({4, 0, 0}, ikref::product(m2, m1)), {-1, 0, 0}, 1e-9);
}

TEST_F(IkCompute, StraightChainSolvesTowardsPole)
{
    IkRig rig;
    rig.set3(S::secondJointTranslation, {3, 0, 0});
    rig.set3(S::thirdJointTranslation, {4, 0, 0});
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation({0, 5, 0}));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation({0, 0, 2}));
    ASSERT_TRUE(rig.compute());
    const V3 r1 = rig.out3(S::firstJointRotationOut), r2 = rig.out3(S::secondJointRotationOut);
    const M4 m1 = ikref::euler(r1[0], r1[1], r1[2], 0);
    const M4 m2 = ikref::product(ikref::euler(r2[0], r2[1], r2[2], 0), ikref::translation({3, 0, 0}));
    // Lengths 3 and 4 with a target 5 away make a right triangle: x = (9 - 16 + 25) / 10 = 1.8
    // along +Y, and the height sqrt(9 - 1.8 * 1.8) = 2.4 goes towards the pole on +Z. A straight
    // chain has no bend plane of its own, so the pole supplies it.
    expectNear(ikref::apply({0, 0, 0}, ikref::product(m2, m1)), {0, 1.8, 2.4}, 1e-9);
    expectNear(ikref::apply({4, 0, 0}, ikref::product(m2, m1)), {0, 5, 0}, 1e-9);
}

// A parent space scaled by 1e-11 (determinant 1e-33) has an inverse: the
// chain solves in it as in an unscaled one, the elbow at (0, 1.8, 2.4) and
// the end on the target (0, 5, 0), both in chain space.
TEST_F(IkCompute, TinyParentScaleSolves)
{
    const double s = 1e-11;
    M4 parent = ikref::identity();
    parent[0][0] = parent[1][1] = parent[2][2] = s;
    IkRig rig;
    rig.setMatrix(S::ikParentMatrix, parent);
    rig.set3(S::secondJointTranslation, {3, 0, 0});
    rig.set3(S::thirdJointTranslation, {4, 0, 0});
    // Target and pole are world positions, so they shrink with the parent and become (0, 5, 0) and
    // (0, 0, 2) in chain space. The joints rebuilt below leave the parent out to compare there.
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation({0, 5 * s, 0}));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation({0, 0, 2 * s}));
    ASSERT_TRUE(rig.compute());
    const V3 r1 = rig.out3(S::firstJointRotationOut), r2 = rig.out3(S::secondJointRotationOut);
    const M4 m1 = ikref::euler(r1[0], r1[1], r1[2], 0);
    const M4 m2 = ikref::product(ikref::euler(r2[0], r2[1], r2[2], 0), ikref::translation({3, 0, 0}));
    expectNear(ikref::apply({0, 0, 0}, ikref::product(m2, m1)), {0, 1.8, 2.4}, 1e-6);
    expectNear(ikref::apply({4, 0, 0}, ikref::product(m2, m1)), {0, 5, 0}, 1e-6);
}

TEST_F(IkCompute, SingularChainIsAnErrorNotNonNumbers)
{
    // Both rows keep the points in the plane z = 0 and apart from one another, so flattening Z
    // makes no two of them coincide and the degenerate-chain error is due, not a coincidence
    // error.
    struct Case {
        V3 scale;
        M4 parent;
    } cases[] = {
        {{1, 1, 0}, ikref::identity()},  // the first joint's space collapses
        {{1, 1, 1}, [] {
             M4 m = ikref::identity();
             m[2][2] = 0.0;
             return m;
         }()},  // a parent matrix without inverse
    };
    for (const Case& c : cases) {
        IkRig rig;
        rig.set3(S::firstJointScale, c.scale);
        rig.setMatrix(S::ikParentMatrix, c.parent);
        rig.set3(S::secondJointTranslation, {3, 0, 0});
        rig.set3(S::thirdJointTranslation, {0, 4, 0});
        rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation({4, 2, 0}));
        rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation({0, 3, 0}));
        EXPECT_EQ(rig.compute(), MS::kFailure);
        EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
                  std::vector<std::string>{"ikSolver1 cannot compute because its IK chain is degenerate."});
        EXPECT_FALSE(rig.anyOutputWritten());
    }
}

TEST_F(IkCompute, SplitOutsideRangeReadsOnlyTheArray)
{
    struct Case {
        int split, equivalent;
    } cases[] = {{-1, 0}, {-2147483647 - 1, 0}, {7, 3}};
    for (const Case& c : cases) {
        IkRig rig, reference;
        FkChain chain;
        for (IkRig* r : {&rig, &reference}) {
            chain.load(*r);
            const V3 root = chain.rootWorld();
            r->setMatrix(S::ikHandleWorldMatrix, ikref::translation(ikref::add(root, {1.5, 1, 0.5})));
            r->setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(root, {0, 0, 4})));
            // The bones change sides with the split, so unequal stretches make a wrongly clamped
            // split alter the result.
            r->setDouble(S::secondBoneStretch, 1.5);
        }
        rig.setInt(S::transformsBeforeSecondJoint, c.split);
        reference.setInt(S::transformsBeforeSecondJoint, c.equivalent);
        ASSERT_TRUE(rig.compute()) << (hosttest::messages().empty() ? "" : hosttest::messages()[0].text);
        ASSERT_TRUE(reference.compute());
        expectNear(rig.out3(S::firstJointRotationOut), reference.out3(S::firstJointRotationOut), 0);
        expectNear(rig.out3(S::secondJointRotationOut), reference.out3(S::secondJointRotationOut), 0);
    }
}

TEST_F(IkCompute, NonUniformWarningShownOnceUntilUniform)
{
    IkRig rig;
    FkChain chain;
    chain.load(rig);
    const V3 root = chain.rootWorld();
    rig.setMatrix(S::ikHandleWorldMatrix, ikref::translation(ikref::add(root, {1.5, 1, 0.5})));
    rig.setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(root, {0, 0, 4})));
    const std::string warning =
        "ikSolver1 has nodes within its IK chain that have non-uniform scale or shear. The IK result "
        "will probably be incorrect.";
    // Going from scale to shear without a uniform step between adds no warning. The uniform {2, 2,
    // 2} step re-arms it, so the same shear then gives the second one. The counts are totals
    // because the message list is not cleared between steps.
    const struct Step {
        V3 scale;
        double shear;
        size_t warnings;  // total so far
    } steps[] = {
        {{1, 1, 1}, 0.0, 0}, {{1, 2, 1}, 0.0, 1}, {{1, 2, 1}, 0.0, 1}, {{1, 1, 1}, 0.3, 1},
        {{2, 2, 2}, 0.0, 1}, {{1, 1, 1}, 0.3, 2}, {{1, 1, 1}, 0.3, 2},
    };
    for (const Step& s : steps) {
        rig.set3(S::secondJointScale, s.scale);
        rig.setDouble(S::secondJointShearXZ, s.shear);
        EXPECT_TRUE(rig.compute());  // the evaluation goes on
        const auto warnings = hosttest::messageTexts(hosttest::MessageKind::Warning);
        ASSERT_EQ(warnings.size(), s.warnings);
        for (const std::string& w : warnings) EXPECT_EQ(w, warning);
    }
}

// Nodes of this type declare parallel scheduling: computes of different
// nodes at once give each node the result it gives alone.
TEST_F(IkCompute, ParallelNodesAgreeWithSerialResults)
{
    constexpr int kNodes = 6;
    // The rigs are all built before the first compute because each constructor clears the message
    // list, which is counted at the end.
    std::vector<IkRig> rigs(kNodes);
    std::vector<V3> serial(kNodes), parallel(kNodes);
    FkChain chain;
    for (int i = 0; i < kNodes; ++i) {
        chain.load(rigs[i]);
        const V3 root = chain.rootWorld();
        rigs[i].setMatrix(S::ikHandleWorldMatrix, ikref::translation(ikref::add(root, {1.0 + 0.1 * i, 1, 0.5})));
        rigs[i].setMatrix(S::poleVectorWorldMatrix, ikref::translation(ikref::add(root, {0, 0, 4})));
        rigs[i].set3(S::secondJointScale, {1, 1, i % 2 ? 1.5 : 1.0});  // half of them warn
        // This serial compute already gives the one warning of nodes 1, 3 and 5, and their scale
        // stays non-uniform, so the repeated computes on the threads add none and the total stays
        // 6 / 2 = 3.
        ASSERT_TRUE(rigs[i].compute());
        serial[i] = rigs[i].out3(S::firstJointRotationOut);
    }
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Each thread
    // uses its own rig and its own element of parallel, so no element has two writers.
    for (int i = 0; i < kNodes; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) rigs[i].compute();
            parallel[i] = rigs[i].out3(S::firstJointRotationOut);
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kNodes; ++i) expectNear(parallel[i], serial[i], 0.0);
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Warning).size(), size_t(kNodes / 2));
}

}  // namespace
