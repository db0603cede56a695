// Tests of the deform field's evaluation through the host-side node: the main
// path and its outputs, ring counts, the refused inputs with the cache left
// alone, reuse after a rigid move, rebuilds for every ring-shaping input,
// resets, thread-count independence and many evaluations without leaks.
#include "host_layer/deform_field.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "host_side/deform_field.h"
#include "host_side/plugin.h"
#include "host_side/spline_node.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"

#include "testing/host_objects.h"
#include "testing/host_testing.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using host_side::ControlValues;
using host_side::DeformFieldInstance;
using host_side::SplineNodeInstance;
using host_side::control;

// Each test loads the plug-in and unloads it again, so node and data types are registered afresh
// and no test depends on what an earlier one left.
struct DeformFieldTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(host_side::load()); }
    void TearDown() override { host_side::unload(); }
};

// Joints at x = 0, 4 and 8 (two bones), bent in the x-y plane.
std::vector<ControlValues> bentChain()
{
    // Controls marked true are the joints. Those between them, at x = 2 and x = 6, are pushed 1.5
    // up and 1.5 down, which gives the chain an S-shaped bend.
    return {control(0, 0, 0, true), control(2, 1.5, 0, false), control(4, 0, 0, true, 0.5),
            control(6, -1.5, 0, false), control(8, 0, 0, true)};
}

std::vector<ControlValues> straightChain()
{
    // The bent chain with both middle controls back on the x axis; everything else is the same.
    return {control(0, 0, 0, true), control(2, 0, 0, false), control(4, 0, 0, true, 0.5), control(6, 0, 0, false),
            control(8, 0, 0, true)};
}

// Controls and world matrix both carried by M: the spline in its own space
// does not change, only its world placement.
void placeChain(SplineNodeInstance& node, std::vector<ControlValues> controls, const MMatrix& M)
{
    // With row vectors the factor on the right acts last, so each control keeps its old matrix and
    // is then moved by M. Leaving out either this or the world matrix would change the spline's
    // shape in its own space and force a rebuild.
    for (ControlValues& c : controls) c.matrix = c.matrix * M;
    node.setControls(controls);
    node.setWorldMatrix(M);
}

// A turn about z followed by a translation, in the host's row form: the rows are the turned axes
// and row 3 is the offset.
MMatrix rigidMove(double angle, double tx, double ty, double tz)
{
    MMatrix m;
    m[0][0] = std::cos(angle);
    m[0][1] = std::sin(angle);
    m[1][0] = -std::sin(angle);
    m[1][1] = std::cos(angle);
    m[3][0] = tx;
    m[3][1] = ty;
    m[3][2] = tz;
    return m;
}

// Both ends are included: 15 values up to 2.0 lie 1/7 apart, from 0 to 2.0. It needs n of at least
// 2, since n = 1 would divide zero by zero.
std::vector<double> evenParams(int n, double last)
{
    std::vector<double> p;
    for (int i = 0; i < n; ++i) p.push_back(last * i / (n - 1));
    return p;
}

// A field over the bent chain with non-uniform rings (15 parameters).
struct Field {
    // The spline node stays a member because tests alter it later. Changes reach the field only
    // through another pullSpline, so a test that edits the controls has to pull again before it
    // evaluates.
    SplineNodeInstance spline;
    DeformFieldInstance field;
    explicit Field(const std::vector<ControlValues>& controls = bentChain())
    {
        spline.setControls(controls);
        field.setUniform(false);
        field.setCrossSectionParams(evenParams(15, 2.0));
        field.setInt(kFieldRadialSections, 8);
        field.setDouble(kFieldRadius, 0.5);
        EXPECT_EQ(field.pullSpline(spline), 0);
    }
    int evaluate() { return field.evaluate(); }
    // Gives null when there is no output object yet, and also when the output holds no cylinder,
    // so callers check it before they read from it. The pointer is borrowed and can go stale at
    // the next evaluation.
    const Velmora_Cylinder* cylinder() { return field.field() ? field.field()->cylinder.get() : nullptr; }
};

void expectTransformNear(const transform& a, const transform& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.rotation_matrix.m[i][j], b.rotation_matrix.m[i][j], tol);
    EXPECT_NEAR(a.translation.x, b.translation.x, tol);
    EXPECT_NEAR(a.translation.y, b.translation.y, tol);
    EXPECT_NEAR(a.translation.z, b.translation.z, tol);
}

// Core-convention transform of a host matrix (row vectors): R = transpose of
// the 3x3, t = row 3.
transform fromHost(const MMatrix& m)
{
    // Written out by hand instead of calling transformFromMatrix, so the expected values do not
    // depend on the conversion used by the layer itself.
    transform t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.rotation_matrix.m[i][j] = m[j][i];
    t.translation = vec3{m[3][0], m[3][1], m[3][2]};
    return t;
}

