// The stand-in declares what the library leans on as the host does: a data
// handle's child and data are not const, so library code that reads an
// element's children through a const handle fails to compile here as it
// would against the host.
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

template <typename Handle, typename Key, typename = void>
struct ChildOnConst : std::false_type {};
template <typename Handle, typename Key>
struct ChildOnConst<Handle, Key, std::void_t<decltype(std::declval<const Handle&>().child(std::declval<const Key&>()))>>
    : std::true_type {};

template <typename Handle, typename = void>
struct DataOnConst : std::false_type {};
template <typename Handle>
struct DataOnConst<Handle, std::void_t<decltype(std::declval<const Handle&>().data())>> : std::true_type {};

TEST(HostDeclarations, DataHandleChildAndDataAreNotConst)
{
    static_assert(!ChildOnConst<MDataHandle, MObject>::value, "MDataHandle::child(const MObject&) is not const");
    static_assert(!ChildOnConst<MDataHandle, MPlug>::value, "MDataHandle::child(const MPlug&) is not const");
    static_assert(!DataOnConst<MDataHandle>::value, "MDataHandle::data() is not const");
    // A non-const handle reads them; an empty one gives empty results.
    MDataHandle handle;
    EXPECT_TRUE(handle.data().isNull());
    EXPECT_TRUE(handle.child(MObject()).data().isNull());
}

}  // namespace
