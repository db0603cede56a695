// The attribute creation functions: kinds, defaults, limits, the order in
// which compounds add their attributes, and the failure reports.
#include "host_layer/attr_creation.h"
#include "host_layer/pose_data.h"

#include "testing/host_objects.h"

#include <maya/MFnEnumAttribute.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The tests call the attribute creation functions with recordAdd in place of a node's own add
// function. Each created attribute reaches recordAdd, which stores it in g_added or refuses it
// when g_addFails is set, so tests can see what was added and in which order. Setter calls and
// forced creation failures go through hosttest. This state is global, so the fixture resets it
// around each test.
std::vector<MObject> g_added;
bool g_addFails = false;

MStatus recordAdd(const MObject& attr)
{
    // A refused attribute is not recorded, so g_added lists only the successful adds.
    if (g_addFails) return MStatus(MStatus::kInvalidParameter, "add refused");
    g_added.push_back(attr);
    return MS::kSuccess;
}

std::vector<std::string> addedNames()
{
    std::vector<std::string> out;
    for (const MObject& a : g_added) out.push_back(MFnAttribute(a).name().asChar());
    return out;
}

// Keeps only the calls that start with setMin or setMax, in call order, so an empty result means
// that no limit was set. The other setters, such as those from the characteristics, are filtered
// out.
std::vector<std::string> limitCalls(const MObject& attr)
{
    std::vector<std::string> out;
    for (const std::string& c : hosttest::attributeSetterCalls(attr))
        if (c.rfind("setMin", 0) == 0 || c.rfind("setMax", 0) == 0) out.push_back(c);
    return out;
}

class AttrCreation : public testing::Test {
protected:
    void SetUp() override
    {
        g_added.clear();
        g_addFails = false;
        // Forced failures are held outside the fixture and would otherwise carry over into later
        // tests. They are cleared again in TearDown, which runs even when an ASSERT ends the test
        // body early.
        hosttest::clearAttributeFailures();
    }
    void TearDown() override { hosttest::clearAttributeFailures(); }
};

const double kInf = HUGE_VAL;
using V = std::vector<std::string>;

// Positive infinity is the marker for no limit on both sides, even for the minimum. Negative
// infinity is an ordinary value and is still passed on: a minimum of -inf records "setMin -inf",
// whereas +inf records nothing.
TEST_F(AttrCreation, DoubleLimitsOnlyPlusInfinityMeansNone)
{
    const struct {
        double min, max;
        V calls;
    } cases[] = {
        {kInf, kInf, {}},
        {-kInf, kInf, {"setMin -inf"}},
        {0.001, kInf, {"setMin 0.001000"}},
        {0.0, 4.0, {"setMin 0.000000", "setMax 4.000000"}},
        {kInf, -kInf, {"setMax -inf"}},
    };
    for (const auto& c : cases) {
        MObject attr;
        ASSERT_TRUE(createDoubleAttribute(attr, recordAdd, "d", "d", 0.5, AttrInput(), c.min, c.max));
        EXPECT_EQ(limitCalls(attr), c.calls);
        double def = 0;
        MFnNumericAttribute(attr).getDefault(def);
        EXPECT_EQ(def, 0.5);
        EXPECT_EQ(attr.apiType(), MFn::kNumericAttribute);
    }
    MObject unit;
    ASSERT_TRUE(createDistanceAttribute(unit, recordAdd, "len", "l", 2.0, AttrInput(), 0.001, kInf));
    EXPECT_EQ(limitCalls(unit), V{"setMin 0.001000"});
    EXPECT_EQ(MFnUnitAttribute(unit).unitType(), MFnUnitAttribute::kDistance);
    ASSERT_TRUE(createAngleAttribute(unit, recordAdd, "ang", "a", 0.0, AttrInput(), kInf, kInf));
    EXPECT_EQ(MFnUnitAttribute(unit).unitType(), MFnUnitAttribute::kAngle);
    // Five cases from the table plus one distance and one angle attribute make seven adds.
    EXPECT_EQ(g_added.size(), 7u);
}

TEST_F(AttrCreation, IntLimitsUseIntMaxForNone)
{
    MObject attr;
    ASSERT_TRUE(createIntAttribute(attr, recordAdd, "i", "i", 3, AttrInput(), 0, INT_MAX));
    EXPECT_EQ(limitCalls(attr), V{"setMin 0.000000"});
    // INT_MAX plays the part that infinity plays for doubles, also when it is given as the
    // minimum.
    ASSERT_TRUE(createIntAttribute(attr, recordAdd, "j", "j", 0, AttrInput(), INT_MAX, INT_MAX));
    EXPECT_TRUE(limitCalls(attr).empty());
    EXPECT_EQ(MFnNumericAttribute(attr).unitType(), MFnNumericData::kInt);
    ASSERT_TRUE(createBoolAttribute(attr, recordAdd, "b", "b", 1, AttrInput()));
    EXPECT_EQ(MFnNumericAttribute(attr).unitType(), MFnNumericData::kBoolean);
}

