// The deformer's evaluation through the host-side node: identity and rigid
// moves, the cache-hit path, the envelope, a matrix influence beside a
// cylinder, the statuses, the unknown-kind message and the bind cache's life.
#include "tests/host_layer/deformer_fixture.h"

#include "host_side/deform_field.h"
#include "host_side/road.h"
#include "host_side/spline_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using deffix::Field;

class Deformer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loaded.ok);
        hosttest::clearMessages();
    }
    deffix::Loaded loaded;
};

void expectPoints(const MPointArray& got, const MPointArray& want, double tol)
{
    ASSERT_EQ(got.length(), want.length());
    for (unsigned int i = 0; i < got.length(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
        EXPECT_NEAR(got[i].z, want[i].z, tol) << i;
    }
}

bool samePoints(const MPointArray& a, const MPointArray& b)
{
    if (a.length() != b.length()) return false;
    for (unsigned int i = 0; i < a.length(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w) return false;
    return true;
}

// Geometry placed in the world by W; the rest spline lies where the object
// points are in the world.
struct Scene {
    transform W = deffix::rigid(0.3, 1.0, 2.0, -1.0);
    transform restWorld = deffix::identity();
    MPointArray object;
    MObject mesh;
    Field rest;

    explicit Scene(int n = 400)
    {
        rest = deffix::makeField(restWorld);
        MPointArray world = deffix::tubePoints(n, 7u);
        object = world;
        transform Winv;
        transform_inverse(&Winv, &W);
        deffix::transformPoints(object, Winv);
        mesh = hosttest::meshData(object);
    }
    MMatrix worldMatrix() const { return deffix::hostMatrix(W); }
    // Object-space points expected after the world moves by M.
    MPointArray movedBy(const transform& M) const
    {
        transform WM, back, Winv;
        transform_compose(&WM, &W, &M);
        transform_inverse(&Winv, &W);
        transform_compose(&back, &WM, &Winv);
        MPointArray out = object;
        deffix::transformPoints(out, back);
        return out;
    }
};

TEST_F(Deformer, CurrentEqualToRestLeavesEveryPointWhereItWas)
{
    Scene sc;
    host_side::DeformerInstance d;
    const MObject field = deffix::fieldData(sc.rest);
    d.setCylinderInfluence(0, field, field);
    ASSERT_EQ(d.deform(sc.mesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(sc.mesh), sc.object, 1e-6);
    EXPECT_EQ(d.node().cache().valid, 1u);
    EXPECT_EQ(d.node().cache().pointCount, sc.object.length());
}

// The current spline moved rigidly: the points follow; the second
// evaluation with the field reused (rebuilt 0, worldDelta, same spline)
// takes the cache-hit path and equals a fresh evaluation.
TEST_F(Deformer, RigidMoveFreshAndCacheHitAgree)
{
    Scene sc;
    const transform M = deffix::rigid(0.8, -2.0, 1.0, 3.0);
    transform movedWorld;
    transform_compose(&movedWorld, &sc.restWorld, &M);
    Field moved = deffix::makeField(movedWorld);
    const MPointArray expect = sc.movedBy(M);

    host_side::DeformerInstance fresh;
    MObject freshMesh = hosttest::meshData(sc.object);
    fresh.setCylinderInfluence(0, deffix::fieldData(moved), deffix::fieldData(sc.rest));
    ASSERT_EQ(fresh.deform(freshMesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(freshMesh), expect, 1e-6);

    // Cache hit: first evaluated with the rest field as current (positions
    // cached in the rest world), then the same cylinder reused with
    // worldDelta M.
    host_side::DeformerInstance hit;
    MObject hitMesh = hosttest::meshData(sc.object);
    hit.setCylinderInfluence(0, deffix::fieldData(sc.rest), deffix::fieldData(sc.rest));
    ASSERT_EQ(hit.deform(hitMesh, sc.worldMatrix()), 0);
    const point_binding* bindings = hit.node().cache().bindings;
    MObject again = hosttest::meshData(sc.object);
    hit.setCurrentField(0, deffix::fieldData(sc.rest, false, M));
    ASSERT_EQ(hit.deform(again, sc.worldMatrix()), 0);
    EXPECT_EQ(hit.node().cache().bindings, bindings);  // reused, not rebound
    EXPECT_EQ(hit.node().cache().influences[0].spline_unchanged, 1u);
    expectPoints(deffix::meshPoints(again), deffix::meshPoints(freshMesh), 1e-9);
}

TEST_F(Deformer, EnvelopeBlendsTowardTheUndeformedPoints)
{
    Scene sc(120);
    const transform M = deffix::rigid(0.0, 0.0, 0.0, 2.0);  // the spline lifted by 2 in z
    Field moved = deffix::makeField(M);
    const MPointArray full = sc.movedBy(M);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float envelope;
        double share;  // of the full move
    } cases[] = {{0.0f, 0.0}, {-1.0f, 0.0}, {nan, 0.0}, {0.25f, 0.25}, {0.5f, 0.5}, {1.0f, 1.0}, {1.5f, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.envelope);
        host_side::DeformerInstance d;
        MObject mesh = hosttest::meshData(sc.object);
        d.setCylinderInfluence(0, deffix::fieldData(moved), deffix::fieldData(sc.rest));
        d.setEnvelope(c.envelope);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        const MPointArray got = deffix::meshPoints(mesh);
        if (c.share == 0.0) {
            EXPECT_TRUE(samePoints(got, sc.object));
            EXPECT_EQ(d.node().cache().valid, 0u);  // nothing read or kept
            EXPECT_EQ(d.node().cache().positionCache, nullptr);
            continue;
        }
        MPointArray want = sc.object;
        for (unsigned int i = 0; i < want.length(); ++i)
            want[i] = MPoint(want[i].x + (full[i].x - want[i].x) * c.share,
                             want[i].y + (full[i].y - want[i].y) * c.share,
                             want[i].z + (full[i].z - want[i].z) * c.share);
        expectPoints(got, want, 1e-6);
    }
}

TEST_F(Deformer, MatrixInfluenceBesideACylinderInfluence)
{
    Scene sc(100);
    host_side::DeformerInstance d;
    const MObject field = deffix::fieldData(sc.rest);
    d.setCylinderInfluence(0, field, field);
    // First a rotation about z by 0.4, then a lift of 3 in y (world space).
    d.setMatrixInfluence(1, deffix::hostMatrix(deffix::rigid(0.4, 0, 0, 0)),
                         deffix::hostMatrix(deffix::rigid(0.0, 0, 3, 0)));
    const unsigned int n = sc.object.length();
    std::vector<double> weights;
    for (unsigned int i = 0; i < n; ++i) {
        weights.push_back(0.25);
        weights.push_back(0.75);
    }
    d.node().setWeights(weights, n, 2);
    ASSERT_EQ(d.deform(sc.mesh, sc.worldMatrix()), 0);
    // Expected in world: 0.25 p + 0.75 (R p + (0, 3, 0)), then back to object space.
    MPointArray want = sc.object;
    transform Winv;
    transform_inverse(&Winv, &sc.W);
    for (unsigned int i = 0; i < n; ++i) {
        point o{}, w, m;
        o.x = sc.object[i].x;
        o.y = sc.object[i].y;
        o.z = sc.object[i].z;
        mrs_alice(&w, &sc.W, &o);
        const double c = std::cos(0.4), s = std::sin(0.4);
        m.x = 0.25 * w.x + 0.75 * (c * w.x - s * w.y);
        m.y = 0.25 * w.y + 0.75 * (s * w.x + c * w.y + 3.0);
        m.z = 0.25 * w.z + 0.75 * w.z;
        mrs_alice(&o, &Winv, &m);
        want[i] = MPoint(o.x, o.y, o.z);
    }
    expectPoints(deffix::meshPoints(sc.mesh), want, 1e-6);
}

TEST_F(Deformer, FailuresReturnTheirStatusAndWriteNothing)
{
    Scene sc(60);
    Field nine = deffix::makeField(sc.restWorld, 9), ten = deffix::makeField(sc.restWorld, 10);
    Field six = deffix::makeField(sc.restWorld, 9, 6);
    const MObject restField = deffix::fieldData(sc.rest);
    MFnPluginData fn;
    const MObject noField = fn.create(QuarlinDeformFieldData::id);  // never set: empty
    struct Case {
        const char* what;
        int status;
        std::function<void(host_side::DeformerInstance&)> set;
        MMatrix world;
    };
    const MMatrix W = sc.worldMatrix();
    MMatrix singular = W;
    for (int c = 0; c < 4; ++c) singular.matrix[2][c] = 0.0;
    MMatrix notFinite = W;
    notFinite.matrix[3][1] = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"current empty", 28, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, deffix::fieldData(sc.rest, true, transform{}, true), restField); }, W},
        {"rest never set", 28, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, restField, noField); }, W},
        {"9 and 10 rings", 29, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, deffix::fieldData(nine), deffix::fieldData(ten)); }, W},
        {"8 and 6 lines", 30, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, deffix::fieldData(nine), deffix::fieldData(six)); }, W},
        {"rest missing", 39, [&](host_side::DeformerInstance& d) {
             d.setKind(0, 0);
             d.setCurrentField(0, restField); }, W},
        {"current missing", 39, [&](host_side::DeformerInstance& d) { d.setKind(0, 0); }, W},
        {"element 1 without a rest field beside element 0", 39, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, restField, restField);
             d.setKind(1, 0);
             d.setCurrentField(1, restField); }, W},
        {"singular world matrix", 32, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, restField, restField); }, singular},
        {"world matrix not finite", 32, [&](host_side::DeformerInstance& d) {
             d.setCylinderInfluence(0, restField, restField); }, notFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_side::DeformerInstance d;
        MObject mesh = hosttest::meshData(sc.object);
        c.set(d);
        EXPECT_EQ(d.deform(mesh, c.world), c.status);
        EXPECT_TRUE(samePoints(deffix::meshPoints(mesh), sc.object));
        EXPECT_EQ(d.node().cache().valid, 0u);
        EXPECT_EQ(d.node().cache().bindings, nullptr);
    }
}

