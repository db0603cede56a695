/*
 * Checks who owns a spline record held by plug-in data: setSpline takes a heap record into a
 * shared pointer, copy makes two data objects share it, and the last holder releases it. Weak
 * pointers watch the record from outside the count, so a test sees the moment of release without
 * keeping the record alive. Records are built by hand, so no node is evaluated. Only the last test
 * loads the plug-in, because there the host creates and copies the data by its registered type id;
 * the others construct the objects directly.
 */
#include "host_layer/exports.h"
#include "host_layer/spline_data.h"

#include "host_side/plugin.h"

#include "testing/host_objects.h"

#include <maya/MArgList.h>
#include <maya/MFnPluginData.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <sstream>

namespace {

// A record with one allocated array, so a leak or a second free shows.
_pws* newSpline(int segments)
{
    // calloc leaves the fields not set below zero or null, so beziers is the only array the record
    // owns. setSpline then takes the record over, and the tests never free it themselves.
    _pws* s = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    s->num_beziers = segments;
    s->beziers = static_cast<bezier*>(calloc(static_cast<size_t>(segments), sizeof(bezier)));
    return s;
}

// Has the same id prefix as the spline data but another number, 77 against 5, so it must be told
// apart as a foreign type.
class OtherData : public MPxData {
public:
    void copy(const MPxData&) override {}
    MTypeId typeId() const override { return MTypeId(0x111B88, 77); }
    MString name() const override { return "OtherData"; }
};

TEST(SplineData, NewObjectHoldsNoSpline)
{
    QuarlinSplineData data;
    // Starts as a non-null address that is never dereferenced, so the null seen below must have
    // been written by the call.
    _pws* out = reinterpret_cast<_pws*>(&data);
    EXPECT_EQ(get_piecewise_spline_from_spline_data(&out, &data), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(get_piecewise_spline_from_spline_data(&out, nullptr), nullptr);
    EXPECT_EQ(data.typeId(), MTypeId(0x111B88, 5));
    EXPECT_EQ(std::string(data.name().asChar()), "QuarlinSplineData");
}

TEST(SplineData, ReadAndWriteTouchNothing)
{
    QuarlinSplineData data;
    data.setSpline(newSpline(2));
    _pws* held = data.spline.get();
    std::ostringstream os;
    EXPECT_TRUE(data.writeASCII(os));
    EXPECT_TRUE(data.writeBinary(os));
    EXPECT_TRUE(os.str().empty());
    std::istringstream is("1 2 3");
    unsigned int end = 0;
    EXPECT_TRUE(data.readASCII(MArgList(), end));
    EXPECT_TRUE(data.readBinary(is, 5));
    EXPECT_EQ(data.spline.get(), held);
    // What a scene read gives: a fresh object with nothing in it.
    std::unique_ptr<MPxData> fresh(static_cast<MPxData*>(QuarlinSplineData::creator()));
    EXPECT_TRUE(fresh->readBinary(is, 5));
    EXPECT_EQ(get_piecewise_spline_from_spline_data(nullptr, fresh.get()), nullptr);
}

TEST(SplineData, CopiesShareAndTheLastFrees)
{
    std::weak_ptr<_pws> watch;
    auto copy = std::make_unique<QuarlinSplineData>();
    {
        QuarlinSplineData original;
        original.setSpline(newSpline(3));
        watch = original.spline;
        copy->copy(original);
        EXPECT_EQ(copy->spline.get(), original.spline.get());
        EXPECT_EQ(watch.use_count(), 2);
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(get_piecewise_spline_from_spline_data(nullptr, copy.get())->num_beziers, 3);
    copy.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(SplineData, SetSplineTwiceReleasesTheFirst)
{
    QuarlinSplineData data, keeper;
    data.setSpline(newSpline(1));
    std::weak_ptr<_pws> first = data.spline;
    data.setSpline(newSpline(2));
    EXPECT_TRUE(first.expired());

    // Shared by a copy, the previous spline lives on with it.
    keeper.copy(data);
    std::weak_ptr<_pws> second = data.spline;
    data.setSpline(newSpline(4));
    EXPECT_FALSE(second.expired());
    EXPECT_EQ(keeper.spline->num_beziers, 2);
}

TEST(SplineData, CopyFromEmptyOrForeignEmpties)
{
    QuarlinSplineData data, empty;
    data.setSpline(newSpline(1));
    std::weak_ptr<_pws> held = data.spline;
    data.copy(empty);
    EXPECT_EQ(data.spline, nullptr);
    EXPECT_TRUE(held.expired());

    data.setSpline(newSpline(1));
    OtherData other;
    data.copy(other);
    EXPECT_EQ(data.spline, nullptr);
    EXPECT_EQ(get_piecewise_spline_from_spline_data(nullptr, &other), nullptr);
}

TEST(SplineData, HostCreatesAndCopiesTheRegisteredType)
{
    ASSERT_TRUE(host_side::load());
    {
        // The inner scope ends before unload, so the function sets and object handles are gone
        // before the plug-in that registered the type.
        MFnPluginData fn;
        MStatus status;
        MObject object = fn.create(QuarlinSplineData::id, &status);
        ASSERT_TRUE(status);
        QuarlinSplineData* data = asSplineData(fn.data());
        ASSERT_NE(data, nullptr);
        data->setSpline(newSpline(2));
        MObject copy = hosttest::copyData(object, &status);
        ASSERT_TRUE(status);
        MFnPluginData copied(copy);
        EXPECT_EQ(get_piecewise_spline_from_spline_data(nullptr, copied.data()), data->spline.get());
    }
    host_side::unload();
}

}  // namespace
