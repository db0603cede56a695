// Hierarchy tracking of the IK node on the stand-in's scene: connections
// made and broken, the idle warning after a child is removed, deletion with
// the handle or pole node, and callbacks removed when the node is destroyed.
#include "ik_test_support.h"

#include "testing/host_scene.h"
#include "testing/host_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using S = QuarlinIKSolver;

namespace {

// Each test starts from a fresh scene holding one IK node and five loose or parented transforms,
// joins plugs by hand, then moves or deletes nodes. It judges the outcome from the node's own
// bookkeeping (hierarchySourceNodes, trackedNodes and the callback ids), the host's recorded
// warnings, and its callback and double-deletion counters. Connections come first in these tests,
// since they are what fill the node's lists. Warnings need a further step: a removal schedules
// one, and runIdle() delivers it.
class IkTracking : public testing::Test {
protected:
    void SetUp() override
    {
        iktest::registerIkType();
        hosttest::resetScene();
        hosttest::clearMessages();
        // Taken after the scene reset and before the node exists, so that any later excess over
        // this count belongs to the node under test.
        baseCallbacks = hosttest::callbackCount();
        solver = hosttest::createNode(iktest::kType, "ik1");
        // A fatal failure in SetUp() makes the framework skip the test body, which would otherwise
        // reach through a null node.
        ASSERT_FALSE(solver.isNull());
        root = hosttest::createTransform("root");
        // Root, elbow and wrist form a parent chain, so moving elbow or wrist elsewhere takes a
        // child from its parent. Handle and pole stay outside it.
        elbow = hosttest::createTransform("elbow", root);
        wrist = hosttest::createTransform("wrist", elbow);
        handle = hosttest::createTransform("handle");
        pole = hosttest::createTransform("pole");
    }
    void TearDown() override { hosttest::resetScene(); }

    // The cast holds because SetUp() creates the node from the type registered with
    // QuarlinIKSolver::creator. Use it only while the solver exists; after a deletion ask
    // solverAlive() instead.
    QuarlinIKSolver* node() const
    {
        return static_cast<QuarlinIKSolver*>(hosttest::sceneInstance(solver)->userNode());
    }
    static MPlug out(const MObject& n, const char* attr) { return MPlug(n, hosttest::transformAttribute(attr)); }
    MPlug in(const MObject& attr) const { return MPlug(solver, attr); }
    // The index is logical, so a test can use element 3 without filling 0 to 2 first.
    MPlug intervening(unsigned int index, const MObject& child) const
    {
        return in(S::interveningTransforms).elementByLogicalIndex(index).child(child);
    }
    // The stored MObject does not change when its node is deleted, so validity has to be asked
    // through a handle.
    bool solverAlive() const { return MObjectHandle(solver).isValid(); }
    std::vector<std::string> warnings() const { return hosttest::messageTexts(hosttest::MessageKind::Warning); }

