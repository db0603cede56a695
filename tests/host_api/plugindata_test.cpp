// Plug-in data: creation through the type registry, lifetime, copying,
// storage in typed attributes; the host's own data function sets.
#include <maya/MDataHandle.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnPointArrayData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxData.h>

#include "testing/host_objects.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Follows plug-in data objects from creation by type id, through sharing, copying and storage on a
// node, to their release. g_alive counts the living CounterData objects, derived ones included, so
// a test can see when the host frees one. The PluginData fixture registers the type before each
// test and expects the count to be 0 afterwards, so a test must give up its references by the end
// of its body. The remaining tests need no registration: they cover the defaults of MPxData and
// the host's own data function sets.
int g_alive = 0;

class CounterData : public MPxData {
public:
    CounterData() { ++g_alive; }
    ~CounterData() override { --g_alive; }
    // Called by the registry for each new object; the object then belongs to the host.
    static void* creator() { return new CounterData; }
    // The cast is unchecked, so the source must be a CounterData or derived from it.
    void copy(const MPxData& src) override { value = static_cast<const CounterData&>(src).value; }
    MTypeId typeId() const override { return id; }
    MString name() const override { return "CounterData"; }

    static const MTypeId id;
    int value = 0;
};

const MTypeId CounterData::id(0x111B70, 1);

class OtherData : public CounterData {
public:
    static void* creator() { return new OtherData; }
    // Only the id differs from CounterData, by its second number, and it is not registered. This
    // is enough for a typed attribute to tell the two apart.
    MTypeId typeId() const override { return MTypeId(0x111B70, 2); }
};

class PluginData : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(hosttest::registerDataType(CounterData::id, "CounterData", CounterData::creator), MS::kSuccess); }
    void TearDown() override
    {
        // The locals of the test body are gone by now, so any object still counted was leaked.
        hosttest::deregisterDataType(CounterData::id);
        EXPECT_EQ(g_alive, 0);
    }
};

TEST_F(PluginData, CreatedThroughTheRegistryAndFreedWithTheLastObject)
{
    EXPECT_TRUE(hosttest::dataTypeRegistered(CounterData::id));
    // Both the id and the name must be unique: this call repeats the id under a new name, the next
    // one repeats the name under a new id.
    EXPECT_EQ(hosttest::registerDataType(CounterData::id, "Again", CounterData::creator), MS::kFailure);
    EXPECT_EQ(hosttest::registerDataType(MTypeId(0x111B70, 9), "CounterData", CounterData::creator), MS::kFailure);
    {
        MFnPluginData fn;
        MStatus s;
        MObject obj = fn.create(CounterData::id, &s);
        ASSERT_EQ(s, MS::kSuccess);
        EXPECT_EQ(obj.apiType(), MFn::kPluginData);
        EXPECT_TRUE(obj.hasFn(MFn::kData));
        auto* data = dynamic_cast<CounterData*>(fn.data());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(fn.typeId(), CounterData::id);
        EXPECT_EQ(g_alive, 1);
        // Copying an MObject adds a reference to the same data and makes no new CounterData.
        MObject alias = obj;
        obj = MObject();
        EXPECT_EQ(g_alive, 1);  // still held
        EXPECT_EQ(MFnPluginData(alias).data(), data);
    }
    EXPECT_EQ(g_alive, 0);

    MFnPluginData unknown;
    MStatus s;
    // An id that was never registered has no creator to call, so the result is a null object and
    // fn has no data.
    EXPECT_TRUE(unknown.create(MTypeId(0x111B70, 42), &s).isNull());
    EXPECT_EQ(s, MS::kFailure);
    EXPECT_EQ(unknown.data(), nullptr);
}

TEST_F(PluginData, CopiesAreNewObjectsFilledByCopy)
{
    MFnPluginData fn;
    MObject original = fn.create(CounterData::id);
    static_cast<CounterData*>(fn.data())->value = 41;
    // The host makes a fresh object of the same type and then calls its copy(), which is how the
    // 41 gets across.
    MObject copy = hosttest::copyData(original);
    ASSERT_FALSE(copy.isNull());
    EXPECT_NE(copy, original);
    auto* c = static_cast<CounterData*>(MFnPluginData(copy).data());
    EXPECT_EQ(c->value, 41);
    EXPECT_NE(c, fn.data());
    // The original and the copy are both alive, as MObjects still refer to them.
    EXPECT_EQ(g_alive, 2);
}

