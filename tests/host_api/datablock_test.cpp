// Data blocks: sparse and nested arrays, builders committing on set, clean
// flags, value conversions and plugs.
#include <maya/MArrayDataBuilder.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>

#include "testing/host_objects.h"

#include <gtest/gtest.h>

namespace {

// A node with: controls[] { weight, matrix, segments[] { p1 } }, a plain
// compound pose { poseValue }, a scalar `scale`, and typed `table` and `label`.
struct Layout {
    MObject controls, weight, matrix, segments, p1, pose, poseValue, scale, table, label, axis;

    // Children are created before the compounds that take them. The single compound function set c
    // is reused, and each create moves it to a new attribute, so every addChild and setArray
    // applies to the compound created last.
    Layout()
    {
        MFnNumericAttribute n;
        MFnCompoundAttribute c;
        MFnMatrixAttribute m;
        MFnTypedAttribute t;
        MFnEnumAttribute e;
        weight = n.create("weight", "w", MFnNumericData::kDouble, 0.5);
        matrix = m.create("matrix", "m");
        MObject x = n.create("p1X", "p1x", MFnNumericData::kDouble);
        MObject y = n.create("p1Y", "p1y", MFnNumericData::kDouble);
        MObject z = n.create("p1Z", "p1z", MFnNumericData::kDouble);
        p1 = n.create("p1", "p1", x, y, z);
        segments = c.create("segments", "sg");
        c.addChild(p1);
        // This must come before the next create on c, or the array flag would land on controls
        // instead of segments.
        c.setArray(true);
        controls = c.create("controls", "ctl");
        c.addChild(weight);
        c.addChild(matrix);
        c.addChild(segments);
        c.setArray(true);
        poseValue = n.create("poseValue", "pv", MFnNumericData::kInt, 4);
        // pose is left without setArray, so its child has one value and can be read straight from
        // the block.
        pose = c.create("pose", "po");
        c.addChild(poseValue);
        scale = n.create("scale", "sc", MFnNumericData::kDouble, 1.0);
        table = t.create("table", "tb", MFnData::kDoubleArray);
        label = t.create("label", "lb", MFnData::kString);
        axis = e.create("axis", "ax", 2);
    }
    // Only top-level attributes are listed; weight, segments, p1 and the other children come in
    // with their compounds.
    std::vector<MObject> all() const { return {controls, pose, scale, table, label, axis}; }
};

TEST(ArrayDataHandle, SparseElementsKeepTheirOrderAndMissingIndicesFail)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    const MPlug controls = node.plug(l.controls);
    // Setting a value through the plug creates the element, and the indices are deliberately out
    // of order.
    for (unsigned idx : {5u, 1u, 3u}) node.handle(controls.elementByLogicalIndex(idx).child(l.weight)).set(idx * 1.0);
    EXPECT_EQ(node.elementIndices(controls), (std::vector<unsigned>{5, 1, 3}));

    MArrayDataHandle array = node.block().inputArrayValue(l.controls);
    EXPECT_EQ(array.elementCount(), 3u);
    // A new array handle stands on the first stored element, which is index 5 and not the lowest
    // index.
    EXPECT_EQ(array.elementIndex(), 5u);
    // jumpToElement takes a logical index, the number in the brackets of the plug's name.
    EXPECT_EQ(array.jumpToElement(3), MS::kSuccess);
    EXPECT_EQ(array.inputValue().child(l.weight).asDouble(), 3.0);
    EXPECT_NE(array.jumpToElement(2), MS::kSuccess);
    EXPECT_EQ(array.elementIndex(), 3u);  // position unchanged by the failed jump
    // jumpToArrayElement takes a position instead. Three elements have positions 0 to 2, so 3
    // fails although an element with logical index 3 exists.
    EXPECT_NE(array.jumpToArrayElement(3), MS::kSuccess);
    EXPECT_EQ(array.jumpToArrayElement(1), MS::kSuccess);
    EXPECT_EQ(array.elementIndex(), 1u);