// ---- the node type -----------------------------------------------------------

TEST_F(DeformFieldTest, NodeTypeDeclaresItsTableAndAffects)
{
    const MString type(host_side::DeformFieldNode::typeName);
    // The fourteen inputs and four outputs listed in the loops below add up to these 18.
    EXPECT_EQ(hosttest::nodeAttributes(type).size(), 18u);
    const MObject* const* table = host_side::deformFieldAttributeTable();
    for (int i = 0; i < kDeformFieldAttributeCount; ++i) {
        EXPECT_FALSE(table[i]->isNull()) << i;
        // Each entry is compared with all earlier ones, so two table places that share one
        // attribute are found.
        for (int j = 0; j < i; ++j) EXPECT_FALSE(*table[i] == *table[j]) << i << " " << j;
    }
    for (int in : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17})
        for (int out : {10, 14, 15, 16}) EXPECT_TRUE(hosttest::affects(type, *table[in], *table[out])) << in;
    EXPECT_FALSE(hosttest::affects(type, *table[14], *table[15]));
}

// ---- main path ---------------------------------------------------------------

TEST_F(DeformFieldTest, BuildsTheFieldAndItsOutputs)
{
    Field f;
    f.field.setInt(kFieldSubdivisions, 2);  // 15 values, stride 2: 8 coarse rings, resampled to 15
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    QuarlinDeformFieldData* data = f.field.field();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->isEmpty, 0);
    EXPECT_EQ(data->rebuilt, 1u);
    // After a rebuild the delta is all zero bytes, not the identity. Used as a transform it would
    // send every point to the origin, so it carries a meaning only when rebuilt is 0.
    transform zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&data->worldDelta, &zero, sizeof zero), 0);
    const Velmora_Cylinder* c = data->cylinder.get();
    ASSERT_NE(c, nullptr);
    // The cylinder points at the spline without owning it, so the output has to hold both
    // together.
    EXPECT_EQ(c->spline, data->spline.get());
    EXPECT_NE(c->spline, f.spline.spline());  // a deep copy of the input
    EXPECT_EQ(c->cross_sections, 15);
    EXPECT_EQ(c->radial_sections, 8);
    EXPECT_EQ(c->twist_interpolation_type, 0);
    // Resampling takes the ring places from the caller's table, so they match it exactly and not
    // just within rounding.
    std::vector<double> want = evenParams(15, 2.0), rings = f.field.ringParams();
    ASSERT_EQ(rings.size(), 15u);
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(rings[i], want[i]);
    EXPECT_EQ(f.field.jointTwists().size(), 3u);
    EXPECT_EQ(f.field.jointMatrices().size(), 3u);
    // The cache shares the output's cylinder and spline instead of copying them. Its
    // crossSectionCount is the coarse count, 8, while the cylinder itself carries the 15 resampled
    // rings.
    const DeformFieldCache& cache = f.field.cache();
    EXPECT_EQ(cache.valid, 1u);
    EXPECT_EQ(cache.cylinder, data->cylinder);
    EXPECT_EQ(cache.spline, data->spline);
    EXPECT_EQ(cache.crossSectionCount, 8u);
    EXPECT_EQ(cache.radialSections, 8);
    EXPECT_EQ(cache.radius, 0.5);
}

