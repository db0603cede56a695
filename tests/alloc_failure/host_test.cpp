// Every allocation of the host layer's evaluations failed in turn: the spline
// node's two paths, the deform field's rebuild and reuse, and the deformer's
// bind, animated, rigid-move and forced-rebind evaluations, each after the
// history that leads to it. The status is 1, what the evaluation leaves
// untouched is untouched, and the evaluation after the failure gives exactly
// what a node with the same history gives without one.
#include "failing_alloc.h"
#include "records.h"

#include "host_layer/deform_field.h"
#include "host_layer/exports.h"
#include "host_side/deform_field.h"
#include "host_side/spline_node.h"

#include "tests/host_layer/deformer_fixture.h"

#include "testing/host_objects.h"
#include "testing/host_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using failing_alloc::Case;
using failing_alloc::Row;
using host_side::control;
using host_side::ControlValues;
using records::Values;

// Joints at x = 0, 4, 8 and 12 (three groups), bent in the x-y plane.
std::vector<ControlValues> threeGroups()
{
    return {control(0, 0, 0, true),        control(2, 1.5, 0, false), control(4, 0, 0, true, 0.5),
            control(6, -1.5, 0, false),    control(8, 0, 0, true, 0.7), control(10, 1, 0.5, false),
            control(12, 0, 0, true)};
}

void putMatrix(Values& v, const MMatrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            v.push_back(m.matrix[r][c]);
}

// ---- spline node ------------------------------------------------------------------

// A spline node evaluated once for its outputs, then for the plug under test.
class SplineNodeCase : public Case {
public:
    explicit SplineNodeCase(int plug) : plug_(plug)
    {
        node_.setControls(threeGroups());
        EXPECT_EQ(node_.evaluate(31), 0);
        held_ = node_.spline();
        node_.resetFlags();
    }
    int call() override { return node_.evaluate(plug_); }
    void expectUntouched() override
    {
        // A failure before the spline build writes nothing; a failed build
        // has written 2, 20, 21 and 22; the spline output keeps its spline.
        EXPECT_FALSE(node_.wasWritten(31));
        EXPECT_EQ(node_.spline(), held_);
        const bool built = node_.wasWritten(2);
        for (int k : {20, 21, 22})
            EXPECT_EQ(node_.wasWritten(k), built) << k;
        for (int k : {0, 23, 27})
            EXPECT_FALSE(node_.wasWritten(k)) << k;
        node_.resetFlags();
    }
    Values result() override
    {
        Values v;
        for (const std::vector<bezier>& g : node_.groupSegments())
            records::putSegments(v, g.data(), static_cast<int>(g.size()));
        for (const bezier& b : {node_.startExtension(), node_.endExtension()})
            records::putSegments(v, &b, 1);
        if (plug_ == 31) {
            const std::vector<bezier> flat = node_.flatSegments();
            records::putSegments(v, flat.data(), static_cast<int>(flat.size()));
            putMatrix(v, node_.outWorldMatrix());
            v.push_back(node_.totalLength());
            for (double L : node_.boneLengths())
                v.push_back(L);
            EXPECT_NE(node_.spline(), held_) << "a new spline is output";
            records::putSpline(v, *node_.spline());
        }
        return v;
    }

private:
    int plug_;
    host_side::SplineNodeInstance node_;
    const _pws* held_ = nullptr;
};

// ---- deform field -----------------------------------------------------------------

struct FieldSetup {
    bool reuse;
    int subdivisions;
    bool uniform;
};

// A deform field over the three-group spline with rings at given parameters
// (or spread evenly), relaxed, unfolded and resampled by the subdivisions
// (not below 2);
// evaluated through the library's export (the node's compute would reset the
// cache after a failure). With reuse, evaluated once before, so the call
// reuses the cached cylinder.
class DeformFieldCase : public Case {
public:
    explicit DeformFieldCase(FieldSetup setup)
    {
        spline_.setControls(threeGroups());
        std::vector<double> params;
        for (int i = 0; i < 15; ++i)
            params.push_back(3.0 * i / 14);
        field_.setUniform(setup.uniform);
        field_.setCrossSectionParams(params);
        field_.setDouble(kFieldCrossSectionDensity, 0.2);
        field_.setInt(kFieldRadialSections, 8);
        field_.setInt(kFieldSubdivisions, setup.subdivisions);
        field_.setInt(kFieldUnfoldIterations, 2);
        field_.setDouble(kFieldUnfoldLowAngle, 1.0);
        field_.setDouble(kFieldUnfoldHighAngle, 5.0);
        field_.setDouble(kFieldRadius, 0.5);
        EXPECT_EQ(field_.pullSpline(spline_), 0);
        if (setup.reuse)
            EXPECT_EQ(call(), 0);
        field_.node().resetFlags();
        valid_ = field_.cache().valid;
        cylinder_ = field_.cache().cylinder.get();
        spline_record_ = field_.cache().spline.get();
    }
    int call() override
    {
        return todd_flanders(nullptr, field_.node().block(), host_side::deformFieldAttributeTable(), &field_.cache());
    }
    void expectUntouched() override
    {
        EXPECT_EQ(field_.cache().valid, valid_);
        EXPECT_EQ(field_.cache().cylinder.get(), cylinder_);
        EXPECT_EQ(field_.cache().spline.get(), spline_record_);
        // Only the field itself may be written before a failure (of the
        // ring parameters' output).
        for (int k : {kFieldJointTwists, kFieldRingParams, kFieldJointMatrices})
            EXPECT_FALSE(field_.node().wasWritten(field_.plug(k))) << k;
        field_.node().resetFlags();
    }
    Values result() override
    {
        Values v;
        const QuarlinDeformFieldData* data = field_.field();
        EXPECT_TRUE(data && data->cylinder);
        if (!data || !data->cylinder)
            return v;
        records::putCylinder(v, *data->cylinder);
        records::putSpline(v, *data->spline);
        v.push_back(data->rebuilt);
        for (const auto& r : data->worldDelta.rotation_matrix.m)
            v.insert(v.end(), r, r + 3);
        records::put(v, data->worldDelta.translation);
        for (double p : field_.ringParams())
            v.push_back(p);
        for (double t : field_.jointTwists())
            v.push_back(t);
        for (const MMatrix& m : field_.jointMatrices())
            putMatrix(v, m);
        v.push_back(field_.cache().valid);
        return v;
    }

private:
    host_side::SplineNodeInstance spline_;
    host_side::DeformFieldInstance field_;
    uint32_t valid_ = 0;
    const Velmora_Cylinder* cylinder_ = nullptr;
    const _pws* spline_record_ = nullptr;
};