// The weights the host gives cover expectedPointCount points: a geometry
// with more is refused rather than read past them.
TEST_F(Deformer, GeometryWithMorePointsThanTheWeightsIsRefused)
{
    Scene sc(50);
    host_side::DeformerInstance d;
    const MObject field = deffix::fieldData(sc.rest);
    d.setCylinderInfluence(0, field, field);
    std::vector<double> weights(40, 1.0);
    std::vector<uint16_t> dirty(1, 0);
    DeformerBindCache cache{};
    MItGeometry it(sc.mesh);
    EXPECT_EQ(santas_little_helper(d.instance().block(), it, sc.worldMatrix(), host_side::deformerAttributeTable(),
                                   40, 0, &cache, dirty.data(), 0, 0, weights.data()),
              STATUS_SIZE_MISMATCH);
    EXPECT_EQ(santas_little_helper(d.instance().block(), it, sc.worldMatrix(), host_side::deformerAttributeTable(),
                                   50, 0, &cache, dirty.data(), 0, 0, nullptr),
              STATUS_MISSING_INPUT);
    EXPECT_TRUE(samePoints(deffix::meshPoints(sc.mesh), sc.object));
    charles_montgomery_burns(&cache);
}

TEST_F(Deformer, UnknownKindIsShownOnceAndContributesNothing)
{
    Scene sc(80);
    host_side::DeformerInstance d;
    const transform M = deffix::rigid(0.0, 0.0, 1.0, 0.0);
    Field moved = deffix::makeField(M);
    d.setKind(0, 2);
    d.setCylinderInfluence(1, deffix::fieldData(moved), deffix::fieldData(sc.rest));
    ASSERT_EQ(d.deform(sc.mesh, sc.worldMatrix()), 0);
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
              std::vector<std::string>{"Unknown influence type 2 in QuarlinDeformer."});
    expectPoints(deffix::meshPoints(sc.mesh), sc.movedBy(M), 1e-6);
    EXPECT_EQ(d.node().cache().keepAlive.size(), 2u);
    EXPECT_FALSE(d.node().cache().keepAlive[0]);
    EXPECT_TRUE(d.node().cache().keepAlive[1]);
}