TEST_F(AttrCreation, CompoundAddsChildrenThenParent)
{
    MObject parent, x, y, z;
    // Child names are derived from the parent: "spin" gives "spinX" to "spinZ", and the short name
    // "sp" gives "spy" for the second child. The children are added before the parent.
    ASSERT_TRUE(createAngle3Attribute(parent, x, y, z, recordAdd, "spin", "sp", AttrOutput()));
    EXPECT_EQ(addedNames(), (V{"spinX", "spinY", "spinZ", "spin"}));
    EXPECT_EQ(MFnAttribute(y).shortName(), MString("spy"));
    EXPECT_EQ(MFnAttribute(parent).shortName(), MString("sp"));
    EXPECT_FALSE(MFnAttribute(x).isWritable());   // children carry the characteristics
    EXPECT_TRUE(MFnAttribute(parent).isWritable()); // the parent keeps the host's defaults
    EXPECT_EQ(x.apiType(), MFn::kDoubleAngleAttribute);
    // The list is emptied so that the next comparison sees only the two compounds that follow, one
    // after the other.
    g_added.clear();
    ASSERT_TRUE(createDouble3Attribute(parent, x, y, z, recordAdd, "scale", "s", AttrInput()));
    ASSERT_TRUE(createDistance3Attribute(parent, x, y, z, recordAdd, "move", "m", AttrInput()));
    EXPECT_EQ(addedNames(), (V{"scaleX", "scaleY", "scaleZ", "scale", "moveX", "moveY", "moveZ", "move"}));
    // The handles are reused, so z now belongs to the distance compound, the last one created.
    EXPECT_EQ(z.apiType(), MFn::kDoubleLinearAttribute);
}

TEST_F(AttrCreation, FailedCreationPrintsAndAddsNothing)
{
    hosttest::failAttributeCreate("broken");
    MObject attr;
    testing::internal::CaptureStdout();
    const MStatus status = createDoubleAttribute(attr, recordAdd, "broken", "b", 0.0, AttrInput(), kInf, kInf);
    // The capture is ended before the first ASSERT, so an early return cannot leave stdout
    // redirected for later tests.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(status);
    EXPECT_EQ(printed, "Error: " + std::to_string(static_cast<int>(status.statusCode())) + ". " +
                           status.errorString().asChar() + "\n");
    // The add function is not reached when creation fails.
    EXPECT_TRUE(g_added.empty());
}

TEST_F(AttrCreation, CompoundStopsAtFailingChildAndReportsTwice)
{
    // The failure is placed on the second child, so X has already been added by then, while Z and
    // the parent never are. The add of X is not undone.
    hosttest::failAttributeCreate("offsetY");
    MObject parent, x, y, z;
    testing::internal::CaptureStdout();
    const MStatus status = createDistance3Attribute(parent, x, y, z, recordAdd, "offset", "o", AttrInput());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(status);
    const std::string line = "Error: " + std::to_string(static_cast<int>(status.statusCode())) + ". " +
                             status.errorString().asChar() + "\n";
    // A single failed creation prints one line, as the test above shows. Here the child's report
    // is followed by the same line again from the compound.
    EXPECT_EQ(printed, line + line);
    EXPECT_EQ(addedNames(), V{"offsetX"});
}

TEST_F(AttrCreation, AddFailureIsReturnedSilently)
{
    g_addFails = true;
    MObject attr;
    testing::internal::CaptureStdout();
    const MStatus status = createMatrixAttribute(attr, recordAdd, "m", "m", AttrInput());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, MS::kInvalidParameter);
    // The attribute is created before it is added, so the handle stays filled although the call as
    // a whole fails.
    EXPECT_FALSE(attr.isNull());
}

// Reads the fields numbered 0 to count - 1, so it expects the enum values to be consecutive from
// zero.
std::vector<std::string> fieldNames(const MObject& attr, short count)
{
    std::vector<std::string> out;
    for (short i = 0; i < count; ++i) out.push_back(MFnEnumAttribute(attr).fieldName(i).asChar());
    return out;
}