// ---- deformer ---------------------------------------------------------------------

enum class Next { Bind, Animated, RigidMove, ForcedRebind };

// Points around a straight tube (spline along x, 0 to 10), a deformer node
// with one cylinder influence and a history that leads to the evaluation
// under test: none before a first bind; else a first bind with the current
// field equal to the rest field, then a twisted current field (animated),
// the rest cylinder reused with a world delta (rigid move), or some points
// moved with a forced rebind.
class DeformerCase : public Case {
public:
    explicit DeformerCase(Next next)
    {
        points_ = deffix::tubePoints(60, 11u);
        const MObject rest = deffix::fieldData(rest_);
        if (next == Next::Bind) {
            node_.setCylinderInfluence(0, deffix::fieldData(twisted_), rest);
        } else {
            node_.setCylinderInfluence(0, rest, rest);
            MObject mesh = hosttest::meshData(points_);
            EXPECT_EQ(node_.deform(mesh, W_), 0);
        }
        if (next == Next::Animated)
            node_.setCurrentField(0, deffix::fieldData(twisted_));
        if (next == Next::RigidMove)
            node_.setCurrentField(0, deffix::fieldData(rest_, false, deffix::rigid(0.4, 1.0, -2.0, 0.5)));
        if (next == Next::ForcedRebind) {
            for (unsigned int i = 0; i < points_.length(); i += 4)
                points_[i].y += 0.25;
            node_.node().setForceRebind(true, false);
        }
        const DeformerBindCache& c = node_.node().cache();
        valid_ = c.valid;
        bindings_ = c.bindings;
        restPositions_ = c.restPositions;
    }
    int call() override
    {
        mesh_ = hosttest::meshData(points_);
        return node_.deform(mesh_, W_);
    }
    void expectUntouched() override
    {
        const MPointArray got = deffix::meshPoints(mesh_);
        ASSERT_EQ(got.length(), points_.length());
        for (unsigned int i = 0; i < got.length(); ++i)
            EXPECT_TRUE(got[i] == points_[i]) << "point " << i << " written";
        const DeformerBindCache& c = node_.node().cache();
        EXPECT_EQ(c.valid, valid_);
        EXPECT_EQ(c.bindings, bindings_);
        EXPECT_EQ(c.restPositions, restPositions_);
    }
    Values result() override
    {
        Values v;
        const MPointArray got = deffix::meshPoints(mesh_);
        for (unsigned int i = 0; i < got.length(); ++i)
            v.insert(v.end(), {got[i].x, got[i].y, got[i].z});
        const DeformerBindCache& c = node_.node().cache();
        v.insert(v.end(), {static_cast<double>(c.valid), static_cast<double>(c.pointCount)});
        return v;
    }

private:
    deffix::Field rest_ = deffix::makeField(deffix::identity());
    deffix::Field twisted_ = deffix::makeField(deffix::identity(), 11, 8, 0.6);
    host_side::DeformerInstance node_;
    MPointArray points_;
    MObject mesh_;
    MMatrix W_;
    uint32_t valid_ = 0;
    const point_binding* bindings_ = nullptr;
    const MPointArray* restPositions_ = nullptr;
};

template <typename C, typename A>
Row row(const char* name, A argument)
{
    return Row{name, [argument] { return std::unique_ptr<Case>(new C(argument)); }, 1};
}

std::vector<Row> hostRows()
{
    return {row<SplineNodeCase>("SplineNodeFullPath", 31),
            row<SplineNodeCase>("SplineNodeLightPath", 27),
            row<DeformFieldCase>("DeformFieldRebuild", FieldSetup{false, 2, false}),
            row<DeformFieldCase>("DeformFieldRebuildUnresampled", FieldSetup{false, 1, false}),
            row<DeformFieldCase>("DeformFieldRebuildUniform", FieldSetup{false, 1, true}),
            row<DeformFieldCase>("DeformFieldReuse", FieldSetup{true, 2, false}),
            row<DeformerCase>("DeformerBind", Next::Bind),
            row<DeformerCase>("DeformerAnimated", Next::Animated),
            row<DeformerCase>("DeformerRigidMove", Next::RigidMove),
            row<DeformerCase>("DeformerForcedRebind", Next::ForcedRebind)};
}

// The toolkit loaded with a pool of one thread, so that the k-th allocation
// is the same one in every run.
class HostAllocationFailure : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        hosttest::setPoolThreads(1);
        ASSERT_TRUE(host_side::load());
    }
    void TearDown() override
    {
        host_side::unload();
        hosttest::setPoolThreads(0);
    }
};

TEST_P(HostAllocationFailure, EachAllocationFailsInTurn)
{
    failing_alloc::runEveryFailure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Host, HostAllocationFailure, ::testing::ValuesIn(hostRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