// Reuse, forced partial rebind and the resets when element count, cylinder
// count or point count change (ASan catches any buffer reused at the wrong
// size).
TEST_F(Deformer, BindCacheIsReusedRebuiltAndResetAtTheRightTimes)
{
    Scene sc(200);
    host_side::DeformerInstance d;
    const MObject field = deffix::fieldData(sc.rest);
    d.setCylinderInfluence(0, field, field);
    const MMatrix W = sc.worldMatrix();

    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    const point_binding* first = d.node().cache().bindings;
    std::vector<point_binding> firstCopy(first, first + sc.object.length());
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    EXPECT_EQ(d.node().cache().bindings, first);

    // Forced: moved points are bound again, the others copied.
    MPointArray shifted = sc.object;
    for (unsigned int i = 0; i < shifted.length(); i += 5) shifted[i].y += 0.3;
    d.node().setForceRebind(true, false);
    d.node().markInfluenceDirty(0);
    mesh = hosttest::meshData(shifted);
    ASSERT_EQ(d.deform(mesh, W), 0);
    EXPECT_NE(d.node().cache().bindings, first);
    EXPECT_EQ(d.node().dirtyFlags(), std::vector<uint16_t>{0});
    expectPoints(deffix::meshPoints(mesh), shifted, 1e-6);
    d.node().setForceRebind(true, false);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    for (unsigned int i = 1; i < sc.object.length(); i += 5)
        EXPECT_EQ(std::memcmp(&d.node().cache().bindings[i], &firstCopy[i], sizeof(point_binding)), 0);

    // A second cylinder element: reset, every point bound to both.
    d.setCylinderInfluence(1, field, field);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    EXPECT_EQ(d.node().cache().influenceCount, 2u);
    // Same element count, element 1 now a matrix influence: one cylinder.
    d.setMatrixInfluence(1, MMatrix(), MMatrix());
    std::vector<double> weights;
    for (unsigned int i = 0; i < sc.object.length(); ++i) {
        weights.push_back(1.0);
        weights.push_back(0.0);
    }
    d.node().setWeights(weights, sc.object.length(), 2);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
    // Fewer points, same element count.
    MPointArray fewer = sc.object;
    fewer.setLength(150);
    mesh = hosttest::meshData(fewer);
    ASSERT_EQ(d.deform(mesh, W), 0);
    EXPECT_EQ(d.node().cache().pointCount, 150u);
    expectPoints(deffix::meshPoints(mesh), fewer, 1e-6);
    // More points again.
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, W), 0);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);

    d.node().resetCache();
    EXPECT_EQ(d.node().cache().valid, 0u);
    EXPECT_EQ(d.node().cache().positionCache, nullptr);
    EXPECT_TRUE(d.node().cache().keepAlive.empty());
}

