// One evaluation of the IK solver node: through the node's data block (what
// the host runs), and over plain values (the maths alone), for a chain
// without intervening transforms, one with four, and one with autostretch.
#include "ik_solver/QuarlinIKSolver.h"

#include "testing/host_objects.h"

#include "bench_support.h"

#include <cstdlib>

namespace {

using S = QuarlinIKSolver;

// The matrix starts as the identity, so only the last row is written: Maya multiplies row vectors,
// which keeps the translation in row 3.
MMatrix translation(double x, double y, double z)
{
    MMatrix m;
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

// range(0): intervening transforms (all Bones, half before the second
// joint); range(1): autostretch on.
void loadRig(hosttest::NodeInstance& node, int transforms, bool stretch)
{
    auto set3 = [&](const MObject& a, double x, double y, double z) { node.handle(node.plug(a)).set(x, y, z); };
    set3(S::firstJointScale, 1, 1, 1);
    set3(S::secondJointScale, 1, 1, 1);
    set3(S::firstJointInitialRotation, 0.1, 0.2, 0.3);
    // Without transforms the joint translations carry the bone lengths, 3 and 4. With transforms
    // both are zero and the loop below shares the same total of 7: four transforms get 1.75 each,
    // and two of them before the second joint make 3.5 + 3.5.
    set3(S::secondJointTranslation, transforms ? 0.0 : 3.0, 0, 0);
    set3(S::thirdJointTranslation, transforms ? 0.0 : 4.0, 0, 0);
    for (int i = 0; i < transforms; ++i) {
        const MPlug el = node.plug(S::interveningTransforms).elementByLogicalIndex(static_cast<unsigned int>(i));
        // The cast selects the short overload of set; a plain 1 is an int.
        node.handle(el.child(S::transformType)).set(static_cast<short>(1));
        node.handle(el.child(S::boneLength)).set(7.0 / transforms);
        node.handle(el.child(S::boneRotation)).set(0.0, 0.0, 0.05);
    }
    node.handle(node.plug(S::transformsBeforeSecondJoint)).set(transforms / 2);
    // The target lies sqrt(9 + 16 + 4) = 5.39 from the origin, less than the total bone length of
    // 7.
    node.handle(node.plug(S::ikHandleWorldMatrix)).set(translation(3, 4, 2));
    node.handle(node.plug(S::poleVectorWorldMatrix)).set(translation(0, 0, 5));
    node.handle(node.plug(S::autostretch)).set(stretch ? 1.0 : 0.0);
    node.handle(node.plug(S::smoothStretch)).set(stretch ? 1.0 : 0.0);
}

void registerType()
{
    // The benchmark library may call a benchmark function several times, and each argument pair
    // calls it again; the static initialiser keeps the registration to one per process.
    static const bool registered = [] {
        return static_cast<bool>(
            hosttest::registerNodeType("quarlinIKSolver", S::id, S::creator, S::initialize));
    }();
    if (!registered) std::abort();
}

void BM_IkComputeDataBlock(benchmark::State& state)
{
    registerType();
    hosttest::NodeInstance node = hosttest::NodeInstance::create("quarlinIKSolver", "ikBench");
    loadRig(node, static_cast<int>(state.range(0)), state.range(1) != 0);
    const MPlug plug = node.plug(S::firstJointRotationOut);
    // One evaluation ahead of the timed loop stops the program on a failing rig and keeps
    // first-call costs out of the timing. Inside the loop the result is kept but not checked.
    if (!node.compute(plug)) std::abort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(node.compute(plug));
    }
}
BENCHMARK(BM_IkComputeDataBlock)->Args({0, 0})->Args({4, 0})->Args({4, 1});

// Fills IkInputs by hand with the rig that loadRig sets on the node. A value changed in one must
// be changed in the other, or the two timings no longer describe the same problem.
void BM_IkEvaluatePlainValues(benchmark::State& state)
{
    IkInputs in;
    const int transforms = static_cast<int>(state.range(0));
    in.first.scale[0] = in.first.scale[1] = in.first.scale[2] = 1.0;
    in.second.scale[0] = in.second.scale[1] = in.second.scale[2] = 1.0;
    in.first.initialRotation = MVector(0.1, 0.2, 0.3);
    in.second.translation = MVector(transforms ? 0.0 : 3.0, 0, 0);
    in.thirdJointTranslation = MVector(transforms ? 0.0 : 4.0, 0, 0);
    for (int i = 0; i < transforms; ++i) {
        InterveningTransform t;
        t.transformType = 1;
        t.boneLength = 7.0 / transforms;
        t.boneAxis = MVector(1, 0, 0);
        // The node receives this turn as the angles (0, 0, 0.05); the plain inputs take it as a
        // quaternion about z.
        t.boneRotation = MQuaternion(0.05, MVector(0, 0, 1));
        in.transforms.push_back(t);
    }
    in.transformsBeforeSecondJoint = transforms / 2;
    in.handleWorldMatrix = translation(3, 4, 2);
    in.poleWorldMatrix = translation(0, 0, 5);
    in.autostretch = in.smoothStretch = state.range(1) ? 1.0 : 0.0;
    // Declared outside the loop, so whatever evaluateIk leaves in it carries over to the next
    // iteration.
    bool latch = false;
    IkOutputs out;
    const MString name("ikBench");
    if (!evaluateIk(in, name, &latch, &out)) std::abort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateIk(in, name, &latch, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_IkEvaluatePlainValues)->Args({0, 0})->Args({4, 0})->Args({4, 1});

}  // namespace

QUARLIN_BENCH_MAIN(nullptr, 1)