    std::vector<unsigned> walked;
    MArrayDataHandle again = node.block().inputArrayValue(l.controls);
    // The loop calls next() after the last element too, which leaves the handle beyond the end for
    // the check that follows.
    for (unsigned k = 0; k < again.elementCount(); ++k, again.next()) walked.push_back(again.elementIndex());
    EXPECT_EQ(walked, (std::vector<unsigned>{5, 1, 3}));
    MStatus s;
    again.inputValue(&s);
    EXPECT_NE(s, MS::kSuccess);  // past the end
}

TEST(ArrayDataHandle, NestedArraysInsideCompoundElements)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    const MPlug segment = node.plug(l.controls).elementByLogicalIndex(2).child(l.segments).elementByLogicalIndex(4);
    // Writing to the inner plug creates controls[2] and, within it, segments[4].
    node.handle(segment.child(l.p1)).set(1.0, 2.0, 3.0);

    MArrayDataHandle controls = node.block().inputArrayValue(l.controls);
    ASSERT_EQ(controls.jumpToElement(2), MS::kSuccess);
    // An array handle can be made from a child's data handle, which is how code reaches an array
    // nested in a compound element.
    MArrayDataHandle segments(controls.inputValue().child(l.segments));
    ASSERT_EQ(segments.elementCount(), 1u);
    EXPECT_EQ(segments.elementIndex(), 4u);
    const MVector p = segments.inputValue().child(l.p1).asVector();
    EXPECT_EQ(p, MVector(1.0, 2.0, 3.0));
    // The same value through a plug on the block.
    EXPECT_EQ(node.block().inputValue(segment.child(l.p1)).asVector(), p);
}

TEST(ArrayDataBuilder, ChangesTakeEffectOnSet)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    node.handle(node.plug(l.controls).elementByLogicalIndex(0).child(l.weight)).set(7.0);

    MArrayDataHandle array = node.block().outputArrayValue(l.controls);
    // This builder starts with what the array already holds, hence a count of 1.
    MArrayDataBuilder builder = array.builder();
    EXPECT_EQ(builder.elementCount(), 1u);
    builder.addElement(0).child(l.weight).set(8.0);  // the existing element, as a copy
    // The next free index is used: element 0 exists, so this becomes element 1.
    MDataHandle added = builder.addLast();
    added.child(l.weight).set(9.0);
    EXPECT_EQ(builder.elementCount(), 2u);
    // The handle and the block still show the old state; the builder's two elements are visible
    // only to the builder.
    EXPECT_EQ(array.elementCount(), 1u);
    EXPECT_EQ(node.handle(node.plug(l.controls).elementByLogicalIndex(0).child(l.weight)).asDouble(), 7.0);

    ASSERT_EQ(array.set(builder), MS::kSuccess);
    EXPECT_EQ(node.elementIndices(node.plug(l.controls)), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(node.handle(node.plug(l.controls).elementByLogicalIndex(0).child(l.weight)).asDouble(), 8.0);
    EXPECT_EQ(node.handle(node.plug(l.controls).elementByLogicalIndex(1).child(l.weight)).asDouble(), 9.0);

    // A builder made from the block starts empty and replaces what was there.
    MStatus s;
    MArrayDataBuilder fresh(&node.block(), l.controls, 4, &s);
    ASSERT_EQ(s, MS::kSuccess);
    fresh.addElement(6);
    fresh.addElement(2);
    // Removing an index that is not there is an error and changes nothing.
    EXPECT_EQ(fresh.removeElement(9), MS::kFailure);
    EXPECT_EQ(fresh.removeElement(6), MS::kSuccess);
    // addLast goes one past the highest index still present: with 6 removed, 2 is the highest and
    // the new element is 3, not 7.
    EXPECT_EQ(fresh.addLast().child(l.weight).asDouble(), 0.5);  // index 3, the default
    array.set(fresh);
    // Elements 0 and 1 are gone, because set replaces the whole array and does not merge.
    EXPECT_EQ(node.elementIndices(node.plug(l.controls)), (std::vector<unsigned>{2, 3}));

    // scale is not an array, so construction reports a failure, and a builder made this way cannot
    // be committed either.
    MArrayDataBuilder notArray(&node.block(), l.scale, 1, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);
    EXPECT_NE(array.set(notArray), MS::kSuccess);
}