// A failing evaluation (the bulge lookup, 22) writes nothing and leaves the
// cache as it was: bound at P0, a failure with P1 = P0 + 0.3 in y, then a
// good evaluation with P1 gives what a node without the failure gives (the
// bindings made at P0, so with current equal to rest, P0).
TEST_F(Deformer, FailureLeavesTheCacheAsItWas)
{
    Scene sc(80);
    const MObject field = deffix::fieldData(sc.rest);
    Field broken = deffix::makeField(sc.restWorld);
    free_spline(&broken.cylinder->bulge_spline);  // no bulge keys
    MPointArray lifted = sc.object;
    for (unsigned int i = 0; i < lifted.length(); ++i) lifted[i].y += 0.3;

    host_side::DeformerInstance d, twin;
    for (host_side::DeformerInstance* node : {&d, &twin}) {
        node->setCylinderInfluence(0, field, field);
        MObject mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(node->deform(mesh, sc.worldMatrix()), 0);
    }
    const DeformerBindCache& c = d.node().cache();
    const MPointArray* rest = c.restPositions;
    const point_binding* bindings = c.bindings;
    MObject mesh = hosttest::meshData(lifted);
    d.setCurrentField(0, deffix::fieldData(broken));
    EXPECT_EQ(d.deform(mesh, sc.worldMatrix()), STATUS_NOT_CONVERGED);
    EXPECT_TRUE(samePoints(deffix::meshPoints(mesh), lifted));
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.bindings, bindings);
    ASSERT_EQ(c.restPositions, rest);
    EXPECT_TRUE(samePoints(*c.restPositions, sc.object));

    d.setCurrentField(0, field);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    MObject twinMesh = hosttest::meshData(lifted);
    ASSERT_EQ(twin.deform(twinMesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(mesh), deffix::meshPoints(twinMesh), 1e-9);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
}

// Positions that a failing blend cached with its own cylinders are not
// served afterwards: element 0 moved (its positions cached on the way),
// element 1 failing; then element 0's rest field reused (same spline as
// the cache was made with): the points are where they are without the
// failure.
TEST_F(Deformer, PositionsCachedByAFailingBlendAreNotServed)
{
    Scene sc(80);
    const unsigned int n = sc.object.length();
    const MObject field = deffix::fieldData(sc.rest);
    Field moved = deffix::makeField(deffix::rigid(0.0, 0.0, 0.0, 2.0));
    Field broken = deffix::makeField(sc.restWorld);
    free_spline(&broken.cylinder->bulge_spline);
    host_side::DeformerInstance d;
    d.node().setWeights(std::vector<double>(2 * n, 0.5), n, 2);
    d.setCylinderInfluence(0, field, field);
    d.setCylinderInfluence(1, field, field);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    d.setCurrentField(0, deffix::fieldData(moved));
    d.setCurrentField(1, deffix::fieldData(broken));
    mesh = hosttest::meshData(sc.object);
    EXPECT_EQ(d.deform(mesh, sc.worldMatrix()), STATUS_NOT_CONVERGED);
    d.setCurrentField(0, deffix::fieldData(sc.rest, false, deffix::identity()));
    d.setCurrentField(1, field);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    EXPECT_EQ(d.node().cache().influences[0].spline_unchanged, 1u);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
}

