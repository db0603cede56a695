// The IK node's attribute set read back from the host stand-in: names,
// kinds, defaults, limits and flags of all 107 attributes, enum fields,
// compound children, the affects relations and the failure reports.
#include "ik_test_support.h"

#include "host_layer/attr_creation.h"

#include "testing/host_testing.h"

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnUnitAttribute.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each value names one combination of attribute flags and is turned into seven expected booleans
// by expectedFlags(). PARENT marks the three-component compounds such as boneRotation. The
// interveningTransforms compound has ARR instead because it is also an array.
enum Flags { IN, NK, CB, OUT, ARR, PARENT };
// Sentinel used on both sides of the check. In a row it means there is no scalar default to
// compare, and in the read-back loop it is the starting value. A getter that leaves its argument
// untouched therefore cannot pass for an expected default of 0 or 1.
const double kNoDefault = -12345.0;

// One expected attribute. The fields are filled by position in kRows, so adding or moving one here
// means changing each row as well.
struct AttrRow {
    // Held as an address because the table is built at static initialisation, while the MObject
    // behind it is read when a test runs. A copy made here could capture the handle before the
    // node type has filled it in.
    const MObject* attr;
    const char* longName;
    const char* shortName;
    // Compared with apiType(), and also used to pick the function set that reads the default and
    // the limits, so a wrong type here changes what gets read as well as what gets compared.
    MFn::Type type;
    Flags flags;
    // For enums this is the index of the default field held as a double, so 0 on boneAxis stands
    // for XAxis. With kNoDefault the comparison is skipped.
    double defaultValue;
    // The presence of a limit is compared for every row, but the limit value beside it only when
    // this is true. That is why rows without a limit can carry a plain 0: twist has false, 0 and
    // expects no minimum, while autostretch has true, 0 and expects a minimum of exactly 0.
    bool hasMin;
    double min;
    bool hasMax;
    double max;
};

