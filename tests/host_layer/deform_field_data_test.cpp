// Tests of QuarlinDeformFieldData: the empty state, the setters, sharing by
// copy (each cylinder freed once, after its last holder), the refusal of a
// foreign source, the inert read and write operations and registration.
#include "host_layer/deform_field_data.h"

#include "host_side/plugin.h"
#include "spline_core/exports.h"

#include "testing/host_objects.h"

#include <maya/MArgList.h>
#include <maya/MFnPluginData.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A cylinder record with bindings and one value-spline array, so a leak or a
// second free shows.
Velmora_Cylinder* newCylinder()
{
    // Zeroed memory comes first, then init_cylinder, then the two counts, because
    // alloc_cylinder_bindings receives nothing but the record and has to take its size from there.
    // The caller owns the result and must release it through freeCylinder or hand it to an owner
    // that does.
    Velmora_Cylinder* c = static_cast<Velmora_Cylinder*>(calloc(1, sizeof(Velmora_Cylinder)));
    init_cylinder(c);
    c->cross_sections = 8;
    c->radial_sections = 3;
    EXPECT_EQ(alloc_cylinder_bindings(c), 0);
    c->bulge_spline.num_beziers = 1;
    c->bulge_spline.beziers = static_cast<bezier*>(calloc(1, sizeof(bezier)));
    return c;
}

std::shared_ptr<_pws> newSpline()
{
    // The record comes from calloc, so the default delete would not match it. The deleter first
    // lets free_spline release what the record holds, then frees the record itself; the other
    // order would read freed memory.
    _pws* s = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    s->num_beziers = 2;
    s->beziers = static_cast<bezier*>(calloc(2, sizeof(bezier)));
    return std::shared_ptr<_pws>(s, [](_pws* p) {
        free_spline(p);
        free(p);
    });
}

transform translation(double x)
{
    // Zeroes everything first, so only the diagonal and x need to be set.
    transform t{};
    for (int i = 0; i < 3; ++i) t.rotation_matrix.m[i][i] = 1.0;
    t.translation.x = x;
    return t;
}

// Compares exactly, without a tolerance: the identity is expected to be assigned, not computed.
void expectIdentity(const transform& t)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(t.rotation_matrix.m[i][j], i == j ? 1.0 : 0.0);
    EXPECT_EQ(t.translation.x, 0.0);
    EXPECT_EQ(t.translation.y, 0.0);
    EXPECT_EQ(t.translation.z, 0.0);
}

// A data class with a type id of its own, 77 where QuarlinDeformFieldData has 1, to stand for a
// source that copy must not read as a deform field.
class OtherData : public MPxData {
public:
    void copy(const MPxData&) override {}
    MTypeId typeId() const override { return MTypeId(0x111B86, 77); }
    MString name() const override { return "OtherData"; }
};

TEST(DeformFieldData, NewObjectIsEmptyWithTheIdentityDelta)
{
    QuarlinDeformFieldData d;
    EXPECT_EQ(d.isEmpty, 1);
    EXPECT_EQ(d.rebuilt, 0u);
    EXPECT_FALSE(d.cylinder);
    EXPECT_FALSE(d.spline);
    expectIdentity(d.worldDelta);
    EXPECT_EQ(d.typeId(), MTypeId(0x111B86, 1));
    EXPECT_EQ(d.name(), MString("QuarlinDeformFieldData"));
}

TEST(DeformFieldData, SettersAndSetEmptyKeepTheCylinderAlive)
{
    QuarlinDeformFieldData d;
    auto spline = newSpline();
    // The raw pointer passes into the object's ownership here, so the test never frees it.
    d.setFromCylinder(newCylinder(), true, translation(2.0), spline);
    EXPECT_EQ(d.isEmpty, 0);
    EXPECT_EQ(d.rebuilt, 1u);
    EXPECT_EQ(d.worldDelta.translation.x, 2.0);
    EXPECT_EQ(d.spline, spline);
    // A weak pointer watches the cylinder without holding it, so expired() tells exactly when the
    // last real holder let go.
    std::weak_ptr<Velmora_Cylinder> held = d.cylinder;
    // Only the flag changes. The cylinder, the rebuilt mark and the delta stay readable, so a
    // reader has to test isEmpty and cannot rely on a null cylinder.
    d.setEmpty();
    EXPECT_EQ(d.isEmpty, 1);
    EXPECT_FALSE(held.expired());
    EXPECT_EQ(d.cylinder->cross_sections, 8);
    EXPECT_EQ(d.rebuilt, 1u);
    EXPECT_EQ(d.worldDelta.translation.x, 2.0);
    // set replaces (and so releases) the previous cylinder.
    std::shared_ptr<Velmora_Cylinder> other(newCylinder(), freeCylinder);
    d.set(other, false, translation(-1.0), spline);
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(d.cylinder, other);
    EXPECT_EQ(d.rebuilt, 0u);
    EXPECT_EQ(d.isEmpty, 0);
}