// A failing first evaluation leaves a position cache made for its point
// count in an invalid cache; an evaluation with more points must not use it.
TEST_F(Deformer, PositionCacheOfAFailedFirstEvaluationIsNotReusedAtAnotherSize)
{
    Scene sc(80);
    const MObject field = deffix::fieldData(sc.rest);
    Field broken = deffix::makeField(sc.restWorld);
    free_spline(&broken.cylinder->bulge_spline);
    host_side::DeformerInstance first;
    first.setCylinderInfluence(0, deffix::fieldData(broken), field);
    MPointArray fewer = sc.object;
    fewer.setLength(20);
    MObject small = hosttest::meshData(fewer);
    EXPECT_EQ(first.deform(small, sc.worldMatrix()), STATUS_NOT_CONVERGED);
    EXPECT_EQ(first.node().cache().valid, 0u);
    EXPECT_NE(first.node().cache().positionCache, nullptr);
    first.setCylinderInfluence(0, field, field);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(first.deform(mesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
}

// World-space results mapped back into the scene's object space.
MPointArray objectPoints(const Scene& sc, const std::function<point(const point&)>& inWorld)
{
    MPointArray out = sc.object;
    transform Winv;
    transform_inverse(&Winv, &sc.W);
    for (unsigned int i = 0; i < out.length(); ++i) {
        point o = ref::pt(sc.object[i].x, sc.object[i].y, sc.object[i].z), w, back;
        mrs_alice(&w, &sc.W, &o);
        const point q = inWorld(w);
        mrs_alice(&back, &Winv, &q);
        out[i] = MPoint(back.x, back.y, back.z);
    }
    return out;
}

// Element 0 turns from a cylinder into a matrix (or unknown-kind) element and
// element 1 from a matrix into a cylinder: still one cylinder influence, now
// on element 1, whose rest field (3 units above element 0's) equals its
// current field, so the points stay where they are.
TEST_F(Deformer, ElementsThatChangeKindAreNotGivenAnotherElementsBindings)
{
    Scene sc(150);
    const Field above = deffix::makeField(deffix::rigid(0.0, 0.0, 3.0, 0.0));
    const MObject restField = deffix::fieldData(sc.rest), aboveField = deffix::fieldData(above);
    const unsigned int n = sc.object.length();
    std::vector<double> weights;  // element 0 weighs 0, element 1 weighs 1
    for (unsigned int i = 0; i < n; ++i) {
        weights.push_back(0.0);
        weights.push_back(1.0);
    }
    for (short kind : {1, 2}) {
        SCOPED_TRACE(kind);
        host_side::DeformerInstance d;
        d.node().setWeights(weights, n, 2);
        d.setCylinderInfluence(0, restField, restField);
        d.setMatrixInfluence(1, MMatrix(), MMatrix());
        MObject mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
        if (kind == 1)
            d.setMatrixInfluence(0, MMatrix(), MMatrix());
        else
            d.setKind(0, kind);
        d.setCylinderInfluence(1, aboveField, aboveField);
        mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
    }
}

// Elements are addressed by logical index: removing element 0 of two (a
// gap) or element 1 leaves the other deforming with its own weight column;
// the kept splines and dirty flags stay one per index, and marking the
// remaining element 1 dirty after a change of its rest field rebinds it.
TEST_F(Deformer, RemovedElementLeavesTheOthersDeforming)
{
    Scene sc(100);
    const Field moved = deffix::makeField(deffix::rigid(0.0, 0.0, 0.0, 2.0));  // lifted 2 in z
    const MObject restField = deffix::fieldData(sc.rest), movedField = deffix::fieldData(moved);
    const unsigned int n = sc.object.length();
    std::vector<double> weights;
    for (unsigned int i = 0; i < n; ++i) {
        weights.push_back(0.25);
        weights.push_back(0.75);
    }
    auto matrixOnly = [](const point& p) { return ref::pt(0.25 * p.x, 0.25 * (p.y + 5.0), 0.25 * p.z); };
    auto cylinderOnly = [](const point& p) { return ref::pt(0.75 * p.x, 0.75 * p.y, 0.75 * (p.z + 2.0)); };
    for (unsigned int removed : {0u, 1u}) {
        SCOPED_TRACE(removed);
        host_side::DeformerInstance d;
        d.node().setWeights(weights, n, 2);
        d.setMatrixInfluence(0, MMatrix(), deffix::hostMatrix(deffix::rigid(0.0, 0.0, 5.0, 0.0)));
        d.setCylinderInfluence(1, movedField, restField);
        MObject mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), objectPoints(sc, [&](const point& p) {
                         const point a = matrixOnly(p), b = cylinderOnly(p);
                         return ref::pt(a.x + b.x, a.y + b.y, a.z + b.z);
                     }), 1e-6);
        d.removeInfluence(removed);
        mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), objectPoints(sc, removed == 0 ? cylinderOnly : matrixOnly), 1e-6);
        const DeformerBindCache& c = d.node().cache();
        EXPECT_EQ(c.influenceCount, removed == 0 ? 2u : 1u);
        ASSERT_EQ(c.keepAlive.size(), c.influenceCount);
        EXPECT_EQ(d.node().dirtyFlags().size(), c.influenceCount);
        EXPECT_EQ(d.node().weightBuffer().size(), static_cast<size_t>(n) * c.influenceCount);
        if (removed != 0) continue;
        EXPECT_FALSE(c.keepAlive[0]);
        EXPECT_TRUE(c.keepAlive[1]);
        // Element 1's rest field now equals its current field: rebound, the points stay.
        d.setCylinderInfluence(1, movedField, movedField);
        d.node().markInfluenceDirty(1);
        mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), objectPoints(sc, [](const point& p) {
                         return ref::pt(0.75 * p.x, 0.75 * p.y, 0.75 * p.z);
                     }), 1e-6);
        EXPECT_EQ(d.node().dirtyFlags(), (std::vector<uint16_t>{0, 0}));
    }
}

