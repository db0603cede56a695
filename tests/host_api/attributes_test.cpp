// Attributes: flags, defaults, limits, fields, children and accepted types
// read back; node types recording addAttribute and attributeAffects; injected
// creation and addition failures.
#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MPxNode.h>

#include "testing/host_objects.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One row of the flag table. Pointers to members let a single test body drive every flag, and
// setterName doubles as the text expected in the setter log.
struct FlagCase {
    const char* setterName;
    MStatus (MFnAttribute::*setter)(bool);
    bool (MFnAttribute::*getter)(MStatus*) const;
    bool initial;
};

// The last column is the value a newly created attribute must report before any setter is called.
const FlagCase kFlags[] = {
    {"setReadable", &MFnAttribute::setReadable, &MFnAttribute::isReadable, true},
    {"setWritable", &MFnAttribute::setWritable, &MFnAttribute::isWritable, true},
    {"setConnectable", &MFnAttribute::setConnectable, &MFnAttribute::isConnectable, true},
    {"setStorable", &MFnAttribute::setStorable, &MFnAttribute::isStorable, true},
    {"setCached", &MFnAttribute::setCached, &MFnAttribute::isCached, true},
    {"setArray", &MFnAttribute::setArray, &MFnAttribute::isArray, false},
    {"setIndexMatters", &MFnAttribute::setIndexMatters, &MFnAttribute::indexMatters, true},
    {"setKeyable", &MFnAttribute::setKeyable, &MFnAttribute::isKeyable, false},
    {"setChannelBox", &MFnAttribute::setChannelBox, &MFnAttribute::isChannelBoxFlagSet, false},
    {"setHidden", &MFnAttribute::setHidden, &MFnAttribute::isHidden, false},
    {"setUsedAsColor", &MFnAttribute::setUsedAsColor, &MFnAttribute::isUsedAsColor, false},
    {"setIndeterminant", &MFnAttribute::setIndeterminant, &MFnAttribute::isIndeterminant, false},
    {"setRenderSource", &MFnAttribute::setRenderSource, &MFnAttribute::isRenderSource, false},
    {"setWorldSpace", &MFnAttribute::setWorldSpace, &MFnAttribute::isWorldSpace, false},
    {"setAffectsWorldSpace", &MFnAttribute::setAffectsWorldSpace, &MFnAttribute::isAffectsWorldSpace, false},
    {"setAffectsAppearance", &MFnAttribute::setAffectsAppearance, &MFnAttribute::isAffectsAppearance, false},
    {"setUsesArrayDataBuilder", &MFnAttribute::setUsesArrayDataBuilder, &MFnAttribute::usesArrayDataBuilder, false},
    {"setInternal", &MFnAttribute::setInternal, &MFnAttribute::internal, false},
};

class AttributeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(AttributeFlags, StartAtTheHostDefaultAndReadBack)
{
    const FlagCase& c = GetParam();
    MFnNumericAttribute numeric;
    MObject attr = numeric.create("value", "v", MFnNumericData::kDouble);
    // The flag is read and set through a second, base-class function set, so it must live on the
    // attribute object and not in the set that created it.
    MFnAttribute fn(attr);
    EXPECT_EQ((fn.*c.getter)(nullptr), c.initial);
    // Setting the opposite of the initial value makes sure that a setter which does nothing is
    // noticed.
    EXPECT_EQ((fn.*c.setter)(!c.initial), MS::kSuccess);
    EXPECT_EQ((fn.*c.getter)(nullptr), !c.initial);
    // Only this flag changed, and the call was logged.
    for (const FlagCase& other : kFlags) {
        // Rows are told apart by their setter pointer, which skips the flag just changed and
        // checks that the others kept their defaults.
        if (other.setter != c.setter) {
            EXPECT_EQ((fn.*other.getter)(nullptr), other.initial) << other.setterName;
        }
    }
    const auto calls = hosttest::attributeSetterCalls(attr);
    // Exactly one entry also means that neither create nor the getters are logged.
    ASSERT_EQ(calls.size(), 1u);
    // The log holds the setter name and the new value as 0 or 1: setReadable starts true and logs
    // "setReadable 0", setArray starts false and logs "setArray 1".
    EXPECT_EQ(calls[0], std::string(c.setterName) + (c.initial ? " 0" : " 1"));
}