// On a straight spline relaxation and unfolding have nothing to smooth: every
// sample stays at its built offset, at the radius from the axis.
TEST_F(DeformFieldTest, StraightSplineKeepsEverySampleAtTheRadius)
{
    Field f(straightChain());
    // Both passes are given work to do, so unchanged offsets show that they leave a straight shape
    // alone and not that they were skipped.
    f.field.setInt(kFieldRelaxIterations, 20);
    f.field.setInt(kFieldUnfoldIterations, 5);
    f.field.setDouble(kFieldUnfoldLowAngle, 1.0);
    f.field.setDouble(kFieldUnfoldHighAngle, 5.0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    const Velmora_Cylinder* c = f.cylinder();
    ASSERT_NE(c, nullptr);
    for (int k = 0; k < c->cross_sections * c->radial_sections; ++k) {
        const cylinder_binding& b = c->bindings[k];
        EXPECT_NEAR(b.offset.x, b.original_offset.x, 1e-9);
        EXPECT_NEAR(b.offset.y, b.original_offset.y, 1e-9);
        EXPECT_NEAR(b.offset.z, b.original_offset.z, 1e-9);
        // The spline runs along x, so the distance from its axis uses y and z only, measured at
        // the base position plus the offset.
        EXPECT_NEAR(std::hypot(b.base_position.y + b.offset.y, b.base_position.z + b.offset.z), 0.5, 1e-9);
    }
}

// Controls with the identity orientation along a straight x axis: the frame
// never turns, so there are no joint adjustments and the twist at each joint
// is the joint's own twist, in both interpolation types. The joint matrices
// are the identity rotation times the world placement.
TEST_F(DeformFieldTest, JointTwistsAndMatricesOnAStraightChain)
{
    std::vector<ControlValues> controls = straightChain();
    const double twists[3] = {0.2, 0.5, -0.3};
    // Joints sit at every second control, so joint j is control 2j: 0, 2 and 4.
    for (int j = 0; j < 3; ++j) controls[static_cast<size_t>(2 * j)].twist = twists[j];
    for (short type : {0, 1}) {
        Field f(controls);
        f.field.setTwistInterpolation(type);
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        std::vector<double> got = f.field.jointTwists();
        ASSERT_EQ(got.size(), 3u);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[static_cast<size_t>(j)], twists[j], 1e-5) << type << " " << j;
        // Row 3 is zero for the joints at x = 4 and x = 8 too, so these matrices do not carry the
        // joint's own position along the chain.
        for (const MMatrix& m : f.field.jointMatrices())
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(m[r][k], r == k ? 1.0 : 0.0, 1e-6);
    }
}

// A world placement turned about (1, 1, 1) and moved, and controls turned
// about x, so neither the frames nor the placement are the identity. Each
// joint matrix is R x W: R's rows the joint frame's tangent, normal and
// binormal (no translation), W the world matrix. Row r < 3 is then
// sum_k R[r][k] W[k][.] and row 3 is W's translation row.
TEST_F(DeformFieldTest, JointMatricesAreTheFrameRowsTimesTheWorldMatrix)
{
    // Rotation by 0.7 about the unit axis a (Rodrigues), as host rows.
    const double a[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    const double ca = std::cos(0.7), sa = std::sin(0.7);
    MMatrix W;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double cross = i == j ? 0.0 : ((j - i + 3) % 3 == 1 ? -1.0 : 1.0) * a[3 - i - j];
            W[j][i] = (i == j ? ca : 0.0) + (1 - ca) * a[i] * a[j] + sa * cross;  // column vector rule, transposed
        }
    W[3][0] = 1.0, W[3][1] = -2.0, W[3][2] = 3.0;
    std::vector<ControlValues> controls = bentChain();
    for (ControlValues& c : controls) {
        const double cb = std::cos(0.4), sb = std::sin(0.4);
        c.matrix[1][1] = cb, c.matrix[1][2] = sb, c.matrix[2][1] = -sb, c.matrix[2][2] = cb;
    }
    Field f;
    placeChain(f.spline, controls, W);
    ASSERT_EQ(f.field.pullSpline(f.spline), 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    const _pws* spline = f.cylinder()->spline;
    std::vector<MMatrix> got = f.field.jointMatrices();
    ASSERT_EQ(got.size(), 3u);
    size_t j = 0;
    for (int k = 0; k < spline->num_frame_data; ++k) {
        if (!spline->frame_data[k].is_joint) continue;
        frame F;
        spline_frame_at(&F, spline, spline->frame_data[k].param);
        const vec3 rows[3] = {F.tangent, F.normal, F.binormal};
        EXPECT_LT(F.normal.y, 0.99) << "a turned frame";
        const MMatrix& m = got[j++];
        for (int r = 0; r < 3; ++r) {
            const double R[3] = {rows[r].x, rows[r].y, rows[r].z};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(m[r][c], R[0] * W[0][c] + R[1] * W[1][c] + R[2] * W[2][c], 1e-9) << j << " " << r;
        }
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[3][c], W[3][c], 1e-9) << j;
    }
}

TEST_F(DeformFieldTest, UniformRingCountFollowsLengthDensityAndRadius)
{
    // With a length of 10 the formula gives 50 rings in the first case. The second gives 0.5 and
    // is raised to 8, the third gives 50000 and is held to 5120. In the last case the quotient
    // overflows to infinity, which ends at the lower bound of 8 and not at the upper one.
    SplineNodeInstance spline;
    spline.setControls({control(0, 0, 0, true), control(5, 0, 0, false), control(10, 0, 0, true)});
    struct Case {
        double density, radius;
        int want;  // 0: trunc(5 L density / radius)
    } cases[] = {{1.0, 1.0, 0}, {1.0, 100.0, 8}, {1000.0, 1.0, 5120}, {0.0, 1.0, 8}, {1e300, 1e-100, 8}};
    for (const Case& k : cases) {
        DeformFieldInstance field;
        field.setInt(kFieldRadialSections, 3);
        field.setDouble(kFieldCrossSectionDensity, k.density);
        field.setDouble(kFieldRadius, k.radius);
        ASSERT_EQ(field.pullSpline(spline), 0);
        ASSERT_EQ(field.evaluate(), STATUS_OK) << k.density;
        // The expected count uses the measured length, because truncation is sensitive: a length a
        // hair under 10 would give 49 where an exact 10 gives 50.
        const double L = drederick_tatum(field.field()->spline.get());
        EXPECT_NEAR(L, 10.0, 1e-6);
        int want = k.want ? k.want : static_cast<int>(std::trunc(L * 5.0 * k.density / k.radius));
        EXPECT_EQ(field.field()->cylinder->cross_sections, want) << k.density << " " << k.radius;
        EXPECT_EQ(field.field()->cylinder->radial_sections, 3);
    }
}