TEST(ArrayDataBuilder, NestedBuildersCommitInnerThenOuter)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    MArrayDataHandle groups = node.block().outputArrayValue(l.controls);
    MArrayDataBuilder outer(&node.block(), l.controls, 2);
    for (unsigned g = 0; g < 2; ++g) {
        MDataHandle group = outer.addElement(g);
        // The nested array is reached through the outer builder's element, so what is written here
        // is still outside the block.
        MArrayDataHandle segments(group.child(l.segments));
        MArrayDataBuilder inner = segments.builder();
        // Group g gets g + 1 segments, so group 0 has one and group 1 has two.
        for (unsigned k = 0; k <= g; ++k) {
            MDataHandle p = inner.addElement(k).child(l.p1);
            p.setMVector(MVector(g, k, 1.0));
            p.setClean();
        }
        // The inner builder must be committed first: it writes into the group held by the outer
        // builder, and groups.set then carries it all into the block.
        segments.set(inner);
        segments.setAllClean();
    }
    groups.set(outer);
    groups.setAllClean();

    const MPlug second = node.plug(l.controls).elementByLogicalIndex(1).child(l.segments);
    EXPECT_EQ(node.elementIndices(second), (std::vector<unsigned>{0, 1}));
    // For group 1 and segment 1 the vector written was (g, k, 1), which is (1, 1, 1).
    EXPECT_EQ(node.handle(second.elementByLogicalIndex(1).child(l.p1)).asVector(), MVector(1, 1, 1));
    // The clean flag set on a builder's element must survive both commits.
    EXPECT_TRUE(node.isClean(second.elementByLogicalIndex(1).child(l.p1)));
    EXPECT_TRUE(node.isClean(node.plug(l.controls)));
}

TEST(DataBlockClean, FlagsPerPlug)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    const MPlug controls = node.plug(l.controls);
    for (unsigned idx : {0u, 1u}) node.handle(controls.elementByLogicalIndex(idx).child(l.weight)).set(1.0);
    MDataBlock& block = node.block();

    // A value starts out dirty, even though its default can already be read.
    EXPECT_FALSE(block.isClean(l.scale));
    EXPECT_EQ(block.setClean(l.scale), MS::kSuccess);
    EXPECT_TRUE(block.isClean(node.plug(l.scale)));

    // The plug names one element, so cleaning it must leave the weight of element 0 dirty.
    const MPlug w1 = controls.elementByLogicalIndex(1).child(l.weight);
    EXPECT_EQ(block.setClean(w1), MS::kSuccess);
    EXPECT_TRUE(node.isClean(w1));
    EXPECT_FALSE(node.isClean(controls.elementByLogicalIndex(0).child(l.weight)));
    EXPECT_FALSE(block.isClean(l.weight));  // not every element's
    // Cleaning a missing element fails, and the next check makes sure that it did not create the
    // element.
    EXPECT_NE(block.setClean(controls.elementByLogicalIndex(7)), MS::kSuccess);
    EXPECT_FALSE(node.exists(controls.elementByLogicalIndex(7)));

    block.setClean(l.weight);  // every element's
    EXPECT_TRUE(block.isClean(l.weight));
    // The array keeps a flag of its own, which cleaning one child in every element does not set.
    EXPECT_FALSE(block.isClean(l.controls));

    MArrayDataHandle array = block.outputArrayValue(l.controls);
    // setAllClean covers the array itself and its elements.
    array.setAllClean();
    EXPECT_TRUE(node.isClean(controls));
    EXPECT_TRUE(node.isClean(controls.elementByLogicalIndex(0)));

    // This clears both the clean flags and the record of what has been written, while w1 stays
    // usable for the next write.
    node.resetFlags();
    EXPECT_FALSE(node.isClean(controls));
    EXPECT_FALSE(node.wasWritten(w1));
    node.handle(w1).set(2.0);
    EXPECT_TRUE(node.wasWritten(w1));
}