    size_t baseCallbacks = 0;
    MObject solver, root, elbow, wrist, handle, pole;
};

// Contains the node name given in SetUp() and is compared whole, so the two must change together.
const char* const kWarning = "IK hierarchy of ik1 changed. IK is probably now broken.";

// Elbow feeds two hierarchy plugs yet is listed once, and wrist counts through a child of an array
// element. Root is left out because the first joint's translation is not a hierarchy plug. The
// vector comparison also fixes the order, that of first connection.
TEST_F(IkTracking, HierarchyPlugsRecordTheirSourceNodesOnce)
{
    ASSERT_TRUE(hosttest::connect(out(root, "translate"), in(S::firstJointTranslation)));
    ASSERT_TRUE(hosttest::connect(out(elbow, "translateX"), in(S::secondJointTranslationX)));
    ASSERT_TRUE(hosttest::connect(out(elbow, "translateY"), in(S::secondJointTranslationY)));
    ASSERT_TRUE(hosttest::connect(out(wrist, "worldMatrix"), intervening(3, S::transformMatrix)));
    EXPECT_EQ(node()->hierarchySourceNodes, (std::vector<MObject>{elbow, wrist}));

    // Breaking one of elbow's two connections forgets it although the other remains.
    ASSERT_TRUE(hosttest::disconnect(out(elbow, "translateY"), in(S::secondJointTranslationY)));
    EXPECT_EQ(node()->hierarchySourceNodes, (std::vector<MObject>{wrist}));
    // Root was never recorded, so breaking its connection must leave the list as it is.
    ASSERT_TRUE(hosttest::disconnect(out(root, "translate"), in(S::firstJointTranslation)));
    EXPECT_EQ(node()->hierarchySourceNodes, (std::vector<MObject>{wrist}));
}

TEST_F(IkTracking, HierarchyPlugNames)
{
    // A child of an array element and the whole array attribute both have to match.
    EXPECT_TRUE(S::isHierarchyPlug(intervening(3, S::boneLength)));
    EXPECT_TRUE(S::isHierarchyPlug(in(S::interveningTransforms)));
    EXPECT_TRUE(S::isHierarchyPlug(in(S::secondJointShearXZ)));
    EXPECT_TRUE(S::isHierarchyPlug(in(S::thirdJointTranslationZ)));
    EXPECT_TRUE(S::isHierarchyPlug(in(S::secondJointRotateOrder)));
    // The names alone mislead here: the first joint's translation and the second joint's initial
    // rotation lie outside the hierarchy set, although other second joint plugs are in it.
    EXPECT_FALSE(S::isHierarchyPlug(in(S::firstJointTranslationX)));
    EXPECT_FALSE(S::isHierarchyPlug(in(S::secondJointInitialRotation)));
    EXPECT_FALSE(S::isHierarchyPlug(in(S::ikHandleWorldMatrix)));
    EXPECT_TRUE(S::isHandleOrPolePlug(in(S::poleVectorWorldMatrix)));
    EXPECT_FALSE(S::isHandleOrPolePlug(in(S::twist)));
}

// Twist is used because it is not a handle or pole plug, yet connecting it must still register the
// callback.
TEST_F(IkTracking, FirstConnectionOfAnyKindWatchesTheDag)
{
    EXPECT_EQ(node()->childRemovedCallbackId, 0u);
    ASSERT_TRUE(hosttest::connect(out(root, "translateX"), in(S::twist)));
    const MCallbackId id = node()->childRemovedCallbackId;
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(hosttest::disconnect(out(root, "translateX"), in(S::twist)));
    ASSERT_TRUE(hosttest::connect(out(root, "translateY"), in(S::autostretch)));
    // The same id after a disconnection and a new connection shows that the callback was neither
    // dropped nor registered a second time.
    EXPECT_EQ(node()->childRemovedCallbackId, id);
}

TEST_F(IkTracking, ChildRemovalWarnsOnceAtNextIdle)
{
    ASSERT_TRUE(hosttest::connect(out(elbow, "translate"), in(S::secondJointTranslation)));
    ASSERT_TRUE(hosttest::connect(out(wrist, "translate"), in(S::thirdJointTranslation)));
    ASSERT_TRUE(hosttest::reparent(elbow, MObject()));
    ASSERT_TRUE(hosttest::reparent(wrist, root));
    // Both removals have happened, but the warning waits for idle, which lets them merge into one
    // message.
    EXPECT_TRUE(warnings().empty());
    hosttest::runIdle();
    EXPECT_EQ(warnings(), std::vector<std::string>{kWarning});
    // A zero id means that no idle callback is pending, so the next runIdle() has nothing to
    // repeat.
    EXPECT_EQ(node()->idleCallbackId, 0u);
    hosttest::runIdle();
    EXPECT_EQ(warnings().size(), 1u);

    // A node that feeds no hierarchy plug may move freely.
    ASSERT_TRUE(hosttest::reparent(handle, root));
    // Leaving root is a child removal as well, but handle is not in hierarchySourceNodes, so the
    // count stays at one.
    ASSERT_TRUE(hosttest::reparent(handle, MObject()));
    hosttest::runIdle();
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(IkTracking, NoWarningWhileUndoingOrAfterDeletion)
{
    ASSERT_TRUE(hosttest::connect(out(wrist, "translate"), in(S::thirdJointTranslation)));
    hosttest::setUndoing(true);
    ASSERT_TRUE(hosttest::reparent(wrist, root));
    // The flag is lowered before idle runs, so the node must decide to stay quiet when the child
    // is removed; a check made only at idle would see no undo and warn.
    hosttest::setUndoing(false);
    hosttest::runIdle();
    EXPECT_TRUE(warnings().empty());

    ASSERT_TRUE(hosttest::connect(out(elbow, "translate"), in(S::secondJointTranslation)));
    ASSERT_TRUE(hosttest::deleteNodes({solver}));
    // Elbow was a recorded source, so only the solver's deletion keeps this move quiet.
    ASSERT_TRUE(hosttest::reparent(elbow, MObject()));
    hosttest::runIdle();
    EXPECT_TRUE(warnings().empty());
}

TEST_F(IkTracking, SolverGoesWithItsHandleNode)
{
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::poleVectorWorldMatrix)));
    EXPECT_EQ(node()->trackedNodes.size(), 1u);  // one callback per node
    // Compared with its value before the deletion rather than with zero, so earlier counts do not
    // matter.
    const long before = hosttest::doubleDeletions();
    ASSERT_TRUE(hosttest::deleteNodes({handle}));
    EXPECT_FALSE(solverAlive());
    EXPECT_EQ(hosttest::doubleDeletions(), before);
}