// A forced rebind while the current field is reused (its spline unchanged):
// the points that moved are bound again and not served the positions cached
// for them before, so the node gives what a fresh node gives.
TEST_F(Deformer, ForcedRebindWithTheSplineUnchangedEqualsAFreshNode)
{
    Scene sc(200);
    const transform M = deffix::rigid(0.4, 1.0, -1.0, 0.5);
    const Field moved = deffix::makeField(M);
    const MObject restField = deffix::fieldData(sc.rest);
    host_side::DeformerInstance d, fresh;
    d.setCylinderInfluence(0, deffix::fieldData(moved), restField);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);

    MPointArray shifted = sc.object;
    for (unsigned int i = 0; i < shifted.length(); i += 5) shifted[i].y += 0.3;
    d.setCurrentField(0, deffix::fieldData(moved, false, deffix::identity()));
    d.node().setForceRebind(true, false);
    mesh = hosttest::meshData(shifted);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    EXPECT_EQ(d.node().cache().influences[0].spline_unchanged, 1u);

    fresh.setCylinderInfluence(0, deffix::fieldData(moved), restField);
    MObject freshMesh = hosttest::meshData(shifted);
    ASSERT_EQ(fresh.deform(freshMesh, sc.worldMatrix()), 0);
    EXPECT_TRUE(samePoints(deffix::meshPoints(mesh), deffix::meshPoints(freshMesh)));
    expectPoints(deffix::meshPoints(mesh), deffix::meshPoints(freshMesh), 1e-9);
}

// Marking an influence dirty, with no force flag, rebinds its points: the
// rest field replaced by one 3 units above, equal to the current field, so
// the points stay where they are.
TEST_F(Deformer, MarkingAnInfluenceDirtyRebindsIt)
{
    Scene sc(100);
    const MObject restField = deffix::fieldData(sc.rest);
    const MObject aboveField = deffix::fieldData(deffix::makeField(deffix::rigid(0.0, 0.0, 3.0, 0.0)));
    host_side::DeformerInstance d;
    d.setCylinderInfluence(0, restField, restField);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    d.setCylinderInfluence(0, aboveField, aboveField);
    d.node().markInfluenceDirty(0);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(mesh), sc.object, 1e-6);
    EXPECT_EQ(d.node().dirtyFlags(), std::vector<uint16_t>{0});
}

// A point whose weight was 0 while the spline changed is not served the
// position cached before: weight 1 at rest, weight 0 with the spline moved,
// weight 1 again with that field reused: the points are where a fresh node
// puts them.
TEST_F(Deformer, PointWeighedZeroIsNotServedAStaleCachedPosition)
{
    Scene sc(100);
    const unsigned int n = sc.object.length();
    const transform M = deffix::rigid(0.3, 1.0, 0.0, 2.0);
    const Field moved = deffix::makeField(M);
    const MObject restField = deffix::fieldData(sc.rest);
    host_side::DeformerInstance d;
    d.setCylinderInfluence(0, restField, restField);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    d.node().setWeights(std::vector<double>(n, 0.0), n, 1);
    d.setCurrentField(0, deffix::fieldData(moved));
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    expectPoints(deffix::meshPoints(mesh), objectPoints(sc, [](const point&) { return ref::pt(0, 0, 0); }), 1e-6);
    d.node().setWeights(std::vector<double>(n, 1.0), n, 1);
    d.setCurrentField(0, deffix::fieldData(moved, false, deffix::identity()));
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    EXPECT_EQ(d.node().cache().influences[0].spline_unchanged, 1u);
    expectPoints(deffix::meshPoints(mesh), sc.movedBy(M), 1e-6);
}

// A field rebuilt on the same spline (here a wider cylinder, radius 1.5)
// is never taken for an unchanged one: every point is computed afresh with
// the new cylinder, as a fresh node does.
TEST_F(Deformer, RebuiltFieldIsNeverTakenForAnUnchangedSpline)
{
    Scene sc(120);
    const MObject restField = deffix::fieldData(sc.rest);
    Velmora_Cylinder* wide = static_cast<Velmora_Cylinder*>(calloc(1, sizeof(Velmora_Cylinder)));
    init_cylinder(wide);
    ASSERT_EQ(bill_and_marty(wide, sc.rest.spline.get(), 11, 8, 1, nullptr, 1.5), 0);
    const Field wider{sc.rest.spline, std::shared_ptr<Velmora_Cylinder>(wide, freeCylinder)};
    host_side::DeformerInstance d, fresh;
    d.setCylinderInfluence(0, restField, restField);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    d.setCurrentField(0, deffix::fieldData(wider, true, deffix::identity()));
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    EXPECT_EQ(d.node().cache().influences[0].spline_unchanged, 0u);
    fresh.setCylinderInfluence(0, deffix::fieldData(wider, true, deffix::identity()), restField);
    MObject freshMesh = hosttest::meshData(sc.object);
    ASSERT_EQ(fresh.deform(freshMesh, sc.worldMatrix()), 0);
    const MPointArray got = deffix::meshPoints(mesh);
    expectPoints(got, deffix::meshPoints(freshMesh), 1e-9);
    double most = 0.0;  // the wider surface moved the points
    for (unsigned int i = 0; i < got.length(); ++i) most = std::max(most, got[i].distanceTo(sc.object[i]));
    EXPECT_GT(most, 0.1);
}