// The lookup goes through the pointer in each row, so the order of rows does not matter to the
// tests; the shear children stand before their parent here, while most other children follow
// theirs. The contents do matter twice: the first test checks each row on its own, and the affects
// test splits the same rows into inputs and outputs. A new attribute needs a row here and new
// totals in both tests.
const AttrRow kRows[] = {
    {&QuarlinIKSolver::ikParentMatrix, "ikParentMatrix", "ikpm", MFn::kMatrixAttribute, IN, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::transformType, "transformType", "tt", MFn::kEnumAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::transformMatrix, "transformMatrix", "tm", MFn::kMatrixAttribute, NK, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::boneRotation, "boneRotation", "br", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::boneRotationX, "boneRotationX", "brx", MFn::kDoubleAngleAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::boneRotationY, "boneRotationY", "bry", MFn::kDoubleAngleAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::boneRotationZ, "boneRotationZ", "brz", MFn::kDoubleAngleAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::boneRotateOrder, "boneRotateOrder", "bro", MFn::kEnumAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::boneLength, "boneLength", "bl", MFn::kDoubleLinearAttribute, NK, 0, true, 0.001, false, 0},
    {&QuarlinIKSolver::boneAxis, "boneAxis", "ba", MFn::kEnumAttribute, NK, 0, false, 0, false, 0},
    {&QuarlinIKSolver::interveningTransforms, "interveningTransforms", "ivt", MFn::kCompoundAttribute, ARR, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointTranslation, "firstJointTranslation", "fjt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointTranslationX, "firstJointTranslationX", "fjtx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointTranslationY, "firstJointTranslationY", "fjty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointTranslationZ, "firstJointTranslationZ", "fjtz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScale, "firstJointScale", "fjs", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScaleX, "firstJointScaleX", "fjsx", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScaleY, "firstJointScaleY", "fjsy", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScaleZ, "firstJointScaleZ", "fjsz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivot, "firstJointScalePivot", "fjsp", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotX, "firstJointScalePivotX", "fjspx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotY, "firstJointScalePivotY", "fjspy", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotZ, "firstJointScalePivotZ", "fjspz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotTranslate, "firstJointScalePivotTranslate", "fjspt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotTranslateX, "firstJointScalePivotTranslateX", "fjsptx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotTranslateY, "firstJointScalePivotTranslateY", "fjspty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointScalePivotTranslateZ, "firstJointScalePivotTranslateZ", "fjsptz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivot, "firstJointRotatePivot", "fjrp", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotX, "firstJointRotatePivotX", "fjrpx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotY, "firstJointRotatePivotY", "fjrpy", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotZ, "firstJointRotatePivotZ", "fjrpz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotTranslate, "firstJointRotatePivotTranslate", "fjrpt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotTranslateX, "firstJointRotatePivotTranslateX", "fjrptx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotTranslateY, "firstJointRotatePivotTranslateY", "fjrpty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotatePivotTranslateZ, "firstJointRotatePivotTranslateZ", "fjrptz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOrientation, "firstJointRotationOrientation", "fjrori", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOrientationX, "firstJointRotationOrientationX", "fjrorix", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOrientationY, "firstJointRotationOrientationY", "fjroriy", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOrientationZ, "firstJointRotationOrientationZ", "fjroriz", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotateOrder, "firstJointRotateOrder", "fjror", MFn::kEnumAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointShearXY, "firstJointShearXY", "fjshxy", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointShearXZ, "firstJointShearXZ", "fjshxz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointShearYZ, "firstJointShearYZ", "fjshyz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointShear, "firstJointShear", "fjsh", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointTranslation, "secondJointTranslation", "sjt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointTranslationX, "secondJointTranslationX", "sjtx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointTranslationY, "secondJointTranslationY", "sjty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointTranslationZ, "secondJointTranslationZ", "sjtz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScale, "secondJointScale", "sjs", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScaleX, "secondJointScaleX", "sjsx", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScaleY, "secondJointScaleY", "sjsy", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScaleZ, "secondJointScaleZ", "sjsz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivot, "secondJointScalePivot", "sjsp", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotX, "secondJointScalePivotX", "sjspx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotY, "secondJointScalePivotY", "sjspy", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotZ, "secondJointScalePivotZ", "sjspz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotTranslate, "secondJointScalePivotTranslate", "sjspt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotTranslateX, "secondJointScalePivotTranslateX", "sjsptx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotTranslateY, "secondJointScalePivotTranslateY", "sjspty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointScalePivotTranslateZ, "secondJointScalePivotTranslateZ", "sjsptz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivot, "secondJointRotatePivot", "sjrp", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotX, "secondJointRotatePivotX", "sjrpx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotY, "secondJointRotatePivotY", "sjrpy", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotZ, "secondJointRotatePivotZ", "sjrpz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotTranslate, "secondJointRotatePivotTranslate", "sjrpt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotTranslateX, "secondJointRotatePivotTranslateX", "sjrptx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotTranslateY, "secondJointRotatePivotTranslateY", "sjrpty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotatePivotTranslateZ, "secondJointRotatePivotTranslateZ", "sjrptz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOrientation, "secondJointRotationOrientation", "sjrori", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOrientationX, "secondJointRotationOrientationX", "sjrorix", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOrientationY, "secondJointRotationOrientationY", "sjroriy", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOrientationZ, "secondJointRotationOrientationZ", "sjroriz", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotateOrder, "secondJointRotateOrder", "sjror", MFn::kEnumAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointShearXY, "secondJointShearXY", "sjshxy", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointShearXZ, "secondJointShearXZ", "sjshxz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointShearYZ, "secondJointShearYZ", "sjshyz", MFn::kNumericAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointShear, "secondJointShear", "sjsh", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::transformsBeforeSecondJoint, "transformsBeforeSecondJoint", "tbsj", MFn::kNumericAttribute, CB, 0, false, 0, false, 0},
    {&QuarlinIKSolver::thirdJointTranslation, "thirdJointTranslation", "tjt", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::thirdJointTranslationX, "thirdJointTranslationX", "tjtx", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::thirdJointTranslationY, "thirdJointTranslationY", "tjty", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::thirdJointTranslationZ, "thirdJointTranslationZ", "tjtz", MFn::kDoubleLinearAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointInitialRotation, "firstJointInitialRotation", "fjir", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointInitialRotationX, "firstJointInitialRotationX", "fjirx", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointInitialRotationY, "firstJointInitialRotationY", "fjiry", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointInitialRotationZ, "firstJointInitialRotationZ", "fjirz", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointInitialRotation, "secondJointInitialRotation", "sjir", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointInitialRotationX, "secondJointInitialRotationX", "sjirx", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointInitialRotationY, "secondJointInitialRotationY", "sjiry", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointInitialRotationZ, "secondJointInitialRotationZ", "sjirz", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::ikHandleWorldMatrix, "ikHandleWorldMatrix", "ikhwm", MFn::kMatrixAttribute, IN, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::poleVectorWorldMatrix, "poleVectorWorldMatrix", "pvwm", MFn::kMatrixAttribute, IN, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstBoneStretch, "firstBoneStretch", "fbs", MFn::kNumericAttribute, IN, 1, true, 0.001, false, 0},
    {&QuarlinIKSolver::secondBoneStretch, "secondBoneStretch", "sbs", MFn::kNumericAttribute, IN, 1, true, 0.001, false, 0},
    {&QuarlinIKSolver::autostretch, "autostretch", "ats", MFn::kNumericAttribute, IN, 0, true, 0, true, 1},
    {&QuarlinIKSolver::smoothStretch, "smoothStretch", "sst", MFn::kNumericAttribute, IN, 0, true, 0, true, 4},
    {&QuarlinIKSolver::twist, "twist", "tw", MFn::kDoubleAngleAttribute, IN, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOut, "firstJointRotationOut", "fjro", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOutX, "firstJointRotationOutX", "fjrox", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOutY, "firstJointRotationOutY", "fjroy", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstJointRotationOutZ, "firstJointRotationOutZ", "fjroz", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOut, "secondJointRotationOut", "sjro", MFn::kAttribute3Double, PARENT, kNoDefault, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOutX, "secondJointRotationOutX", "sjrox", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOutY, "secondJointRotationOutY", "sjroy", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondJointRotationOutZ, "secondJointRotationOutZ", "sjroz", MFn::kDoubleAngleAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::firstBoneStretchOut, "firstBoneStretchOut", "fbso", MFn::kNumericAttribute, OUT, 0, false, 0, false, 0},
    {&QuarlinIKSolver::secondBoneStretchOut, "secondBoneStretchOut", "sbso", MFn::kNumericAttribute, OUT, 0, false, 0, false, 0},
};

// The member order is the order of the braces in expectedFlags(). All seven are bool, so swapping
// two members would compile quietly and change the meaning of each row there.
struct Expected {
    bool storable, keyable, writable, readable, connectable, array, channelBox;
};

// Maps a row's flag group to the values the attribute must report. A keyable child does not make
// its parent keyable: firstJointTranslationX is IN and expects keyable true, while
// firstJointTranslation is PARENT and expects false. OUT is the one group that is neither storable
// nor writable, yet it stays readable and connectable so that its result can drive other plugs.
Expected expectedFlags(Flags f)
{
    switch (f) {
    case IN: return {true, true, true, true, true, false, false};
    case NK: return {true, false, true, true, true, false, false};
    case CB: return {true, false, true, true, true, false, true};
    case OUT: return {false, false, false, true, true, false, false};
    case ARR: return {true, true, true, true, true, true, false};
    // Reached by PARENT. The values equal those of NK, but the groups are kept apart so that
    // either one can change without touching the other's rows.
    default: return {true, false, true, true, true, false, false};  // the host's defaults
    }
}

// Shared by the tests that look at a successfully registered node type. The failure tests further
// down do not use it, because they run initialize() themselves under type names of their own and
// have to clear the injected failures by hand.
class IkAttributes : public testing::Test {
protected:
    // Runs before each test in the fixture, since the static attribute handles and the recorded
    // affects relations that the tests read must exist first.
    void SetUp() override { iktest::registerIkType(); }
    // Injected failures are set through free functions and so outlive a test object. Clearing them
    // here keeps one from reaching the next test, even when an ASSERT has ended the body early.
    void TearDown() override { hosttest::clearAttributeFailures(); }
};

TEST_F(IkAttributes, EveryAttributeReadsBackAsDeclared)
{
    ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 107u);
    for (const AttrRow& row : kRows) {
        SCOPED_TRACE(row.longName);
        const MObject& attr = *row.attr;
        ASSERT_FALSE(attr.isNull());
        MFnAttribute fn(attr);
        EXPECT_EQ(fn.name(), MString(row.longName));
        EXPECT_EQ(fn.shortName(), MString(row.shortName));
        EXPECT_EQ(attr.apiType(), row.type);
        const Expected e = expectedFlags(row.flags);
        EXPECT_EQ(fn.isStorable(), e.storable);
        EXPECT_EQ(fn.isKeyable(), e.keyable);
        EXPECT_EQ(fn.isWritable(), e.writable);
        EXPECT_EQ(fn.isReadable(), e.readable);
        EXPECT_EQ(fn.isConnectable(), e.connectable);
        EXPECT_EQ(fn.isArray(), e.array);
        EXPECT_EQ(fn.isChannelBoxFlagSet(), e.channelBox);

        double value = kNoDefault, minimum = 0.0, maximum = 0.0;
        bool hasMin = false, hasMax = false;
        if (row.type == MFn::kNumericAttribute) {
            MFnNumericAttribute num(attr);
            num.getDefault(value);
            hasMin = num.hasMin();
            hasMax = num.hasMax();
            num.getMin(minimum);
            num.getMax(maximum);
        } else if (row.type == MFn::kDoubleLinearAttribute || row.type == MFn::kDoubleAngleAttribute) {
            MFnUnitAttribute unit(attr);
            unit.getDefault(value);
            hasMin = unit.hasMin();
            hasMax = unit.hasMax();
            unit.getMin(minimum);
            unit.getMax(maximum);
        } else if (row.type == MFn::kEnumAttribute) {
            short index = -1;
            MFnEnumAttribute(attr).getDefault(index);
            value = index;
        }
        if (row.defaultValue != kNoDefault) {
            EXPECT_DOUBLE_EQ(value, row.defaultValue);
        }
        EXPECT_EQ(hasMin, row.hasMin);
        EXPECT_EQ(hasMax, row.hasMax);
        if (row.hasMin) {
            EXPECT_DOUBLE_EQ(minimum, row.min);
        }
        if (row.hasMax) {
            EXPECT_DOUBLE_EQ(maximum, row.max);
        }
    }
}