TEST_F(DeformFieldTest, StrideTakesEveryNthParameterForTheCoarseRings)
{
    Field f;
    f.field.setInt(kFieldSubdivisions, 2);
    f.field.setInt(kFieldRelaxIterations, 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    // Resampled rings keep the coarse rings at every second place: the old
    // ring k is new ring 2k, placed at the table's value 2k.
    const std::vector<double> table = evenParams(15, 2.0);
    const Velmora_Cylinder* c = f.cylinder();
    // The index runs over rings without a factor for the radial sections, so the first 15 bindings
    // are the successive rings of one section. Code that walks around a ring must step by
    // cross_sections instead of by one.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(c->bindings[2 * k].ring_bone_param, table[static_cast<size_t>(2 * k)]);
}

// ---- refused inputs ---------------------------------------------------------------

struct Refusal {
    const char* name;
    // Applied to a field that has already been evaluated once with good inputs.
    std::function<void(Field&)> change;
    // The status expected after the change. The rebuild test reuses this struct and puts an unread
    // 0 here.
    int status;
};

TEST_F(DeformFieldTest, RefusedInputsReturnAStatusAndTouchNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry breaks a single input, so the status can have only one cause. A radius of exactly
    // 0 has a status of its own, apart from negative, non-finite and out-of-range values.
    const Refusal cases[] = {
        {"radius 0", [](Field& f) { f.field.setDouble(kFieldRadius, 0.0); }, STATUS_ZERO_RADIUS},
        {"negative radius", [](Field& f) { f.field.setDouble(kFieldRadius, -1.0); }, STATUS_DEGENERATE_INPUT},
        {"radius not a number", [nan](Field& f) { f.field.setDouble(kFieldRadius, nan); }, STATUS_DEGENERATE_INPUT},
        {"infinite radius", [](Field& f) { f.field.setDouble(kFieldRadius, HUGE_VAL); }, STATUS_DEGENERATE_INPUT},
        {"radius beyond 1e150", [](Field& f) { f.field.setDouble(kFieldRadius, 1e200); }, STATUS_DEGENERATE_INPUT},
        // Offsets of 1e-300 have squares that underflow: relaxing normalised
        // them to non-numbers.
        {"radius below 1e-150", [](Field& f) { f.field.setDouble(kFieldRadius, 1e-300); }, STATUS_DEGENERATE_INPUT},
        {"two radial sections", [](Field& f) { f.field.setInt(kFieldRadialSections, 2); }, STATUS_DEGENERATE_INPUT},
        {"no spline data", [](Field& f) { f.field.setSplineData(MObject::kNullObj); }, STATUS_MISSING_INPUT},
        {"seven parameters", [](Field& f) { f.field.setCrossSectionParams(evenParams(7, 2.0)); },
         STATUS_TOO_FEW_CROSS_SECTIONS},
        {"nine parameters, stride 2",
         [](Field& f) {
             // Stride 2 takes the values at 0, 2, 4, 6 and 8, which makes 5 coarse rings although
             // the table has 9 entries. The minimum of 8 applies to the rings, not to the table.
             f.field.setCrossSectionParams(evenParams(9, 2.0));
             f.field.setInt(kFieldSubdivisions, 2);
         },
         STATUS_TOO_FEW_CROSS_SECTIONS},
        {"stride 0", [](Field& f) { f.field.setInt(kFieldSubdivisions, 0); }, STATUS_TOO_FEW_CROSS_SECTIONS},
        {"negative stride", [](Field& f) { f.field.setInt(kFieldSubdivisions, -3); }, STATUS_TOO_FEW_CROSS_SECTIONS},
        {"no table", [](Field& f) { f.field.node().handle(f.field.plug(kFieldCrossSectionParams)).set(MObject()); },
         STATUS_TOO_FEW_CROSS_SECTIONS},
        {"last ring beyond the bones", [](Field& f) { f.field.setCrossSectionParams(evenParams(15, 3.0)); },
         STATUS_CROSS_SECTION_BEYOND_BONES},
    };
    for (const Refusal& k : cases) {
        Field f;
        // Fills the cache first; without this there would be nothing for the refusal to leave
        // alone.
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        DeformFieldCache& cache = f.field.cache();
        // Holding a share keeps the old cylinder alive, so its address cannot be given to a new
        // one and the comparison below stays meaningful.
        const std::shared_ptr<Velmora_Cylinder> cylinder = cache.cylinder;
        const std::shared_ptr<_pws> spline = cache.spline;
        k.change(f);
        // The good evaluation marked the outputs as written. Clearing the marks lets the check
        // below see only what the refused call does.
        f.field.node().resetFlags();
        // Calls the evaluation directly, because the node answers a failure by writing an empty
        // field and resetting the cache, which would hide whether the evaluation itself kept its
        // hands off.
        EXPECT_EQ(todd_flanders(nullptr, f.field.node().block(), host_side::deformFieldAttributeTable(), &cache),
                  k.status)
            << k.name;
        for (int output : {10, 14, 15, 16}) EXPECT_FALSE(f.field.node().wasWritten(f.field.plug(output))) << k.name;
        // The cached radius and section count still describe the cached cylinder, so restoring the
        // good input can find a valid cache.
        EXPECT_EQ(cache.valid, 1u);
        EXPECT_EQ(cache.cylinder, cylinder);
        EXPECT_EQ(cache.spline, spline);
        EXPECT_EQ(cache.radius, 0.5);
        EXPECT_EQ(cache.radialSections, 8);
    }
}

// Without a registered data type the host cannot make the output object: an
// allocation failure, not a success with nothing written.
TEST_F(DeformFieldTest, OutputTheHostCannotMakeIsAFailure)
{
    Field f;
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    DeformFieldCache& cache = f.field.cache();
    const std::shared_ptr<Velmora_Cylinder> cached = cache.cylinder;
    ASSERT_EQ(hosttest::deregisterDataType(QuarlinDeformFieldData::id), MStatus::kSuccess);
    // The new radius rules out reuse, so the call has to build before it fails at the output. A
    // cache updated too early would then show 0.7 or another cylinder.
    f.field.setDouble(kFieldRadius, 0.7);
    EXPECT_EQ(todd_flanders(nullptr, f.field.node().block(), host_side::deformFieldAttributeTable(), &cache),
              STATUS_ALLOCATION_FAILED);
    EXPECT_EQ(cache.cylinder, cached);
    EXPECT_EQ(cache.radius, 0.5);
    // Puts the type back so that the unloading in TearDown finds it registered.
    ASSERT_EQ(hosttest::registerDataType(QuarlinDeformFieldData::id, QuarlinDeformFieldData::typeName,
                                         QuarlinDeformFieldData::creator),
              MStatus::kSuccess);
}

TEST_F(DeformFieldTest, LastRingJustInsideTheBonesIsAccepted)
{
    Field f;
    // On this same chain a table ending at 3.0 is refused and one ending at 2.9 passes, so a last
    // value above 2.0 is allowed.
    f.field.setCrossSectionParams(evenParams(15, 2.9));
    EXPECT_EQ(f.evaluate(), STATUS_OK);
}

TEST_F(DeformFieldTest, NodeWritesAnEmptyFieldWhenTheEvaluationFails)
{
    Field f;
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    // Here the failure goes through the node, not straight to todd_flanders. Downstream readers
    // get an empty field instead of the previous one, and the cache is dropped, so the next good
    // evaluation has to build anew.
    f.field.setDouble(kFieldRadius, 0.0);
    EXPECT_EQ(f.evaluate(), STATUS_ZERO_RADIUS);
    ASSERT_NE(f.field.field(), nullptr);
    EXPECT_EQ(f.field.field()->isEmpty, 1);
    EXPECT_EQ(f.field.cache().valid, 0u);
    EXPECT_FALSE(f.field.cache().cylinder);
}

// ---- reuse ---------------------------------------------------------------------------

TEST_F(DeformFieldTest, RigidMoveReusesTheCylinderWithTheWorldDelta)
{
    Field f;
    placeChain(f.spline, bentChain(), MMatrix());
    ASSERT_EQ(f.field.pullSpline(f.spline), 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    const std::shared_ptr<Velmora_Cylinder> built = f.field.field()->cylinder;
    const std::shared_ptr<_pws> builtSpline = f.field.field()->spline;

    // Same placement: reused, the delta is the identity up to rounding.
    ASSERT_EQ(f.field.pullSpline(f.spline), 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 0u);
    expectTransformNear(f.field.field()->worldDelta, fromHost(MMatrix()), 1e-12);

    const MMatrix moves[2] = {rigidMove(0.7, 3.0, -2.0, 1.0), rigidMove(-1.9, -4.0, 0.5, 2.5)};
    for (const MMatrix& M : moves) {
        placeChain(f.spline, bentChain(), M);
        ASSERT_EQ(f.field.pullSpline(f.spline), 0);
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        const QuarlinDeformFieldData* data = f.field.field();
        EXPECT_EQ(data->rebuilt, 0u);
        EXPECT_EQ(data->cylinder, built);
        EXPECT_EQ(data->spline, builtSpline);  // the cached spline, not the new copy
        // The new world after the old inverse; the old placement is the identity.
        expectTransformNear(data->worldDelta, fromHost(M), 1e-9);
        // Joint matrices placed as the spline is now, as a fresh field places them.
        Field fresh;
        placeChain(fresh.spline, bentChain(), M);
        ASSERT_EQ(fresh.field.pullSpline(fresh.spline), 0);
        ASSERT_EQ(fresh.evaluate(), STATUS_OK);
        const std::vector<MMatrix> got = f.field.jointMatrices(), want = fresh.field.jointMatrices();
        ASSERT_EQ(got.size(), want.size());
        for (size_t j = 0; j < got.size(); ++j)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[j][r][k], want[j][r][k], 1e-9) << j;
        EXPECT_EQ(f.field.cache().cylinder, built);
    }
}

TEST_F(DeformFieldTest, WorldDeltaIsTheNewWorldAfterTheOldInverse)
{
    // Neither placement is the identity and both turn and shift, so a product taken in the wrong
    // order, or with the wrong factor inverted, gives a different delta.
    const MMatrix first = rigidMove(0.4, 1.0, 2.0, 3.0), second = rigidMove(1.1, -2.0, 0.0, 5.0);
    Field f;
    placeChain(f.spline, bentChain(), first);
    ASSERT_EQ(f.field.pullSpline(f.spline), 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 1u);
    placeChain(f.spline, bentChain(), second);
    ASSERT_EQ(f.field.pullSpline(f.spline), 0);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 0u);
    // Host row vectors: a point p maps old world -> new world by first^-1 * second.
    expectTransformNear(f.field.field()->worldDelta, fromHost(first.inverse() * second), 1e-9);
}