// GoogleTest needs parameter names that are unique and made of letters, digits or underscores,
// which the setter names are.
INSTANTIATE_TEST_SUITE_P(All, AttributeFlags, ::testing::ValuesIn(kFlags),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.setterName); });

TEST(AttributeFlagsDetached, SettersFailWithoutAnAttribute)
{
    // A default-constructed function set is attached to no attribute, so the setter has nothing to
    // change and the getter returns false with a failing status.
    MFnAttribute fn;
    EXPECT_NE(fn.setStorable(true), MS::kSuccess);
    MStatus s;
    EXPECT_FALSE(fn.isStorable(&s));
    EXPECT_NE(s, MS::kSuccess);
}

TEST(AttributeFlagsOrder, DisconnectBehaviourAndTheCallOrderAreKept)
{
    MFnNumericAttribute fn;
    MObject attr = fn.create("a", "a", MFnNumericData::kInt);
    EXPECT_EQ(fn.disconnectBehavior(), MFnAttribute::kNothing);
    fn.setUsesArrayDataBuilder(true);
    fn.setArray(true);
    fn.setDisconnectBehavior(MFnAttribute::kDelete);
    EXPECT_EQ(fn.disconnectBehavior(), MFnAttribute::kDelete);
    // Entries appear in call order, not sorted or grouped, and an enum argument is logged as its
    // number, here 0 for kDelete.
    EXPECT_EQ(hosttest::attributeSetterCalls(attr),
              (std::vector<std::string>{"setUsesArrayDataBuilder 1", "setArray 1", "setDisconnectBehavior 0"}));
}

TEST(NumericAttribute, DefaultsAndLimitsReadBack)
{
    // Infinity serves as a limit value here, to show that a minimum of -inf still counts as set.
    const double inf = std::numeric_limits<double>::infinity();
    MFnNumericAttribute fn;
    MStatus s;
    MObject attr = fn.create("stretch", "st", MFnNumericData::kDouble, 1.5, &s);
    ASSERT_EQ(s, MS::kSuccess);
    EXPECT_EQ(attr.apiType(), MFn::kNumericAttribute);
    EXPECT_TRUE(attr.hasFn(MFn::kAttribute));
    EXPECT_EQ(fn.name(), "stretch");
    EXPECT_EQ(fn.shortName(), "st");
    EXPECT_EQ(fn.unitType(), MFnNumericData::kDouble);
    double d = 0;
    EXPECT_EQ(fn.getDefault(d), MS::kSuccess);
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(fn.hasMin());
    // An unset minimum is reported as kNotFound, so callers must look at the status and not only
    // at the value.
    EXPECT_EQ(fn.getMin(d), MS::kNotFound);
    fn.setMin(-inf);
    fn.setMax(4.0);
    fn.setSoftMin(0.25);
    fn.setSoftMax(2.0);
    // The four limits are separate: hard and soft bounds are each set and read back on their own.
    EXPECT_TRUE(fn.hasMin() && fn.hasMax() && fn.hasSoftMin() && fn.hasSoftMax());
    fn.getMin(d);
    EXPECT_EQ(d, -inf);
    fn.getMax(d);
    EXPECT_EQ(d, 4.0);
    fn.getSoftMin(d);
    EXPECT_EQ(d, 0.25);
    fn.getSoftMax(d);
    EXPECT_EQ(d, 2.0);

    MFnNumericAttribute intFn;
    // The int argument is the default value, read back through the int overload of getDefault.
    intFn.create("count", "c", MFnNumericData::kInt, 3);
    // Zero is a limit like any other: hasMin must become true, and setting the minimum must leave
    // the maximum unset.
    intFn.setMin(0);
    int i = 0;
    intFn.getDefault(i);
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(intFn.hasMin());
    EXPECT_FALSE(intFn.hasMax());

    MFnNumericAttribute bad;
    // A refused type gives a null object as well as a failing status.
    EXPECT_TRUE(bad.create("x", "x", MFnNumericData::kInvalid, 0, &s).isNull());
    EXPECT_EQ(s, MS::kInvalidParameter);
}