TEST_F(Deformer, CarlCarlsonForgetsWithoutFreeing)
{
    Scene sc(30);
    host_side::DeformerInstance d;
    const MObject field = deffix::fieldData(sc.rest);
    d.setCylinderInfluence(0, field, field);
    ASSERT_EQ(d.deform(sc.mesh, sc.worldMatrix()), 0);
    DeformerBindCache& cache = const_cast<DeformerBindCache&>(d.node().cache());
    DeformerBindCache kept = cache;
    carl_carlson(&cache);
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_EQ(cache.bindings, nullptr);
    EXPECT_EQ(cache.pointCount, 0u);
    EXPECT_TRUE(cache.keepAlive.empty());
    // The buffers are the caller's now.
    charles_montgomery_burns(&kept);
}

// ---- a node with a history against fresh nodes: real field nodes ------------

// A rig as a host runs it: a rest and a current chain (spline node and deform
// field each, rings at every eighth of a bone, so a rigid move reuses the
// cylinder), a deformer over points around the rest chain in world space.
struct Rig {
    static const int kControls = 9;
    host_side::SplineNodeInstance restChain, currentChain;
    host_side::DeformFieldInstance rest, current;
    host_side::DeformerInstance deformer;

    Rig()
    {
        configure(rest);
        configure(current);
    }
    static void configure(host_side::DeformFieldInstance& field)
    {
        std::vector<double> rings;
        for (int i = 0; i <= 16; ++i) rings.push_back(i / 8.0);
        field.setUniform(false);
        field.setCrossSectionParams(rings);
        field.setInt(kFieldRadialSections, 16);
        field.setDouble(kFieldRadius, 1.5);
        field.setInt(kFieldRelaxIterations, 10);
    }
    static int place(host_side::SplineNodeInstance& chain, host_side::DeformFieldInstance& field, double bend,
                     const MMatrix& placement)
    {
        chain.setControls(host_side::roadChain(kControls, bend, placement));
        chain.setWorldMatrix(placement);
        const int status = field.pullSpline(chain);
        return status ? status : field.evaluate();
    }
    int placeRest(const MMatrix& placement) { return place(restChain, rest, 0.0, placement); }
    int placeCurrent(double bend) { return place(currentChain, current, bend, MMatrix()); }
    static MObject output(host_side::DeformFieldInstance& field)
    {
        return hosttest::copyData(field.node().handle(field.plug(kFieldDeformField)).data());
    }
    void connect() { deformer.setCylinderInfluence(0, output(current), output(rest)); }
    MPointArray deform(const MPointArray& points)
    {
        MObject mesh = hosttest::meshData(points);
        EXPECT_EQ(deformer.deform(mesh), 0);
        return deffix::meshPoints(mesh);
    }
    // What fresh nodes give on the last inputs: the rest chain placed and the
    // current chain bent as given, the current field's radius and relaxation.
    static MPointArray fresh(const MPointArray& points, const MMatrix& restPlacement, double bend,
                             double radius = 1.5, int relax = 10)
    {
        Rig r;
        r.current.setDouble(kFieldRadius, radius);
        r.current.setInt(kFieldRelaxIterations, relax);
        EXPECT_EQ(r.placeRest(restPlacement), 0);
        EXPECT_EQ(r.placeCurrent(bend), 0);
        r.connect();
        return r.deform(points);
    }
};

MPointArray pointsAroundChain()
{
    host_side::SplineNodeInstance chain;
    chain.setControls(host_side::roadChain(Rig::kControls, 0.0));
    EXPECT_EQ(chain.evaluate(), 0);
    return host_side::tubeAround(chain.spline(), 320).points;
}