TEST_F(DeformFieldTest, EveryRingShapingInputForcesARebuild)
{
    // One change for each input that the cylinder depends on. An input missing from the reuse
    // check would hand back a cylinder built with the old value, and its entry here would fail.
    const Refusal changes[] = {
        {"unfoldIterations", [](Field& f) { f.field.setInt(kFieldUnfoldIterations, 2); }, 0},
        {"unfoldWeightSmoothing", [](Field& f) { f.field.setInt(kFieldUnfoldWeightSmoothing, 5); }, 0},
        {"unfoldAngleSmoothing", [](Field& f) { f.field.setInt(kFieldUnfoldAngleSmoothing, 5); }, 0},
        {"radius", [](Field& f) { f.field.setDouble(kFieldRadius, 0.6); }, 0},
        {"crossSectionDensity", [](Field& f) { f.field.setDouble(kFieldCrossSectionDensity, 2.0); }, 0},
        {"radialSections", [](Field& f) { f.field.setInt(kFieldRadialSections, 9); }, 0},
        {"unfoldLowAngle", [](Field& f) { f.field.setDouble(kFieldUnfoldLowAngle, 11.0); }, 0},
        {"unfoldHighAngle", [](Field& f) { f.field.setDouble(kFieldUnfoldHighAngle, 44.0); }, 0},
        {"relaxIterations", [](Field& f) { f.field.setInt(kFieldRelaxIterations, 3); }, 0},
        {"twistInterpolation", [](Field& f) { f.field.setTwistInterpolation(1); }, 0},
        {"a ring parameter", [](Field& f) {
             std::vector<double> p = evenParams(15, 2.0);
             // Even a shift of 1e-6 in a single ring has to count as a change, so the table
             // comparison must not be looser than that.
             p[3] += 1e-6;
             f.field.setCrossSectionParams(p);
         }, 0},
        {"the spline's shape", [](Field& f) {
             std::vector<ControlValues> c = bentChain();
             // Moves the first control between the joints by 0.01 in y; row 3 holds the position
             // and column 1 is y. The world matrix stays, so this is a change of shape and not of
             // placement.
             c[1].matrix[3][1] += 0.01;
             f.spline.setControls(c);
             EXPECT_EQ(f.field.pullSpline(f.spline), 0);
         }, 0},
        {"uniform spacing", [](Field& f) { f.field.setUniform(true); }, 0},
    };
    for (const Refusal& k : changes) {
        Field f;
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        // The second evaluation has the same inputs and must reuse. That proves the later rebuild
        // comes from the change and not from a cache that never matches.
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        ASSERT_EQ(f.field.field()->rebuilt, 0u) << k.name;
        const Velmora_Cylinder* before = f.cylinder();
        k.change(f);
        ASSERT_EQ(f.evaluate(), STATUS_OK) << k.name;
        EXPECT_EQ(f.field.field()->rebuilt, 1u) << k.name;
        EXPECT_NE(f.cylinder(), before) << k.name;
    }
}