TEST(NumericAttribute, ThreeChildCompoundOwnsItsChildren)
{
    MFnUnitAttribute unit;
    // Different defaults on the three children let the test see which child each component comes
    // from.
    MObject x = unit.create("offsetX", "ox", MFnUnitAttribute::kDistance, 1.0);
    MObject y = unit.create("offsetY", "oy", MFnUnitAttribute::kDistance, 2.0);
    MObject z = unit.create("offsetZ", "oz", MFnUnitAttribute::kDistance, 3.0);
    MFnNumericAttribute fn;
    MStatus s;
    MObject parent = fn.create("offset", "o", x, y, z, &s);
    ASSERT_EQ(s, MS::kSuccess);
    // The parent has its own API type, yet answers to both the numeric and the compound function
    // sets, so either can be attached to it.
    EXPECT_EQ(parent.apiType(), MFn::kAttribute3Double);
    EXPECT_TRUE(parent.hasFn(MFn::kNumericAttribute));
    EXPECT_TRUE(parent.hasFn(MFn::kCompoundAttribute));
    // Three distance children make a parent that reports k3Double, although the children
    // themselves are unit attributes.
    EXPECT_EQ(fn.unitType(), MFnNumericData::k3Double);
    double a, b, c;
    // The compound's default is read from its children, so it is 1.0 for x and 3.0 for z without
    // being set on the parent.
    fn.getDefault(a, b, c);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(c, 3.0);
    MFnCompoundAttribute compound(parent);
    ASSERT_EQ(compound.numChildren(), 3u);
    // Objects are compared for identity: the compound holds the very attributes it was given, in
    // the order of the arguments.
    EXPECT_EQ(compound.child(0), x);
    EXPECT_EQ(compound.child(2), z);
    // Ownership can be followed from the child too, through a function set made for just this
    // call.
    EXPECT_EQ(MFnAttribute(y).parent(), parent);
    // A child cannot belong to a second compound.
    MFnNumericAttribute again;
    EXPECT_TRUE(again.create("other", "ot", x, y, z, &s).isNull());
    EXPECT_EQ(s, MS::kInvalidParameter);
    // Mixed child types are refused.
    MFnNumericAttribute n1, n2;
    // Separate function sets are used for the two children, though the objects would stay valid if
    // one set were reused.
    MObject i1 = n1.create("i1", "i1", MFnNumericData::kInt);
    MObject d1 = n2.create("d1", "d1", MFnNumericData::kDouble);
    EXPECT_TRUE(again.create("mixed", "m", i1, d1, MObject::kNullObj, &s).isNull());
}

TEST(NumericAttribute, PointAndColourNameTheirChildren)
{
    struct Case {
        bool colour;
        const char* childName;
        const char* childShort;
    } cases[] = {{false, "posZ", "pz"}, {true, "tintB", "tb"}};
    for (const Case& c : cases) {
        MFnNumericAttribute fn;
        MObject parent = c.colour ? fn.createColor("tint", "t") : fn.createPoint("pos", "p");
        ASSERT_FALSE(parent.isNull());
        EXPECT_EQ(fn.unitType(), MFnNumericData::k3Float);
        // Only createColor turns the colour flag on; createPoint leaves it at its default.
        EXPECT_EQ(fn.isUsedAsColor(), c.colour);
        MFnAttribute child(MFnCompoundAttribute(parent).child(2));
        EXPECT_EQ(child.name(), c.childName);
        EXPECT_EQ(child.shortName(), c.childShort);
    }
}

TEST(UnitAttribute, ValuesAreKeptInInternalUnits)
{
    MFnUnitAttribute fn;
    MObject d = fn.create("length", "len", MDistance(2.0, MDistance::kMeters));
    EXPECT_EQ(d.apiType(), MFn::kDoubleLinearAttribute);
    EXPECT_TRUE(d.hasFn(MFn::kUnitAttribute));
    EXPECT_EQ(fn.unitType(), MFnUnitAttribute::kDistance);
    double v = 0;
    fn.getDefault(v);
    // Distances are kept in centimetres, so 2 metres read back as 200.
    EXPECT_DOUBLE_EQ(v, 200.0);
    fn.setMin(MDistance(1.0, MDistance::kMillimeters));
    fn.getMin(v);
    // Limits are converted in the same way as defaults: 1 millimetre becomes 0.1 centimetres.
    EXPECT_DOUBLE_EQ(v, 0.1);

    MFnUnitAttribute angle;
    MObject a = angle.create("twist", "tw", MAngle(90.0, MAngle::kDegrees));
    EXPECT_EQ(a.apiType(), MFn::kDoubleAngleAttribute);
    angle.getDefault(v);
    // Angles are kept in radians, so 90 degrees become half of pi.
    EXPECT_DOUBLE_EQ(v, 1.5707963267948966);
}