TEST(DeformFieldData, CopiesShareAndTheLastHolderFreesOnce)
{
    // Both objects live on the heap so that each can be destroyed at a chosen moment.
    auto source = std::make_unique<QuarlinDeformFieldData>();
    source->setFromCylinder(newCylinder(), false, translation(3.0), newSpline());
    std::weak_ptr<Velmora_Cylinder> cylinder = source->cylinder;
    std::weak_ptr<_pws> spline = source->spline;
    auto copy = std::make_unique<QuarlinDeformFieldData>();
    copy->copy(*source);
    EXPECT_EQ(copy->cylinder, source->cylinder);
    EXPECT_EQ(copy->spline, source->spline);
    EXPECT_EQ(copy->worldDelta.translation.x, 3.0);
    EXPECT_EQ(copy->isEmpty, 0);
    // The copy is now the only holder, and reading through it below would touch freed memory if
    // copy had taken a bare pointer.
    source.reset();
    EXPECT_FALSE(cylinder.expired());
    EXPECT_EQ(copy->cylinder->radial_sections, 3);
    copy.reset();
    EXPECT_TRUE(cylinder.expired());
    EXPECT_TRUE(spline.expired());
}

// The cylinder points into the spline, so it must go first.
TEST(DeformFieldData, DestructorReleasesTheCylinderBeforeItsSpline)
{
    // Declared outside the block because both deleters write to it while the block is being left.
    std::vector<std::string> order;
    {
        QuarlinDeformFieldData d;
        std::shared_ptr<Velmora_Cylinder> cylinder(newCylinder(), [&order](Velmora_Cylinder* c) {
            order.push_back("cylinder");
            freeCylinder(c);
        });
        std::shared_ptr<_pws> spline(static_cast<_pws*>(calloc(1, sizeof(_pws))), [&order](_pws* s) {
            order.push_back("spline");
            free(s);
        });
        // The object shares both records with the two locals. Locals die in reverse order of
        // declaration, so spline and cylinder drop their shares first and d, declared first, is
        // the last holder. The recorded order is therefore that of d's own destructor.
        d.set(cylinder, true, translation(0.0), spline);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cylinder", "spline"}));
}

TEST(DeformFieldData, CopyFromAForeignTypeEmptiesTheTarget)
{
    QuarlinDeformFieldData d;
    d.setFromCylinder(newCylinder(), true, translation(1.0), newSpline());
    OtherData other;
    // The target held a full field before, so each member must be cleared, not merely left at its
    // starting value.
    d.copy(other);
    EXPECT_FALSE(d.cylinder);
    EXPECT_FALSE(d.spline);
    EXPECT_EQ(d.isEmpty, 1);
    EXPECT_EQ(d.rebuilt, 0u);
    expectIdentity(d.worldDelta);
    EXPECT_EQ(asDeformFieldData(&other), nullptr);
    EXPECT_EQ(asDeformFieldData(static_cast<MPxData*>(nullptr)), nullptr);
}

TEST(DeformFieldData, ReadAndWriteTouchNothing)
{
    QuarlinDeformFieldData written, read;
    written.setFromCylinder(newCylinder(), true, translation(5.0), newSpline());
    std::ostringstream ascii, binary;
    EXPECT_EQ(written.writeASCII(ascii), MStatus::kSuccess);
    EXPECT_EQ(written.writeBinary(binary), MStatus::kSuccess);
    EXPECT_TRUE(ascii.str().empty());
    EXPECT_TRUE(binary.str().empty());
    MArgList args;
    // A value other than 0 shows that readASCII does not move the argument index.
    unsigned int end = 7;
    EXPECT_EQ(read.readASCII(args, end), MStatus::kSuccess);
    EXPECT_EQ(end, 7u);
    // The stream holds bytes to read, so success here means they were ignored, not that there were
    // none.
    std::istringstream in("anything");
    EXPECT_EQ(read.readBinary(in, 8), MStatus::kSuccess);
    EXPECT_EQ(read.isEmpty, 1);
    EXPECT_FALSE(read.cylinder);
    EXPECT_EQ(written.worldDelta.translation.x, 5.0);
}

TEST(DeformFieldData, TheHostMakesObjectsOfThisClassOnceLoaded)
{
    // Loading registers the data type; the host cannot create the object by its id before that.
    ASSERT_EQ(host_side::load(), MStatus::kSuccess);
    {
        MFnPluginData fn;
        MStatus status;
        MObject object = fn.create(QuarlinDeformFieldData::id, &status);
        ASSERT_EQ(status, MStatus::kSuccess);
        QuarlinDeformFieldData* d = asDeformFieldData(fn.data());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->isEmpty, 1);
    }
    // The inner block has ended by now, so the function set and the handle to the object are gone
    // before the type is taken away.
    host_side::unload();
}

}  // namespace