TEST_F(IkTracking, DisconnectedHandleLeavesSolverAlone)
{
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    ASSERT_TRUE(hosttest::disconnect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    // Breaking the only connection must end the tracking, or deleting the handle would still take
    // the solver along.
    EXPECT_TRUE(node()->trackedNodes.empty());
    ASSERT_TRUE(hosttest::deleteNodes({handle}));
    EXPECT_TRUE(solverAlive());
}

// Two tracked nodes go in one operation. The first may already take the solver with it, so the
// second must not delete it again.
TEST_F(IkTracking, HandleAndPoleDeletedTogetherDeleteSolverOnce)
{
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    ASSERT_TRUE(hosttest::connect(out(pole, "worldMatrix"), in(S::poleVectorWorldMatrix)));
    EXPECT_EQ(node()->trackedNodes.size(), 2u);
    for (const std::vector<MObject>& order : {std::vector<MObject>{handle, pole}}) {
        const long before = hosttest::doubleDeletions();
        ASSERT_TRUE(hosttest::deleteNodes(order));
        EXPECT_FALSE(solverAlive());
        EXPECT_EQ(hosttest::doubleDeletions(), before);
    }
}

// The same operation with the pole first, so the result cannot depend on which tracked node is
// handled first.
TEST_F(IkTracking, PoleBeforeHandleInOneOperation)
{
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    ASSERT_TRUE(hosttest::connect(out(pole, "worldMatrix"), in(S::poleVectorWorldMatrix)));
    const long before = hosttest::doubleDeletions();
    ASSERT_TRUE(hosttest::deleteNodes({pole, handle}));
    EXPECT_FALSE(solverAlive());
    EXPECT_EQ(hosttest::doubleDeletions(), before);
}

TEST_F(IkTracking, DestroyedSolverRemovesEveryCallback)
{
    ASSERT_TRUE(hosttest::connect(out(handle, "worldMatrix"), in(S::ikHandleWorldMatrix)));
    ASSERT_TRUE(hosttest::connect(out(pole, "worldMatrix"), in(S::poleVectorWorldMatrix)));
    ASSERT_TRUE(hosttest::connect(out(wrist, "translate"), in(S::thirdJointTranslation)));
    ASSERT_TRUE(hosttest::reparent(wrist, root));  // a warning pending at the next idle
    // attribute changed, child removed, idle, and one per tracked node
    EXPECT_EQ(hosttest::callbackCount(), baseCallbacks + 5);

    ASSERT_TRUE(hosttest::deleteNodes({solver}));
    // Drops the fixture's own reference before the node's memory is released.
    solver = MObject();
    hosttest::releaseDeletedNodes();
    EXPECT_EQ(hosttest::callbackCount(), baseCallbacks);
    // The idle warning was still pending and the handle still tracked when the solver went. A
    // callback left behind would now run on a destroyed node.
    hosttest::runIdle();
    hosttest::deleteNodes({handle});
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
