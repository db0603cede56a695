// The flag sequence each attribute characteristics class sets, read back
// from the stand-in's record of setter calls.
#include "host_layer/attr_characteristics.h"

#include "testing/host_objects.h"

#include <maya/MFnNumericAttribute.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each characteristics class is applied to a fresh numeric attribute, and the setter calls it
// makes are compared with an expected list, in order and in number. The table stores a function
// pointer per class, so one parameterized test serves them all. The calls come from
// hosttest::attributeSetterCalls, which reports them as text such as "setKeyable 1". A separate
// test reads the resulting flags back through the attribute itself.
struct CharacteristicsCase {
    const char* name;
    void (*apply)(MFnAttribute& fn);
    std::vector<std::string> calls;
};

// Builds a default T and applies it, giving every class the same plain function signature so that
// it fits the apply pointer in the table.
template <class T>
void applyOf(MFnAttribute& fn)
{
    T().apply(fn);
}

// The core sequence of a keyable input. Most input cases add their own calls before or after it.
const std::vector<std::string> kInput = {"setStorable 1", "setKeyable 1", "setWritable 1", "setReadable 1",
                                         "setConnectable 1"};
// An output can be read and connected, but it is neither written, keyed nor stored.
const std::vector<std::string> kOutput = {"setStorable 0", "setKeyable 0", "setWritable 0", "setReadable 1",
                                          "setConnectable 1"};

// The first list is taken by value, so the shared kInput and kOutput sequences are not altered
// when they are extended.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Characteristics : public testing::TestWithParam<CharacteristicsCase> {};

TEST_P(Characteristics, SetsItsFlagsInOrder)
{
    const CharacteristicsCase& c = GetParam();
    MFnNumericAttribute fn;
    const MObject attr = fn.create("probe", "pr", MFnNumericData::kDouble);
    // Creating the attribute may record setter calls of its own. Counting them first lets the
    // comparison start at the first call made by apply().
    const size_t before = hosttest::attributeSetterCalls(attr).size();
    c.apply(fn);
    const std::vector<std::string> calls = hosttest::attributeSetterCalls(attr);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), c.calls);
}

// The position of the extra calls is part of the expectation. Array flags come before the core
// sequence on inputs but after it on outputs, and setInternal follows the core sequence unless the
// input is also an array. Reordering calls in a class therefore fails here even if the final flags
// are the same.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, Characteristics,
    testing::Values(
        CharacteristicsCase{"Input", applyOf<AttrInput>, kInput},
        CharacteristicsCase{"ArrayInput", applyOf<AttrArrayInput>, join({"setArray 1"}, kInput)},
        CharacteristicsCase{"ADBArrayInput", applyOf<AttrADBArrayInput>,
                            join({"setUsesArrayDataBuilder 1", "setArray 1"}, kInput)},
        CharacteristicsCase{"ADBArrayDeleteOnDisconnectInput", applyOf<AttrADBArrayDeleteOnDisconnectInput>,
                            join(join({"setUsesArrayDataBuilder 1", "setArray 1"}, kInput),
                                 {"setDisconnectBehavior 0"})},
        CharacteristicsCase{"InternalInput", applyOf<AttrInternalInput>, join(kInput, {"setInternal 1"})},
        CharacteristicsCase{"AppearanceInternalInput", applyOf<AttrAppearanceInternalInput>,
                            join(kInput, {"setInternal 1", "setAffectsAppearance 1"})},
        CharacteristicsCase{"ArrayInternalInput", applyOf<AttrArrayInternalInput>,
                            join({"setInternal 1", "setArray 1"}, kInput)},
        CharacteristicsCase{"ADBArrayInternalInput", applyOf<AttrADBArrayInternalInput>,
                            join({"setUsesArrayDataBuilder 1", "setInternal 1", "setArray 1"}, kInput)},
        CharacteristicsCase{"NonKeyableInput", applyOf<AttrNonKeyableInput>,
                            {"setStorable 1", "setKeyable 0", "setWritable 1", "setReadable 1", "setConnectable 1"}},
        CharacteristicsCase{"ChannelBoxInput", applyOf<AttrChannelBoxInput>,
                            {"setChannelBox 1", "setStorable 1", "setKeyable 0", "setWritable 1", "setReadable 1",
                             "setConnectable 1"}},
        CharacteristicsCase{"NonPersistentInput", applyOf<AttrNonPersistentInput>,
                            {"setStorable 0", "setKeyable 0", "setWritable 1", "setReadable 1", "setConnectable 1"}},
        CharacteristicsCase{"Output", applyOf<AttrOutput>, kOutput},
        CharacteristicsCase{"ArrayOutput", applyOf<AttrArrayOutput>, join(kOutput, {"setArray 1"})},
        CharacteristicsCase{"ADBArrayOutput", applyOf<AttrADBArrayOutput>,
                            join(kOutput, {"setArray 1", "setUsesArrayDataBuilder 1"})}),
    [](const testing::TestParamInfo<CharacteristicsCase>& info) { return info.param.name; });

TEST(Characteristics, ChannelBoxInputIsShownButNotKeyable)
{
    MFnNumericAttribute fn;
    fn.create("shown", "sh", MFnNumericData::kDouble);
    // Keyable is switched on first, so the check below proves that apply() clears it and does not
    // just inherit a default.
    fn.setKeyable(true);
    AttrChannelBoxInput().apply(fn);
    EXPECT_FALSE(fn.isKeyable());
    EXPECT_TRUE(fn.isChannelBoxFlagSet());
    EXPECT_TRUE(fn.isWritable());
}

}  // namespace