TEST_F(PluginData, StoredInTypedAttributesOfTheirId)
{
    MFnTypedAttribute t;
    MObject attr = t.create("payload", "pl", CounterData::id);
    hosttest::NodeInstance node({attr});
    MDataHandle h = node.block().outputValue(attr);
    // Before anything is stored the handle gives null, so readers have to test the pointer.
    EXPECT_EQ(h.asPluginData(), nullptr);

    MPxData* stored = nullptr;
    {
        MFnPluginData fn;
        fn.create(CounterData::id);
        stored = fn.data();
        // The block must take its own share here, since fn and the object it made go away at the
        // closing brace while the raw pointer is used again below.
        ASSERT_EQ(h.setMPxData(stored), MS::kSuccess);
    }
    EXPECT_EQ(g_alive, 1);  // the block keeps it
    EXPECT_EQ(node.block().inputValue(attr).asPluginData(), stored);
    EXPECT_EQ(node.block().inputValue(attr).typeId(), CounterData::id);

    // Data of another type is refused and stays the caller's; data not made
    // by the host is adopted.
    OtherData other;
    // `other` lives on the stack, so the host must not take ownership of it, or it would be
    // destroyed twice.
    EXPECT_EQ(h.setMPxData(&other), MS::kInvalidParameter);
    auto* adopted = new CounterData;
    // Ownership passes to the block, so there is no delete here. Storing it releases the earlier
    // object, and `stored` must not be used after this line.
    EXPECT_EQ(h.setMPxData(adopted), MS::kSuccess);
    EXPECT_EQ(g_alive, 2);  // `other` and `adopted`; the first object was released

    // An attribute made for plug-in data in general takes any plug-in type.
    MFnTypedAttribute anyFn;
    MObject any = anyFn.create("any", "an", MFnData::kPlugin);
    hosttest::NodeInstance second({any});
    MFnPluginData fn;
    EXPECT_EQ(second.block().outputValue(any).set(fn.create(CounterData::id)), MS::kSuccess);
    fn.setObject(MObject());
}

class SilentData : public CounterData {
public:
    static void* creator() { return new SilentData; }
};

TEST(PluginDataBase, ReadAndWriteAreNotImplemented)
{
    // Needs no registered type, as the object is used directly and never handed to the host.
    SilentData d;
    MArgList args;
    unsigned last = 0;
    std::stringstream io;
    // SilentData and its base override none of these four, so the calls reach MPxData itself. A
    // type that is to be saved has to supply its own.
    EXPECT_EQ(d.readASCII(args, last), MS::kNotImplemented);
    EXPECT_EQ(d.readBinary(io, 0), MS::kNotImplemented);
    EXPECT_EQ(d.writeASCII(io), MS::kNotImplemented);
    EXPECT_EQ(d.writeBinary(io), MS::kNotImplemented);
}

TEST(HostData, FunctionSetsRoundTrip)
{
    MDoubleArray doubles(3, 1.5);
    MFnDoubleArrayData d;
    MObject dObj = d.create(doubles);
    EXPECT_EQ(dObj.apiType(), MFn::kDoubleArrayData);
    EXPECT_EQ(d.length(), 3u);
    EXPECT_EQ(d[2], 1.5);

    MMatrix m;
    m[3][1] = 4.0;
    MFnMatrixData md;
    MObject mObj = md.create(m);
    // A second function set on the same object reads the value, which proves that it lives in the
    // object and not in md.
    EXPECT_EQ(MFnMatrixData(mObj).matrix(), m);

    MFnStringData sd;
    MObject sObj = sd.create("name");
    EXPECT_EQ(MFnStringData(sObj).string(), "name");

    MPointArray pts(2, MPoint(1, 2, 3));
    MFnPointArrayData pd;
    MObject pObj = pd.create(pts);
    EXPECT_EQ(MFnPointArrayData(pObj).array()[1], MPoint(1, 2, 3));

    MFnNumericData nd;
    MObject nObj = nd.create(MFnNumericData::k3Double);
    EXPECT_EQ(nd.setData(1.0, 2.0, 3.0), MS::kSuccess);
    double a, b, c;
    EXPECT_EQ(MFnNumericData(nObj).getData(a, b, c), MS::kSuccess);
    EXPECT_EQ(b, 2.0);
    // The number of values must match the type of the object: two values do not fit a k3Double.
    EXPECT_EQ(nd.setData(1.0, 2.0), MS::kInvalidParameter);

    // A function set refuses objects of another type.
    MStatus s;
    MFnMatrixData wrong(dObj, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    // A function set that failed to attach returns a neutral value, here the identity, so the
    // status is the only sign of the failure.
    EXPECT_EQ(wrong.matrix(&s), MMatrix::identity);
    EXPECT_NE(s, MS::kSuccess);
    // A null object is refused in the same way, and the array read from it is empty.
    MFnDoubleArrayData none(MObject::kNullObj, &s);
    EXPECT_EQ(none.array(&s).length(), 0u);
    EXPECT_NE(s, MS::kSuccess);

    // Copies of host data are independent.
    MObject copy = hosttest::copyData(dObj);
    // The copy shrinks to one element while d, still on the original, keeps its three.
    MFnDoubleArrayData(copy).set(MDoubleArray(1, 9.0));
    EXPECT_EQ(d.length(), 3u);
}

}  // namespace