// 137 parameters give 9 coarse rings with a stride of 16 and of 17, so only
// the resampled ring count (129 or 137) tells the two apart; a shorter table
// must not be read past the cached cylinder's rings.
TEST_F(DeformFieldTest, ReuseNoticesAChangeOfSubdivisions)
{
    Field f;
    // Stride 17 takes the values 0, 17 and so on up to 136, which is 9 rings, resampled to 8 * 17
    // + 1 = 137. Stride 16 stops at 128, again 9 rings, but resampled to 8 * 16 + 1 = 129.
    f.field.setCrossSectionParams(evenParams(137, 2.0));
    f.field.setInt(kFieldRelaxIterations, 1);
    f.field.setInt(kFieldSubdivisions, 17);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    ASSERT_EQ(f.cylinder()->cross_sections, 137);
    f.field.setInt(kFieldSubdivisions, 16);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 1u);
    EXPECT_EQ(f.cylinder()->cross_sections, 129);
    f.field.setInt(kFieldSubdivisions, 17);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 1u);
    // 130 values with stride 16: 9 rings again, fewer values than the cached 137.
    f.field.setCrossSectionParams(evenParams(130, 2.0));
    // The highest value taken is at 128, within the 130 entries. Comparing all 137 cached rings
    // against this table would read past its end, so the counts have to be compared first.
    f.field.setInt(kFieldSubdivisions, 16);
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 1u);
    EXPECT_EQ(f.cylinder()->cross_sections, 129);

    bool changed = false;
    const std::vector<double> shortTable(10, 0.0);
    // The answer comes through the first argument, while the return value is the status. A table
    // of another length counts as changed and is no error.
    EXPECT_EQ(parameterTableChanged(&changed, f.cylinder(), shortTable.data(), 10), 0);
    EXPECT_TRUE(changed);
}