// Returns the names of the enum fields 0 to count - 1. The position in the result equals the enum
// value, so comparing whole vectors pins the numbering as well as the spelling. The caller
// supplies count, and a count of 0 gives an empty vector.
std::vector<std::string> fields(const MObject& attr, int count)
{
    MFnEnumAttribute fn(attr);
    std::vector<std::string> out;
    for (short i = 0; i < count; ++i) out.push_back(fn.fieldName(i).asChar());
    return out;
}

// Returns the names of the direct children in the order they were added. Grandchildren are not
// followed: interveningTransforms yields boneRotation once, without its X, Y and Z parts.
std::vector<std::string> childNames(const MObject& attr)
{
    MFnCompoundAttribute fn(attr);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < fn.numChildren(); ++i) out.push_back(MFnAttribute(fn.child(i)).name().asChar());
    return out;
}

TEST_F(IkAttributes, EnumFieldsAndCompoundChildren)
{
    using V = std::vector<std::string>;
    // The order matches Maya's own rotate order numbering, where 0 is xyz and 5 is zyx. That lets
    // a transform's rotate order connect to these attributes with the same index meaning the same
    // order, so the entries must not be sorted or regrouped.
    const V orders = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
    EXPECT_EQ(fields(QuarlinIKSolver::transformType, 2), (V{"Transform", "Bone"}));
    // The negative axes follow the positive ones at a distance of three: 0 is XAxis and 3 is
    // -XAxis, 2 is ZAxis and 5 is -ZAxis. Scenes store the index and not the name, so reordering
    // would change what a saved value means.
    EXPECT_EQ(fields(QuarlinIKSolver::boneAxis, 6), (V{"XAxis", "YAxis", "ZAxis", "-XAxis", "-YAxis", "-ZAxis"}));
    EXPECT_EQ(fields(QuarlinIKSolver::boneRotateOrder, 6), orders);
    EXPECT_EQ(fields(QuarlinIKSolver::firstJointRotateOrder, 6), orders);
    EXPECT_EQ(fields(QuarlinIKSolver::secondJointRotateOrder, 6), orders);
    EXPECT_EQ(childNames(QuarlinIKSolver::interveningTransforms),
              (V{"transformType", "transformMatrix", "boneRotation", "boneRotateOrder", "boneLength", "boneAxis"}));
    EXPECT_EQ(childNames(QuarlinIKSolver::secondJointShear),
              (V{"secondJointShearXY", "secondJointShearXZ", "secondJointShearYZ"}));
    EXPECT_EQ(childNames(QuarlinIKSolver::firstJointScale),
              (V{"firstJointScaleX", "firstJointScaleY", "firstJointScaleZ"}));
}