TEST_F(AttrCreation, EnumFieldsAndDefaults)
{
    MObject attr;
    // The default is an index into the field list, so 4 selects "-YAxis".
    ASSERT_TRUE(createAxisEnumAttribute(attr, recordAdd, "axis", "ax", 4, AttrInput()));
    EXPECT_EQ(fieldNames(attr, 6), (V{"XAxis", "YAxis", "ZAxis", "-XAxis", "-YAxis", "-ZAxis"}));
    short def = 0;
    MFnEnumAttribute(attr).getDefault(def);
    EXPECT_EQ(def, 4);
    ASSERT_TRUE(createInterpolationEnumAttribute(attr, recordAdd, "interp", "in", 1, AttrInput()));
    EXPECT_EQ(fieldNames(attr, 2), (V{"Spline", "Linear"}));
    ASSERT_TRUE(createRotateOrderAttribute(attr, recordAdd, "order", "ro", 0, AttrInput()));
    // The sequence is the one Maya uses for its own rotateOrder, so the stored numbers mean the
    // same order in both places.
    EXPECT_EQ(fieldNames(attr, 6), (V{"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"}));
}

TEST_F(AttrCreation, TypedAndGenericKinds)
{
    MObject attr;
    ASSERT_TRUE(createPoseDataAttribute(attr, recordAdd, "pose", "po", AttrInput()));
    EXPECT_TRUE(MFnAttribute(attr).accepts(QuarlinPoseData::id));
    ASSERT_TRUE(createPoseSpaceDataAttribute(attr, recordAdd, "space", "spc", AttrInput()));
    // The type ids are written out as numbers here, so changing one in the data class makes the
    // test fail.
    EXPECT_TRUE(MFnAttribute(attr).accepts(MTypeId(0x111B86, 2)));
    ASSERT_TRUE(createDeformFieldDataAttribute(attr, recordAdd, "field", "fi", AttrInput()));
    EXPECT_TRUE(MFnAttribute(attr).accepts(MTypeId(0x111B86, 1)));
    ASSERT_TRUE(createSplineDataAttribute(attr, recordAdd, "spline", "spl", AttrInput()));
    EXPECT_TRUE(MFnAttribute(attr).accepts(MTypeId(0x111B88, 5)));
    ASSERT_TRUE(createMeshAttribute(attr, recordAdd, "mesh", "me", AttrInput()));
    EXPECT_EQ(MFnTypedAttribute(attr).attrType(), MFnData::kMesh);
    ASSERT_TRUE(createCurveAttribute(attr, recordAdd, "curve", "cu", AttrInput()));
    EXPECT_EQ(MFnTypedAttribute(attr).attrType(), MFnData::kNurbsCurve);
    ASSERT_TRUE(createStringAttribute(attr, recordAdd, "label", "lb", "hello", AttrInput()));
    EXPECT_EQ(MFnTypedAttribute(attr).attrType(), MFnData::kString);
    MObject data;
    // The default of a typed attribute is a data object, not a plain value, and has to be unpacked
    // with the matching function set. The double array below works the same way.
    MFnTypedAttribute(attr).getDefault(data);
    EXPECT_EQ(MFnStringData(data).string(), MString("hello"));
    MDoubleArray values;
    values.append(1.5);
    values.append(-2.0);
    ASSERT_TRUE(createDoubleArrayAttribute(attr, recordAdd, "values", "va", values, AttrInput()));
    EXPECT_EQ(MFnTypedAttribute(attr).attrType(), MFnData::kDoubleArray);
    MObject arrayData;
    MFnTypedAttribute(attr).getDefault(arrayData);
    const MDoubleArray defaults = MFnDoubleArrayData(arrayData).array();
    ASSERT_EQ(defaults.length(), 2u);
    EXPECT_EQ(defaults[0], 1.5);
    EXPECT_EQ(defaults[1], -2.0);

    ASSERT_TRUE(createGeometryAttribute(attr, recordAdd, "geometry", "geo", AttrInput()));
    V accepts;
    for (const std::string& c : hosttest::attributeSetterCalls(attr))
        if (c.rfind("addAccept", 0) == 0) accepts.push_back(c);
    // Builds the recorded text from the enum value, so the expected list does not depend on
    // hard-coded type numbers.
    const auto accepted = [](MFnData::Type t) { return "addAccept data " + std::to_string(static_cast<int>(t)); };
    EXPECT_EQ(accepts, (V{accepted(MFnData::kMesh), accepted(MFnData::kLattice), accepted(MFnData::kNurbsCurve),
                          accepted(MFnData::kNurbsSurface)}));
    EXPECT_TRUE(MFnAttribute(attr).accepts(MFnData::kNurbsSurface));
    // A type outside the four is refused, which shows that the attribute does not simply accept
    // everything.
    EXPECT_FALSE(MFnAttribute(attr).accepts(MFnData::kString));
}

}  // namespace