TEST_F(DeformFieldTest, UniformSpacingRebuildsEveryTime)
{
    SplineNodeInstance spline;
    spline.setControls(bentChain());
    DeformFieldInstance field;
    // Uniform spacing is in force without a call to setUniform, which is why the Field helper has
    // to switch it off.
    field.setInt(kFieldRadialSections, 6);
    ASSERT_EQ(field.pullSpline(spline), 0);
    // Nothing changes between the passes, yet each one builds again: reuse is limited to rings
    // placed by a parameter table.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(field.evaluate(), STATUS_OK);
        EXPECT_EQ(field.field()->rebuilt, 1u);
    }
}

// ---- resets --------------------------------------------------------------------------

TEST_F(DeformFieldTest, ResetsReleaseTheCylinderAndKeepTheSpline)
{
    Field f;
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    DeformFieldCache& cache = f.field.cache();
    std::weak_ptr<Velmora_Cylinder> cylinder = cache.cylinder;
    std::shared_ptr<_pws> spline = cache.spline;
    // Clears the cache alone. The output keeps its share of the cylinder, so a reader of the last
    // result is not left with freed memory.
    helen_lovejoy(&cache);
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_FALSE(cache.cylinder);
    EXPECT_EQ(cache.spline, spline);
    EXPECT_FALSE(cylinder.expired());  // the output still holds it

    ASSERT_EQ(f.evaluate(), STATUS_OK);
    EXPECT_EQ(f.field.field()->rebuilt, 1u);
    // Goes further than the reset above: it also replaces the output with an empty field that has
    // no cylinder. The cached spline survives both resets.
    marge_simpson(f.field.node().block(), host_side::deformFieldAttribute(kFieldDeformField), &cache);
    EXPECT_EQ(f.field.field()->isEmpty, 1);
    EXPECT_FALSE(f.field.field()->cylinder);
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_FALSE(cache.cylinder);
    EXPECT_TRUE(cache.spline);
    // This watches the first evaluation's cylinder. After the first reset the output was its only
    // holder, and that output has since been replaced and emptied.
    EXPECT_TRUE(cylinder.expired());
}