TEST(MatrixAttribute, DefaultIsTheIdentityUntilSet)
{
    MFnMatrixAttribute fn;
    MObject attr = fn.create("world", "w", MFnMatrixAttribute::kDouble);
    EXPECT_EQ(attr.apiType(), MFn::kMatrixAttribute);
    EXPECT_EQ(fn.matrixType(), MFnMatrixAttribute::kDouble);
    MMatrix m;
    // A new MMatrix is already the identity, so one entry is spoiled first; otherwise a getDefault
    // that wrote nothing would pass.
    m[1][1] = 0.0;
    fn.getDefault(m);
    EXPECT_EQ(m, MMatrix::identity);
    MMatrix t;
    // Starting from the identity, this makes a translation by 5 along x, as Maya keeps translation
    // in the last row.
    t[3][0] = 5.0;
    fn.setDefault(t);
    fn.getDefault(m);
    EXPECT_EQ(m[3][0], 5.0);
}

TEST(EnumAttribute, FieldsReadBackAndDuplicatesFail)
{
    MFnEnumAttribute fn;
    // The default of 2 is given before any field exists and still holds after the fields are
    // added.
    fn.create("axis", "ax", 2);
    const char* names[] = {"XAxis", "YAxis", "ZAxis", "-XAxis"};
    for (short i = 0; i < 4; ++i) EXPECT_EQ(fn.addField(names[i], i), MS::kSuccess);
    // Both halves of a field must be new: this call repeats a name with a free value, the next
    // repeats a value with a free name.
    EXPECT_EQ(fn.addField("XAxis", 7), MS::kInvalidParameter);
    EXPECT_EQ(fn.addField("Other", 1), MS::kInvalidParameter);
    // The two refused fields leave no trace in the count.
    EXPECT_EQ(fn.fieldCount(), 4u);
    EXPECT_EQ(fn.fieldName(3), "-XAxis");
    EXPECT_EQ(fn.fieldIndex("YAxis"), 1);
    EXPECT_EQ(fn.defaultValue(), 2);
    short lo = -1, hi = -1;
    fn.getMin(lo);
    fn.getMax(hi);
    // The range comes from the accepted field values 0 to 3; the refused value 7 does not widen
    // it.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    MStatus s;
    // No field has the value 9, so the lookup reports failure through the status.
    fn.fieldName(9, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
}

TEST(TypedAndGenericAttributes, AcceptedTypesReadBack)
{
    // The id is built from a prefix and a number, and both must match: the same prefix with 6
    // instead of 5 is not accepted.
    const MTypeId id(0x111B88, 5);
    MFnTypedAttribute byType, byId;
    MStatus s;
    MObject curve = byType.create("curve", "cv", MFnData::kNurbsCurve, &s);
    EXPECT_EQ(s, MS::kSuccess);
    MObject spline = byId.create("spline", "sp", id);
    EXPECT_EQ(byType.attrType(), MFnData::kNurbsCurve);
    // An attribute made from a type id reports only the general kPlugin type; accepts tells which
    // id it takes.
    EXPECT_EQ(byId.attrType(), MFnData::kPlugin);
    EXPECT_TRUE(byId.accepts(id));
    EXPECT_FALSE(byId.accepts(MTypeId(0x111B88, 6)));
    // The accepted type can also be asked for through the base function set.
    EXPECT_TRUE(MFnAttribute(curve).accepts(MFnData::kNurbsCurve));

    MFnGenericAttribute generic;
    MObject geom = generic.create("geometry", "g");
    for (MFnData::Type t : {MFnData::kMesh, MFnData::kLattice, MFnData::kNurbsCurve, MFnData::kNurbsSurface})
        EXPECT_EQ(generic.addAccept(t), MS::kSuccess);
    // Accepting a type a second time is refused, and the setter log below shows no fifth entry for
    // it.
    EXPECT_EQ(generic.addAccept(MFnData::kMesh), MS::kInvalidParameter);
    EXPECT_TRUE(generic.accepts(MFnData::kLattice));
    EXPECT_FALSE(generic.accepts(MFnData::kString));
    // The log keeps the order of the calls, with each data type written as its number.
    EXPECT_EQ(hosttest::attributeSetterCalls(geom),
              (std::vector<std::string>{"addAccept data 14", "addAccept data 15", "addAccept data 16",
                                        "addAccept data 17"}));
    EXPECT_FALSE(spline.isNull());
}

TEST(CompoundAttribute, ChildRulesAndOrder)
{
    MFnCompoundAttribute fn;
    MObject parent = fn.create("controls", "ctl");
    // One function set makes both children: each create attaches it to the new attribute, while
    // the MObject returned earlier stays usable.
    MFnNumericAttribute n;
    MObject a = n.create("bulge", "bu", MFnNumericData::kDouble);
    MObject b = n.create("isJoint", "ij", MFnNumericData::kBoolean);
    EXPECT_EQ(fn.addChild(a), MS::kSuccess);
    EXPECT_EQ(fn.addChild(b), MS::kSuccess);
    EXPECT_EQ(fn.addChild(a), MS::kInvalidParameter);        // already a child
    EXPECT_EQ(fn.addChild(parent), MS::kInvalidParameter);   // itself
    // A null object is refused like the other bad children, and none of the refusals changes the
    // count of 2.
    EXPECT_EQ(fn.addChild(MObject()), MS::kInvalidParameter);
    EXPECT_EQ(fn.numChildren(), 2u);
    EXPECT_EQ(fn.child(1), b);
    MStatus s;
    // Valid indices run from 0 to numChildren() - 1, so 2 is the first one out of range.
    EXPECT_TRUE(fn.child(2, &s).isNull());
    EXPECT_EQ(s, MS::kInvalidParameter);
}

TEST(AttributeFailures, InjectedCreationAndAdditionFail)
{
    // The injected failure is keyed by the attribute's long name, so creating "fine" below still
    // works while it is active.
    hosttest::failAttributeCreate("broken", MS::kInsufficientMemory);
    MFnNumericAttribute fn;
    MStatus s;
    MObject attr = fn.create("broken", "b", MFnNumericData::kDouble, 0.0, &s);
    // The status given to the injection is the one that create hands back.
    EXPECT_EQ(s, MS::kInsufficientMemory);
    EXPECT_TRUE(attr.isNull());
    EXPECT_NE(fn.setStorable(false), MS::kSuccess);  // the set is attached to nothing
    MFnCompoundAttribute other;
    EXPECT_FALSE(other.create("fine", "f", &s).isNull());
    hosttest::clearAttributeFailures();
    // The same set and name work again once the failures are cleared, so a failed create leaves
    // nothing behind that blocks a later one.
    EXPECT_FALSE(fn.create("broken", "b", MFnNumericData::kDouble, 0.0, &s).isNull());

    // The star stands for every name, and without a second argument the status is kFailure.
    hosttest::failAttributeCreate("*");
    MFnEnumAttribute e;
    EXPECT_TRUE(e.create("anything", "a", 0, &s).isNull());
    EXPECT_EQ(s, MS::kFailure);
    // Cleared at once, because the attributes created below would fail too.
    hosttest::clearAttributeFailures();

    // While the scope is open, addAttribute records into this type.
    hosttest::NodeTypeScope scope("FailingAddNode");
    MObject kept = fn.create("kept", "k", MFnNumericData::kDouble);
    MObject refused = fn.create("refused", "r", MFnNumericData::kDouble);
    // Adding is a separate point of failure from creating: "refused" was created without trouble
    // and only its addition fails.
    hosttest::failAttributeAdd("refused");
    EXPECT_EQ(MPxNode::addAttribute(kept), MS::kSuccess);
    EXPECT_EQ(MPxNode::addAttribute(refused), MS::kFailure);
    hosttest::clearAttributeFailures();
    // A failed addition must not appear in the type's list.
    EXPECT_EQ(hosttest::nodeAttributes("FailingAddNode"), std::vector<MObject>{kept});
}

TEST(NodeTypes, AddAttributeAndAffectsAreRecordedPerType)
{
    MFnNumericAttribute fn;
    MObject in = fn.create("input", "in", MFnNumericData::kDouble);
    MObject outX = fn.create("outX", "ox", MFnNumericData::kDouble);
    MObject outY = fn.create("outY", "oy", MFnNumericData::kDouble);
    MObject outZ = fn.create("outZ", "oz", MFnNumericData::kDouble);
    MObject out = fn.create("out", "o", outX, outY, outZ);
    MObject stranger = fn.create("stranger", "s", MFnNumericData::kDouble);
    // Long name as of the first attribute but another short name: a clash of long names alone is
    // enough to be refused.
    MObject sameName = fn.create("input", "in2", MFnNumericData::kDouble);

    EXPECT_EQ(MPxNode::addAttribute(in), MS::kFailure);  // no type being initialised
    {
        // The scope's destructor ends the initialisation of this type, so the closing brace
        // matters to the checks that follow.
        hosttest::NodeTypeScope scope("RecordingNode");
        EXPECT_EQ(MPxNode::addAttribute(in), MS::kSuccess);
        EXPECT_EQ(MPxNode::addAttribute(out), MS::kSuccess);
        // The same object twice and a different object with the same name get the same status.
        EXPECT_EQ(MPxNode::addAttribute(in), MS::kInvalidParameter);
        EXPECT_EQ(MPxNode::addAttribute(sameName), MS::kInvalidParameter);
        EXPECT_EQ(MPxNode::attributeAffects(in, out), MS::kSuccess);
        EXPECT_EQ(MPxNode::attributeAffects(in, outY), MS::kSuccess);  // a child of an added compound
        // Both ends must belong to the type, and this source was never added.
        EXPECT_EQ(MPxNode::attributeAffects(stranger, out), MS::kInvalidParameter);
    }
    EXPECT_EQ(MPxNode::addAttribute(stranger), MS::kFailure);  // scope closed
    // The list holds top-level attributes in the order they were added, without the compound's
    // children.
    EXPECT_EQ(hosttest::nodeAttributes("RecordingNode"), (std::vector<MObject>{in, out}));
    // Two of the three calls were accepted; the refused one is not recorded.
    EXPECT_EQ(hosttest::nodeAffects("RecordingNode").size(), 2u);
    EXPECT_TRUE(hosttest::affects("RecordingNode", in, outY));
    // The relation has a direction: input affects output, not the reverse.
    EXPECT_FALSE(hosttest::affects("RecordingNode", out, in));
}

TEST(NodeTypes, ChildrenAddedBeforeOrAfterTheirCompound)
{
    hosttest::NodeTypeScope scope("ChildFirstNode");
    MFnUnitAttribute u;
    MObject kids[3];
    const char* names[] = {"jointTranslationX", "jointTranslationY", "jointTranslationZ"};
    for (int i = 0; i < 3; ++i) {
        kids[i] = u.create(names[i], names[i], MFnUnitAttribute::kDistance, i + 1.0);
        // Adding the children to the type first must not count as giving them a parent, or
        // creating the compound below would be refused.
        ASSERT_EQ(MPxNode::addAttribute(kids[i]), MS::kSuccess);
    }
    MFnNumericAttribute n;
    MObject parent = n.create("jointTranslation", "jt", kids[0], kids[1], kids[2]);
    ASSERT_EQ(MPxNode::addAttribute(parent), MS::kSuccess);
    // The compound being tested now comes first: late reaches the type as part of group, before it
    // is added by name.
    MObject late = u.create("late", "lt", MFnUnitAttribute::kAngle);
    MFnCompoundAttribute holder;
    MObject group = holder.create("group", "gr");
    holder.addChild(late);
    ASSERT_EQ(MPxNode::addAttribute(group), MS::kSuccess);
    // Unlike a repeated top-level attribute, a child that came in with its compound may be added
    // again with success.
    EXPECT_EQ(MPxNode::addAttribute(late), MS::kSuccess);  // already there as a child
    EXPECT_EQ(MPxNode::attributeAffects(kids[1], late), MS::kSuccess);

    // This instance is built straight from the recorded attribute list, with no registered node
    // class behind it.
    hosttest::NodeInstance node(hosttest::nodeAttributes("ChildFirstNode"));
    // Each child's default was i + 1.0, so the compound reads as (1, 2, 3).
    EXPECT_EQ(node.block().inputValue(parent).asVector(), MVector(1, 2, 3));
    EXPECT_EQ(node.block().inputValue(kids[2]).asDistance().asCentimeters(), 3.0);
    node.block().outputValue(late).setMAngle(MAngle(180.0, MAngle::kDegrees));
    // The angle is stored in radians whatever unit it was written in, so asDouble gives pi and
    // asAngle converts back to 180 degrees.
    EXPECT_DOUBLE_EQ(node.block().inputValue(late).asDouble(), 3.141592653589793);
    EXPECT_DOUBLE_EQ(node.block().inputValue(late).asAngle().asDegrees(), 180.0);
}

// A minimal node whose output is ten times its input. The attributes are statics filled in by
// initialize, so the type must be registered before an instance can use them.
class CountingNode : public MPxNode {
public:
    static void* creator() { return new CountingNode; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        input = fn.create("input", "in", MFnNumericData::kDouble, 2.0);
        output = fn.create("output", "out", MFnNumericData::kDouble);
        addAttribute(input);
        addAttribute(output);
        // Both attributes are added first, because attributeAffects refuses attributes the type
        // does not have.
        return attributeAffects(input, output);
    }
    static MStatus failingInitialize() { return MStatus::kFailure; }
    // The name is read here and not in a constructor, since Maya attaches the node object only
    // after the constructor has finished.
    void postConstructor() override { constructedName = name(); }
    MStatus compute(const MPlug& plug, MDataBlock& block) override
    {
        // Returning kUnknownParameter tells the host that this class does not compute the plug.
        if (plug != output) return MStatus::kUnknownParameter;
        MDataHandle out = block.outputValue(output);
        out.setDouble(block.inputValue(input).asDouble() * 10.0);
        // Marking the handle clean records that the output is up to date; the test checks this
        // flag after compute.
        out.setClean();
        return MStatus::kSuccess;
    }
    SchedulingType schedulingType() const override { return kParallel; }

    // Shared by all instances of the class and null until initialize has run.
    static MObject input, output;
    MString constructedName;
};

MObject CountingNode::input;
MObject CountingNode::output;

TEST(NodeTypes, RegisteredNodesComputeOnTheirOwnBlock)
{
    const MTypeId id(0x111B90, 7);
    ASSERT_EQ(hosttest::registerNodeType("countingNode", id, CountingNode::creator, CountingNode::initialize),
              MS::kSuccess);
    // A type name can be registered only once, even with identical arguments.
    EXPECT_EQ(hosttest::registerNodeType("countingNode", id, CountingNode::creator, CountingNode::initialize),
              MS::kFailure);
    // When the initialiser fails, registration fails as a whole, and creating a node of that type
    // then reports kNotFound.
    EXPECT_EQ(hosttest::registerNodeType("failingNode", MTypeId(0x111B90, 8), CountingNode::creator,
                                         CountingNode::failingInitialize),
              MS::kFailure);
    MStatus s;
    hosttest::NodeInstance::create("failingNode", "", &s);
    EXPECT_EQ(s, MS::kNotFound);

    hosttest::NodeInstance node = hosttest::NodeInstance::create("countingNode", "", &s);
    ASSERT_EQ(s, MS::kSuccess);
    // The cast is valid because the registered creator returns a CountingNode.
    auto* user = static_cast<CountingNode*>(node.userNode());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->constructedName, node.name());
    EXPECT_EQ(user->thisMObject(), node.node());
    EXPECT_EQ(user->typeId(), id);
    EXPECT_EQ(user->schedulingType(), MPxNode::kParallel);
    // Input is not computed by the node, so its own status must come back through the harness
    // unchanged.
    EXPECT_EQ(node.compute(node.plug(CountingNode::input)), MS::kUnknownParameter);
    EXPECT_EQ(node.compute(node.plug(CountingNode::output)), MS::kSuccess);
    // The input was never set, so its default of 2.0 is used and the result is 20.
    EXPECT_EQ(node.handle(node.plug(CountingNode::output)).asDouble(), 20.0);
    EXPECT_TRUE(node.isClean(node.plug(CountingNode::output)));
    EXPECT_EQ(user->forceCache().inputValue(CountingNode::input).asDouble(), 2.0);
    // The registration is undone at the end so that the name does not stay taken.
    EXPECT_EQ(hosttest::deregisterNodeType("countingNode"), MS::kSuccess);
}

}  // namespace