TEST_F(IkAttributes, EveryInputAffectsEveryOutput)
{
    std::vector<const MObject*> inputs, outputs;
    // The flag alone is not enough to find the outputs, because the parents firstJointRotationOut
    // and secondJointRotationOut are marked PARENT; the search for "Out" in the name brings them
    // in. The search is case sensitive, and an input with "Out" in its long name would be sorted
    // wrongly. The conditional yields one of the two vectors itself, not a copy, so push_back
    // changes the real list.
    for (const AttrRow& row : kRows) (row.flags == OUT || std::string(row.longName).find("Out") != std::string::npos
                                          ? outputs
                                          : inputs)
                                         .push_back(row.attr);
    ASSERT_EQ(inputs.size(), 97u);
    // Two rotation parents, their six angle children and the two stretch outputs: 2 + 6 + 2 = 10.
    ASSERT_EQ(outputs.size(), 10u);
    // Walks the full cross product, parents included on both sides, and names the pair on failure
    // because the row trace of the first test is not present here.
    for (const MObject* in : inputs)
        for (const MObject* out : outputs)
            EXPECT_TRUE(hosttest::affects(iktest::kType, *in, *out))
                << MFnAttribute(*in).name().asChar() << " -> " << MFnAttribute(*out).name().asChar();
    // The loop has shown that each input and output pair is present, and 97 * 10 = 970, so a
    // matching total leaves no room for an additional relation, such as one between two outputs.
    EXPECT_EQ(hosttest::nodeAffects(iktest::kType).size(), 970u);
    EXPECT_FALSE(hosttest::affects(iktest::kType, QuarlinIKSolver::firstBoneStretchOut,
                                   QuarlinIKSolver::secondBoneStretchOut));
}