TEST(DataHandle, DefaultsAndConversions)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    MDataBlock& block = node.block();
    EXPECT_EQ(block.inputValue(l.scale).asDouble(), 1.0);
    EXPECT_EQ(block.inputValue(l.poseValue).asInt(), 4);  // child of a plain compound
    EXPECT_EQ(block.inputValue(l.axis).asShort(), 2);
    // Weight exists once per element, so the bare attribute names no single value. The handle
    // reads 0.0, not the default of 0.5, and the status reports the failure.
    EXPECT_EQ(block.inputValue(l.weight).asDouble(), 0.0);  // below an array: no value
    MStatus s;
    block.inputValue(l.weight, &s);
    EXPECT_EQ(s, MS::kInvalidParameter);

    MDataHandle scale = block.outputValue(l.scale);
    scale.set(1e20);
    EXPECT_EQ(scale.asShort(), 32767);  // saturated, never undefined
    EXPECT_EQ(scale.asInt(), 2147483647);
    scale.set(-2.75);
    // Conversion to an integer drops the fraction towards zero: -2.75 becomes -2, not -3.
    EXPECT_EQ(scale.asInt(), -2);
    // Any nonzero number counts as true, negative ones included.
    EXPECT_TRUE(scale.asBool());
    // -2.75 can be represented exactly as a float, so an exact comparison is fine.
    EXPECT_EQ(scale.asFloat(), -2.75f);
    EXPECT_EQ(scale.asMatrix(), MMatrix::identity);  // wrong kind: identity
    EXPECT_TRUE(scale.data().isNull());

    // A missing element is created by outputValue only.
    const MPlug e = node.plug(l.controls).elementByLogicalIndex(3);
    // Reading the missing element gives the attribute's default without adding an element to the
    // array.
    EXPECT_EQ(block.inputValue(e).child(l.weight).asDouble(), 0.5);
    EXPECT_FALSE(node.exists(e));
    block.outputValue(e).child(l.matrix).set(MMatrix::identity * 2.0);
    EXPECT_TRUE(node.exists(e));
    MFnMatrixData fn(block.inputValue(e.child(l.matrix)).data());
    // The identity times 2 has 2 on its diagonal, so the value read is the written one and not the
    // default matrix.
    EXPECT_EQ(fn.matrix()[0][0], 2.0);

    // A handle bound to nothing reads as zero, and setting it has no effect.
    MDataHandle empty;
    EXPECT_EQ(empty.asDouble(), 0.0);
    empty.set(3.0);
    EXPECT_EQ(empty.asVector(), MVector(0, 0, 0));
}

TEST(DataHandle, TypedValuesAcceptOnlyTheirDataType)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    MDataHandle table = node.block().outputValue(l.table);
    // A typed attribute has no data object until one is set.
    EXPECT_TRUE(table.data().isNull());
    MFnStringData strings;
    // The attribute was created for double arrays, so string data is refused; matching data set on
    // the same handle afterwards is accepted.
    EXPECT_EQ(table.set(strings.create("nope")), MS::kInvalidParameter);
    MDoubleArray values;
    values.append(1.0);
    values.append(2.0);
    MFnDoubleArrayData doubles;
    ASSERT_EQ(table.set(doubles.create(values)), MS::kSuccess);
    EXPECT_EQ(MFnDoubleArrayData(node.block().inputValue(l.table).data()).array().length(), 2u);
    EXPECT_EQ(table.type(), MFnData::kDoubleArray);

    MDataHandle label = node.block().outputValue(l.label);
    label.set(MString("spine"));
    EXPECT_EQ(node.block().inputValue(l.label).asString(), "spine");
    // Asking a number for its string gives an empty string, not the number as text.
    EXPECT_EQ(node.block().inputValue(l.scale).asString(), "");
}