TEST_F(DeformFieldTest, FailedBuildLeavesAnEmptyRecordForTheCaller)
{
    Field f;
    ASSERT_EQ(f.evaluate(), STATUS_OK);
    // Borrowed from the output, so the field must not be evaluated again while the builds below
    // use it.
    _pws* spline = f.field.field()->spline.get();
    Velmora_Cylinder* out = nullptr;
    const std::vector<double> p = evenParams(8, 2.0);
    // Zero radial sections make the build fail, but it still hands a record to the caller, who has
    // to release it.
    EXPECT_EQ(ned_flanders(&out, spline, 8, 0, 0, p.data(), p.data(), 2, 0, 0, 0, 1, 0, 1.0, 10, 45),
              STATUS_DEGENERATE_INPUT);
    ASSERT_NE(out, nullptr);
    // The failed record is empty, so freeing the record alone is enough. The successful one
    // further down owns its bindings and needs freeCylinder.
    free(out);
    // A resampling table shorter than the resampled rings cannot be asked
    // for through todd_flanders; the build itself succeeds with a full one.
    const std::vector<double> full = evenParams(15, 2.0);
    // Eight coarse rings with a stride of 2 become 7 * 2 + 1 = 15, so the second table must hold
    // 15 values.
    EXPECT_EQ(ned_flanders(&out, spline, 8, 4, 0, p.data(), full.data(), 2, 1, 1, 1, 2, 1, 0.5, 10, 45), STATUS_OK);
    EXPECT_EQ(out->cross_sections, 15);
    EXPECT_EQ(out->twist_interpolation_type, 1);
    freeCylinder(out);
}

// ---- threads and memory -----------------------------------------------------------------

TEST_F(DeformFieldTest, ResultIsBitIdenticalWithOneThreadAndWithAll)
{
    std::vector<std::vector<unsigned char>> results;
    for (int threads : {1, 0}) {
        // The pool has to be released before the thread count is set and started again after it.
        // The first pass runs on one thread; the 0 in the second sets no limit.
        MThreadPool::release();
        hosttest::setPoolThreads(threads);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        Field f;
        f.field.setUniform(true);
        f.field.setInt(kFieldRadialSections, 16);
        // Unfolding, resampling and low angle limits are all switched on, so the stages that share
        // work between threads have something to do.
        f.field.setInt(kFieldUnfoldIterations, 3);
        f.field.setInt(kFieldSubdivisions, 2);
        f.field.setDouble(kFieldUnfoldLowAngle, 0.5);
        f.field.setDouble(kFieldUnfoldHighAngle, 5.0);
        ASSERT_EQ(f.evaluate(), STATUS_OK);
        const Velmora_Cylinder* c = f.cylinder();
        // Every sample's values; its spline pointer differs between the runs.
        std::vector<cylinder_binding> samples(c->bindings, c->bindings + c->cross_sections * c->radial_sections);
        for (cylinder_binding& b : samples) b.spline = nullptr;
        // Comparing bytes is stricter than comparing numbers: it tells 0.0 from -0.0 and would
        // accept no difference in the last bit, such as a sum taken in another order can give.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(samples.data());
        results.emplace_back(bytes, bytes + sizeof(cylinder_binding) * samples.size());
    }
    // Puts the pool back to its default, as its thread count would otherwise carry over to later
    // tests in the same process.
    MThreadPool::release();
    hosttest::setPoolThreads(0);
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0] == results[1]);
}

// A hundred evaluations that rebuild, reuse and fail in turn, with and
// without uniform spacing and resampling: AddressSanitizer and
// LeakSanitizer see every release.
TEST_F(DeformFieldTest, HundredEvaluationsReleaseEverything)
{
    // One field serves all the passes, so each evaluation has to release or take over what the
    // previous one left in the cache and the output.
    Field f;
    for (int k = 0; k < 100; ++k) {
        f.field.setUniform(k % 3 == 0);
        // Strides of 1 and 2 take turns. The table of 15 values gives 15 rings directly or 8
        // coarse ones resampled to 15, so both paths allocate and release.
        f.field.setInt(kFieldSubdivisions, 1 + k % 2);
        f.field.setInt(kFieldUnfoldIterations, k % 4 == 1 ? 2 : 0);
        // The passes at k = 7, 17 and so on up to 97 have radius 0 and must be refused. The others
        // use radii from 0.50 to 0.54, and the pass after a refusal starts from an emptied cache.
        f.field.setDouble(kFieldRadius, k % 10 == 7 ? 0.0 : 0.5 + 0.01 * (k % 5));
        const int status = f.evaluate();
        EXPECT_EQ(status, k % 10 == 7 ? STATUS_ZERO_RADIUS : STATUS_OK) << k;
    }
}

}  // namespace