TEST_F(IkAttributes, NodeTypeBasics)
{
    // MTypeId places the 24-bit prefix above an 8-bit id: 0x111B90 shifted left by 8 is
    // 0x111B9000, and adding 1 gives 0x111B9001. Maya writes this number into binary scene files,
    // so a changed value would stop saved nodes from being recognised.
    EXPECT_EQ(QuarlinIKSolver::id.id(), 0x111B9001u);  // prefix 0x111B90, id 1
    // Built directly, with no evaluation and no attribute change before the checks, so the lines
    // below see the state left by construction.
    QuarlinIKSolver node;
    EXPECT_EQ(node.schedulingType(), MPxNode::kParallel);
    EXPECT_FALSE(node.nonUniformWarningShown);
    EXPECT_EQ(node.attributeChangedCallbackId, 0u);
    // Compared with >= because a standard unordered container may round a requested bucket count
    // up, and the amount differs between library implementations.
    EXPECT_TRUE(node.trackedNodes.bucket_count() >= 193u);
}

// Makes the creation of one compound parent fail and follows the result through the returned
// status, the printed text, the host's error messages and the attributes added so far. The chosen
// attribute lies in the middle of the set, so there is something before it that must exist and
// something after it that must not.
TEST(IkAttributeFailure, CreationFailureIsReportedAndStopsInitialisation)
{
    // Gives this run a type name of its own, under which the attributes and relations are looked
    // up at the end, so that they are not mixed with those of the normally registered type.
    hosttest::NodeTypeScope scope("ikFailing");
    hosttest::clearMessages();
    hosttest::failAttributeCreate("thirdJointTranslation");
    // Nothing between here and GetCapturedStdout() may return early. GoogleTest allows one stdout
    // capture at a time, so one left open would break the next test that starts its own.
    testing::internal::CaptureStdout();
    const MStatus status = QuarlinIKSolver::initialize();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Done before the first ASSERT, since a failing ASSERT leaves the function and there is no
    // fixture here to disarm the injected failure afterwards.
    hosttest::clearAttributeFailures();
    ASSERT_FALSE(status);
    // The code and text are taken from the returned status and not written out, so the test fixes
    // the layout of the report without depending on which error the host picks.
    const std::string code = std::to_string(static_cast<int>(status.statusCode()));
    const std::string text = status.errorString().asChar();
    const std::string message = "QuarlinIKSolver adding attribute failed for: thirdJointTranslation";
    // Two lines are expected on stdout: the status on its own, then the full report that starts
    // with "Quarlin Error". The host's error list checked next holds just the second of them,
    // without its newline.
    EXPECT_EQ(printed, "Error: " + code + ". " + text + "\nQuarlin Error " + code + " " + text + "; " +
                           message + "\n");
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
              std::vector<std::string>{"Quarlin Error " + code + " " + text + "; " + message});
    // The children are added before their parent is created, so the last attribute present is the
    // Z child of the failing compound. Any later name here would mean that initialisation went on
    // after the error.
    const std::vector<MObject> added = hosttest::nodeAttributes("ikFailing");
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(MFnAttribute(added.back()).name(), MString("thirdJointTranslationZ"));
    // The relations are declared after the attributes, so stopping in the middle of the attributes
    // must leave none at all.
    EXPECT_TRUE(hosttest::nodeAffects("ikFailing").empty());
}