TEST(Plug, NavigationNamesAndComparison)
{
    Layout l;
    hosttest::NodeInstance node(l.all(), "spline1");
    const MPlug controls = node.plug(l.controls);
    EXPECT_TRUE(controls.isArray());
    EXPECT_FALSE(controls.isElement());
    const MPlug element = controls.elementByLogicalIndex(2);
    EXPECT_TRUE(element.isElement());
    EXPECT_EQ(element.logicalIndex(), 2u);
    const MPlug p1 = element.child(l.segments).elementByLogicalIndex(4).child(l.p1);
    EXPECT_TRUE(p1.isChild());
    // Comparing a plug with an attribute ignores the element indices and looks only at which
    // attribute the plug names.
    EXPECT_TRUE(p1 == l.p1);
    EXPECT_FALSE(p1 == l.segments);
    const MPlug segment = p1.parent();
    EXPECT_TRUE(segment.isElement());
    EXPECT_TRUE(segment == l.segments);
    EXPECT_TRUE(segment.array().isArray());
    // Going up from segments[4] takes two steps: array() drops the index, then parent() gives the
    // controls element that holds the array.
    EXPECT_EQ(segment.array().parent(), element);
    // Plug comparison does include indices, so controls[2] and controls[3] differ.
    EXPECT_NE(segment.array().parent(), controls.elementByLogicalIndex(3));
    MStatus s;
    controls.child(l.weight, &s);  // the array plug has no children, its elements do
    EXPECT_NE(s, MS::kSuccess);
    // A scalar has no elements, so asking for one fails.
    node.plug(l.scale).elementByLogicalIndex(0, &s);
    EXPECT_NE(s, MS::kSuccess);

    // name() starts with the node's name and uses short attribute names, with an index for each
    // array level.
    EXPECT_EQ(p1.name(), "spline1.ctl[2].sg[4].p1");
    // The last argument asks for long names; the node's name is left out.
    EXPECT_EQ(p1.partialName(false, false, false, false, false, true), "controls[2].segments[4].p1");
    EXPECT_EQ(node.plug(l.poseValue).partialName(false, false, false, false, false, true), "poseValue");
    // The fifth argument asks for the full path. Without it a child of a plain compound is named
    // on its own, as in the check above.
    EXPECT_EQ(node.plug(l.poseValue).partialName(false, false, false, false, true, true), "pose.poseValue");
    // Parents that are array elements are written even without the full path, since the index is
    // needed to identify the value.
    EXPECT_EQ(element.child(l.weight).partialName(), "ctl[2].w");
}

TEST(Plug, ValuesThroughTheNodesBlock)
{
    Layout l;
    hosttest::NodeInstance node(l.all());
    MPlug w = node.plug(l.controls).elementByLogicalIndex(1).child(l.weight);
    // Setting through the plug writes into the node's block and creates element 1 on the way.
    EXPECT_EQ(w.setDouble(0.25), MS::kSuccess);
    EXPECT_EQ(node.handle(w).asDouble(), 0.25);
    EXPECT_EQ(w.asDouble(), 0.25);
    EXPECT_EQ(node.plug(l.controls).numElements(), 1u);
    // Physical index 0 is the first stored element, whose logical index is 1.
    EXPECT_EQ(node.plug(l.controls).elementByPhysicalIndex(0).logicalIndex(), 1u);
    // The matrix of this element was never set, so the plug delivers data holding the default, the
    // identity.
    MFnMatrixData fn(node.plug(l.controls).elementByLogicalIndex(1).child(l.matrix).asMObject());
    EXPECT_EQ(fn.matrix(), MMatrix::identity);
    MStatus s;
    MPlug(MObject(), l.scale).asDouble(&s);  // no node, no block
    EXPECT_NE(s, MS::kSuccess);
    MPlugArray connected;
    // Nothing was connected to this plug, so asking for its sources returns false.
    EXPECT_FALSE(w.connectedTo(connected, true, false));
}

}  // namespace
