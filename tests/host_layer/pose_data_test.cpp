// The pose data types: defaults, deep copies, identity.
#include "host_layer/pose_data.h"

#include "testing/host_objects.h"

#include <maya/MFnPluginData.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

PoseRecord sampleRecord(const char* text, double value)
{
    // The value is stored twice, in the array and in the translation row of the matrix, so a copy
    // can be checked through either member.
    PoseRecord r;
    r.text = text;
    r.values.append(value);
    r.matrix[3][0] = value;
    return r;
}

TEST(PoseData, NewObjectsHaveDefinedFields)
{
    // creator() hands back a bare pointer through a base type. No host takes it here, so the test
    // owns it and must delete it.
    const std::unique_ptr<QuarlinPoseSpaceData> space(static_cast<QuarlinPoseSpaceData*>(QuarlinPoseSpaceData::creator()));
    EXPECT_EQ(space->text, MString());
    EXPECT_EQ(space->firstInt, -1);
    EXPECT_EQ(space->secondInt, 0);
    EXPECT_EQ(space->wideValue, 0);
    EXPECT_EQ(space->thirdInt, 0);
    EXPECT_TRUE(space->records.empty());
    const std::unique_ptr<QuarlinPoseData> pose(static_cast<QuarlinPoseData*>(QuarlinPoseData::creator()));
    EXPECT_TRUE(pose->record.firstObject.isNull());
    EXPECT_TRUE(pose->record.secondObject.isNull());
    EXPECT_EQ(pose->record.values.length(), 0u);
    EXPECT_EQ(pose->record.matrix, MMatrix());
}

TEST(PoseData, CopiesAreDeepAndByValue)
{
    QuarlinPoseSpaceData source;
    source.text = "space";
    source.firstInt = 4;
    source.secondInt = 5;
    // This value needs more than 32 bits, so a copy through a narrower integer would lose it.
    source.wideValue = 1LL << 40;
    source.thirdInt = 6;
    source.records = {sampleRecord("a", 1.0), sampleRecord("b", 2.0)};
    QuarlinPoseSpaceData copy;
    copy.copy(source);
    // The source is changed after the copy, one value overwritten and one record dropped. If the
    // two objects shared storage, the copy would show 99 or a single record.
    source.records[0].values[0] = 99.0;
    source.records.pop_back();
    EXPECT_EQ(copy.text, MString("space"));
    EXPECT_EQ(copy.firstInt, 4);
    EXPECT_EQ(copy.secondInt, 5);
    EXPECT_EQ(copy.wideValue, 1LL << 40);
    EXPECT_EQ(copy.thirdInt, 6);
    ASSERT_EQ(copy.records.size(), 2u);
    EXPECT_EQ(copy.records[0].values[0], 1.0);
    EXPECT_EQ(copy.records[1].matrix[3][0], 2.0);
    // Copying onto itself must not clear the records before reading them.
    copy.copy(copy);
    EXPECT_EQ(copy.records.size(), 2u);

    QuarlinPoseData pose, poseCopy;
    pose.record = sampleRecord("p", 3.0);
    poseCopy.copy(pose);
    pose.record.values[0] = 0.0;
    EXPECT_EQ(poseCopy.record.text, MString("p"));
    EXPECT_EQ(poseCopy.record.values[0], 3.0);
}

TEST(PoseData, CopyFromAnotherTypeChangesNothing)
{
    QuarlinPoseSpaceData space;
    space.firstInt = 8;
    QuarlinPoseData pose;
    pose.record.text = "kept";
    // Both directions are tried. The fields hold values other than their defaults, so a copy that
    // reset the target before noticing the wrong type would be caught as well.
    pose.copy(space);
    space.copy(pose);
    EXPECT_EQ(pose.record.text, MString("kept"));
    EXPECT_EQ(space.firstInt, 8);
}

TEST(PoseData, IdentityAndPersistence)
{
    QuarlinPoseSpaceData space;
    QuarlinPoseData pose;
    EXPECT_EQ(space.typeId(), MTypeId(0x111B86, 2));
    EXPECT_EQ(pose.typeId(), MTypeId(0x111B86, 3));
    EXPECT_EQ(space.name(), MString("QuarlinPoseSpaceData"));
    EXPECT_EQ(pose.name(), MString("QuarlinPoseData"));
    std::ostringstream out;
    // Both writers report success but put nothing in the stream, so these data types carry no
    // content into a saved file.
    EXPECT_TRUE(space.writeASCII(out));
    EXPECT_TRUE(pose.writeBinary(out));
    EXPECT_TRUE(out.str().empty());
}

TEST(PoseData, HostCopiesThroughTheRegistry)
{
    // Clears a registration that an earlier test may have left behind, so that the registration
    // below starts from a known state.
    hosttest::deregisterDataType(QuarlinPoseData::id);
    ASSERT_TRUE(hosttest::registerDataType(QuarlinPoseData::id, "QuarlinPoseData", QuarlinPoseData::creator));
    MFnPluginData fn;
    MStatus status;
    const MObject data = fn.create(QuarlinPoseData::id, &status);
    ASSERT_TRUE(status);
    static_cast<QuarlinPoseData*>(fn.data())->record.text = "hosted";
    const MObject copy = hosttest::copyData(data, &status);
    ASSERT_TRUE(status);
    MFnPluginData copyFn(copy);
    // The text was set after the object was created. Finding it in the second object shows that
    // the contents were copied, not merely that a new object was made.
    EXPECT_EQ(static_cast<QuarlinPoseData*>(copyFn.data())->record.text, MString("hosted"));
    hosttest::deregisterDataType(QuarlinPoseData::id);
}

}  // namespace