// Runs initialize() once for each case with a single failure armed, and checks that the message
// names the step that failed. The wording differs between attributes, so each case carries its
// full text.
TEST(IkAttributeFailure, StepMessagesOfDirectlyCreatedAttributes)
{
    struct Case {
        const char* failing;
        // Selects the step that fails: true lets the attribute be created and makes adding it to
        // the node fail, false makes the creation itself fail. The transformType and
        // firstJointShear attributes appear with both, and expect a different message for each.
        bool atAdd;
        const char* message;
    } cases[] = {
        {"transformType", false, "QuarlinIKSolver enumAttr.create(\"transformType\") failed"},
        {"transformType", true, "QuarlinIKSolver adding attribute failed for: transformType"},
        {"interveningTransforms", false, "QuarlinIKSolver compoundAttr.create(\"interveningTransforms\") failed"},
        {"firstJointShear", false, "QuarlinIKSolver numAttr.create(\"firstJointShear\") failed"},
        {"firstJointShear", true, "QuarlinIKSolver addAttribute(\"firstJointShear\") failed"},
        {"secondJointShear", true, "QuarlinIKSolver addAttribute secondJointShear failed"},
        {"twist", true, "QuarlinIKSolver adding attribute failed for: twist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The suffix keeps the two steps of one attribute apart: firstJointShear gives
        // ikFailing_firstJointShear and ikFailing_firstJointShear_add. The scope ends with the
        // iteration, before the next case opens its own.
        hosttest::NodeTypeScope scope(std::string("ikFailing_") + c.failing + (c.atAdd ? "_add" : ""));
        hosttest::clearMessages();
        if (c.atAdd)
            hosttest::failAttributeAdd(c.failing);
        else
            hosttest::failAttributeCreate(c.failing);
        testing::internal::CaptureStdout();
        const MStatus status = QuarlinIKSolver::initialize();
        const std::string printed = testing::internal::GetCapturedStdout();
        // Disarmed before any check, so a failed ASSERT cannot leave it set for other tests, and
        // the next case starts with its own failure as the only one.
        hosttest::clearAttributeFailures();
        EXPECT_FALSE(status);
        const auto errors = hosttest::messageTexts(hosttest::MessageKind::Error);
        // Exactly one error shows that the first failure ended the run without being reported
        // again further up. It also guards the errors[0] accesses below, which would be out of
        // range on an empty list.
        ASSERT_EQ(errors.size(), 1u);
        // Looks for the message after the "; " separator, so the status code and text in front of
        // it may vary. The exact layout of the whole line is covered by the test above.
        EXPECT_NE(errors[0].find(std::string("; ") + c.message), std::string::npos) << errors[0];
        EXPECT_NE(printed.find(c.message), std::string::npos);
    }
}

}  // namespace