// The current field rebuilt (or replaced) while the deformer does not take
// the result, then reused: the positions cached with the old cylinder are
// not served.
TEST_F(Deformer, CachedPositionsAreServedOnlyForTheCylinderTheyWereMadeWith)
{
    const MPointArray points = pointsAroundChain();
    const double bend = 0.3;
    enum Step { kEnvelopeZero, kSkip, kReconnected };
    const struct {
        Step step;
        double radius;
        int relax;
    } cases[] = {{kEnvelopeZero, 1.95, 10}, {kSkip, 1.5, 3}, {kReconnected, 1.95, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Rig rig;
        ASSERT_EQ(rig.placeRest(MMatrix()), 0);
        ASSERT_EQ(rig.placeCurrent(bend), 0);
        rig.connect();
        rig.deform(points);
        host_side::DeformFieldInstance other;  // another field over the same current spline
        host_side::DeformFieldInstance& changed = c.step == kReconnected ? other : rig.current;
        if (c.step == kReconnected) {
            Rig::configure(other);
            ASSERT_EQ(other.pullSpline(rig.currentChain), 0);
        }
        changed.setDouble(kFieldRadius, c.radius);
        changed.setInt(kFieldRelaxIterations, c.relax);
        ASSERT_EQ(changed.evaluate(), 0);
        ASSERT_EQ(changed.field()->rebuilt, 1u);
        if (c.step != kReconnected) {
            // Seen by the deformer, which does nothing with it.
            rig.connect();
            if (c.step == kEnvelopeZero) rig.deformer.setEnvelope(0.0f);
            rig.deformer.node().setSkip(c.step == kSkip);
            rig.deform(points);
            rig.deformer.setEnvelope(1.0f);
            rig.deformer.node().setSkip(false);
        }
        ASSERT_EQ(changed.evaluate(), 0);  // unchanged: reused
        ASSERT_EQ(changed.field()->rebuilt, 0u);
        rig.deformer.setCurrentField(0, Rig::output(changed));
        expectPoints(rig.deform(points), Rig::fresh(points, MMatrix(), bend, c.radius, c.relax), 1e-9);
    }
}

// The rest chain moved rigidly (+1 in x, 0.4 rad about z): its field reuses
// the cylinder built at the old placement. A rebind (the element marked
// dirty, or the cache reset) binds against the rest chain as it is now.
TEST_F(Deformer, RebindAgainstARestChainMovedRigidlyUsesItsNewPlacement)
{
    const MPointArray points = pointsAroundChain();
    const MMatrix moved = host_side::rotationAboutZ(0.4, 1.0);
    for (bool dirty : {true, false}) {
        SCOPED_TRACE(dirty ? "dirty" : "reset");
        Rig rig;
        ASSERT_EQ(rig.placeRest(MMatrix()), 0);
        ASSERT_EQ(rig.placeCurrent(0.3), 0);
        rig.connect();
        rig.deform(points);
        ASSERT_EQ(rig.placeRest(moved), 0);
        ASSERT_EQ(rig.rest.field()->rebuilt, 0u);
        rig.connect();
        if (dirty)
            rig.deformer.node().markInfluenceDirty(0);
        else
            rig.deformer.node().resetCache();
        expectPoints(rig.deform(points), Rig::fresh(points, moved, 0.3), 1e-9);
    }
}

// A force request made while the deformer does nothing (envelope 0, skip)
// waits for an evaluation that binds: the moved points are rebound there.
TEST_F(Deformer, ForceRequestOutlivesEvaluationsThatDoNothing)
{
    Scene sc(120);
    const Field moved = deffix::makeField(deffix::rigid(0.3, 1.0, 0.0, 2.0));
    const MObject restField = deffix::fieldData(sc.rest), movedField = deffix::fieldData(moved);
    MPointArray shifted = sc.object;
    for (unsigned int i = 0; i < shifted.length(); i += 3) shifted[i].y += 0.4;
    host_side::DeformerInstance fresh;
    fresh.setCylinderInfluence(0, movedField, restField);
    MObject freshMesh = hosttest::meshData(shifted);
    ASSERT_EQ(fresh.deform(freshMesh, sc.worldMatrix()), 0);
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip" : "envelope 0");
        host_side::DeformerInstance d;
        d.setCylinderInfluence(0, movedField, restField);
        MObject mesh = hosttest::meshData(sc.object);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        d.node().setForceRebind(true, false);
        d.node().setSkip(skip);
        if (!skip) d.setEnvelope(0.0f);
        mesh = hosttest::meshData(shifted);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        EXPECT_TRUE(samePoints(deffix::meshPoints(mesh), shifted));
        d.node().setSkip(false);
        d.setEnvelope(1.0f);
        ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
        expectPoints(deffix::meshPoints(mesh), deffix::meshPoints(freshMesh), 1e-9);
    }
}

// A forced rebind after the geometry's world matrix moved by (0.3, -0.2, 0)
// rebinds every point, unmoved in object space as they are, and serves none
// of the positions cached with the old bindings (the current field reused).
TEST_F(Deformer, ForcedRebindUnderAnotherWorldMatrixRebindsEveryPoint)
{
    Scene sc(120);
    const Field moved = deffix::makeField(deffix::rigid(0.3, 1.0, 0.0, 2.0));
    const MObject restField = deffix::fieldData(sc.rest);
    const transform shift = deffix::rigid(0.0, 0.3, -0.2, 0.0);
    transform W2;
    transform_compose(&W2, &sc.W, &shift);
    host_side::DeformerInstance d, fresh;
    d.setCylinderInfluence(0, deffix::fieldData(moved), restField);
    MObject mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, sc.worldMatrix()), 0);
    d.setCurrentField(0, deffix::fieldData(moved, false, deffix::identity()));
    d.node().setForceRebind(true, false);
    mesh = hosttest::meshData(sc.object);
    ASSERT_EQ(d.deform(mesh, deffix::hostMatrix(W2)), 0);
    fresh.setCylinderInfluence(0, deffix::fieldData(moved), restField);
    MObject freshMesh = hosttest::meshData(sc.object);
    ASSERT_EQ(fresh.deform(freshMesh, deffix::hostMatrix(W2)), 0);
    expectPoints(deffix::meshPoints(mesh), deffix::meshPoints(freshMesh), 1e-9);
}

}  // namespace
