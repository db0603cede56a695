// MPlug and MPlugArray: places on a node, values through its data block.
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include "values.h"

#include <climits>
#include <mutex>

namespace hostapi {

namespace {
// Guards g_query alone. The lock covers only the copying of the pointer, so the query itself runs
// with the mutex free.
std::mutex g_query_mutex;
ConnectionQuery g_query = nullptr;
}  // namespace

// Passing null removes the query, after which connectedTo finds no connections for any plug.
void setConnectionQuery(ConnectionQuery query)
{
    std::lock_guard<std::mutex> lock(g_query_mutex);
    g_query = query;
}

// Hands back a copy taken under the lock. The caller tests and calls that copy, so a concurrent
// setConnectionQuery cannot change it between the test and the call.
ConnectionQuery connectionQuery()
{
    std::lock_guard<std::mutex> lock(g_query_mutex);
    return g_query;
}

}  // namespace hostapi

using hostapi::AttributeRecord;

namespace {

void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

const AttributeRecord* attrOf(const MObject& o) { return hostapi::recordAs<AttributeRecord>(o); }

// Yields an empty string when the object holds no node record, so a name can still be built for a
// plug without a node.
std::string nodeName(const MObject& node)
{
    auto* n = hostapi::recordAs<hostapi::NodeRecord>(node);
    return n ? n->name : std::string();
}

}  // namespace

// indices_ gets one slot for each array attribute on the chain from the root down to this
// attribute, and -1 means that no element is chosen at that level. If the object holds no
// attribute record, the plug stays null and the node is not stored either.
MPlug::MPlug(const MObject& node, const MObject& attribute)
{
    const AttributeRecord* a = attrOf(attribute);
    if (!a) return;
    node_ = node;
    attr_ = attribute;
    for (const AttributeRecord* c : a->chain())
        if (c->flags.array) indices_.push_back(-1);
}

bool MPlug::isNull(MStatus* s) const
{
    setStatus(s, MStatus::kSuccess);
    return attr_.isNull();
}

MObject MPlug::attribute(MStatus* s) const
{
    setStatus(s, attr_.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return attr_;
}

MObject MPlug::node(MStatus* s) const
{
    setStatus(s, node_.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return node_;
}

MString MPlug::name(MStatus* s) const { return partialName(true, false, false, false, false, false, s); }

// The unnamed flags are ignored. Take an array a with a child b and indices_ {3}: the result is
// a[3].b, because the walk starts at a even without the full path. A plain compound c with a child
// d gives d alone, or c.d when the full path is asked for.
MString MPlug::partialName(bool includeNodeName, bool, bool, bool, bool useFullAttributePath, bool useLongNames,
                           MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    if (!a) {
        setStatus(s, MStatus::kFailure);
        return MString();
    }
    const auto chain = a->chain();
    // Without the full path, start at the topmost array above the attribute
    // (its index is needed to name the place), else at the attribute itself.
    size_t first = chain.size() - 1;
    if (!useFullAttributePath) {
        // The bound leaves out the last attribute, which is already the default start. The first
        // hit is the outermost array, so no index is dropped from the name.
        for (size_t k = 0; k + 1 < chain.size(); ++k)
            if (chain[k]->flags.array) {
                first = k;
                break;
            }
    } else {
        first = 0;
    }
    std::string out;
    size_t arrayStep = 0;
    for (size_t k = 0; k < chain.size(); ++k) {
        const bool isArray = chain[k]->flags.array;
        // indices_ has slots only for array levels, so arrayStep counts those apart from k. A slot
        // that is not there reads as -1.
        const long long index = isArray && arrayStep < indices_.size() ? indices_[arrayStep] : -1;
        if (isArray) ++arrayStep;
        if (k < first) continue;
        if (!out.empty()) out += ".";
        out += useLongNames ? chain[k]->name : chain[k]->shortName;
        // An index of -1 adds no brackets, which is how a whole array differs in text from one of
        // its elements.
        if (index >= 0) out += "[" + std::to_string(index) + "]";
    }
    if (includeNodeName) out = nodeName(node_) + "." + out;
    setStatus(s, MStatus::kSuccess);
    return MString(out);
}

// True for the array as a whole only. Choosing an element makes the last index non-negative, and
// the same attribute then answers through isElement instead. The last slot belongs to attr_
// because attr_ ends the chain.
bool MPlug::isArray(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    setStatus(s, a ? MStatus::kSuccess : MStatus::kFailure);
    return a && a->flags.array && !indices_.empty() && indices_.back() < 0;
}

bool MPlug::isElement(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    setStatus(s, a ? MStatus::kSuccess : MStatus::kFailure);
    return a && a->flags.array && !indices_.empty() && indices_.back() >= 0;
}

// Looks at the attribute and not at the indices, so a whole array of compounds and one of its
// elements both answer true.
bool MPlug::isCompound(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    setStatus(s, a ? MStatus::kSuccess : MStatus::kFailure);
    return a && a->isCompound();
}

bool MPlug::isChild(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    setStatus(s, a ? MStatus::kSuccess : MStatus::kFailure);
    return a && a->parentRecord() != nullptr;
}

unsigned int MPlug::logicalIndex(MStatus* s) const
{
    if (!isElement()) {
        setStatus(s, MStatus(MStatus::kFailure, "Not an array element"));
        // Zero is a valid logical index, so failure is told by the largest unsigned value.
        return UINT_MAX;
    }
    setStatus(s, MStatus::kSuccess);
    return static_cast<unsigned int>(indices_.back());
}

// Fills the open last slot in a copy and leaves the outer indices alone. The data block is not
// consulted, so the element need not exist yet; a setter on the returned plug asks for it to be
// created.
MPlug MPlug::elementByLogicalIndex(unsigned int logicalIndex, MStatus* s) const
{
    if (!isArray()) {
        setStatus(s, MStatus(MStatus::kFailure, "Not an array plug"));
        return MPlug();
    }
    MPlug p(*this);
    p.indices_.back() = logicalIndex;
    setStatus(s, MStatus::kSuccess);
    return p;
}

namespace {

// The shared path from a plug to its stored value. Readers pass create as false and setters pass
// true. A node without a data block fails here, before resolve is called.
std::shared_ptr<hostapi::DataValue> valueOf(const MObject& node, const MObject& attr,
                                            const std::vector<long long>& indices, bool create, MStatus* s)
{
    auto block = hostapi::blockOf(node);
    if (!block) {
        setStatus(s, MStatus(MStatus::kFailure, "The plug's node has no data block"));
        return nullptr;
    }
    // resolve reports through this flag, but nothing here reads it afterwards.
    bool detached = false;
    auto v = hostapi::resolve(*block, attrOf(attr), indices, create, s, &detached);
    return v;
}

}  // namespace

// Turns a position among the stored elements into a logical index. If the block holds elements 2
// and 7, physical index 1 gives the plug for element [7]. Any failed lookup ends as
// kInvalidParameter, replacing the status that valueOf set.
MPlug MPlug::elementByPhysicalIndex(unsigned int physicalIndex, MStatus* s) const
{
    if (!isArray()) {
        setStatus(s, MStatus(MStatus::kFailure, "Not an array plug"));
        return MPlug();
    }
    auto v = valueOf(node_, attr_, indices_, false, s);
    if (!v || !v->isArray || physicalIndex >= v->elements.size()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "No element at this position"));
        return MPlug();
    }
    return elementByLogicalIndex(v->elements[physicalIndex].first, s);
}

// Counts the stored elements, not the highest index plus one: elements 2 and 7 count as two. If no
// value is found the result is 0 and the status is the one left by valueOf.
unsigned int MPlug::numElements(MStatus* s) const
{
    if (!isArray()) {
        setStatus(s, MStatus(MStatus::kFailure, "Not an array plug"));
        return 0;
    }
    auto v = valueOf(node_, attr_, indices_, false, s);
    return v && v->isArray ? static_cast<unsigned int>(v->elements.size()) : 0u;
}

// Undoes elementByLogicalIndex by reopening the last slot. Indices of outer arrays stay, so the
// array is still the one inside the same outer element.
MPlug MPlug::array(MStatus* s) const
{
    if (!isElement()) {
        setStatus(s, MStatus(MStatus::kFailure, "Not an array element"));
        return MPlug();
    }
    MPlug p(*this);
    p.indices_.back() = -1;
    setStatus(s, MStatus::kSuccess);
    return p;
}

MPlug MPlug::parent(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    auto parentAttr = a ? a->parentRecord() : nullptr;
    if (!parentAttr) {
        setStatus(s, MStatus(MStatus::kFailure, "Not a child plug"));
        return MPlug();
    }
    MPlug p(*this);
    p.attr_ = MObject(parentAttr);
    // Keeps one slot per array level. From a[3].b[5], dropping 5 leaves {3} for the parent a[3];
    // if 5 stayed, the parent would take it for its own index.
    if (a->flags.array) p.indices_.pop_back();
    setStatus(s, MStatus::kSuccess);
    return p;
}

unsigned int MPlug::numChildren(MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    setStatus(s, a ? MStatus::kSuccess : MStatus::kFailure);
    return a ? static_cast<unsigned int>(a->children.size()) : 0u;
}

// The reverse of parent. A whole array is refused because its children exist only under a chosen
// element. A child that is itself an array adds an open slot, so {3} becomes {3, -1}.
MPlug MPlug::child(const MObject& attribute, MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    const AttributeRecord* c = attrOf(attribute);
    if (!a || !c || a->childIndex(c) < 0 || isArray()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Not a child of this plug"));
        return MPlug();
    }
    MPlug p(*this);
    p.attr_ = attribute;
    if (c->flags.array) p.indices_.push_back(-1);
    setStatus(s, MStatus::kSuccess);
    return p;
}

MPlug MPlug::child(unsigned int index, MStatus* s) const
{
    const AttributeRecord* a = attrOf(attr_);
    if (!a || index >= a->children.size()) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "No such child"));
        return MPlug();
    }
    // Goes through the other overload so that the whole-array check and the extra index slot apply
    // here too.
    return child(a->children[index], s);
}

// The caller's array is emptied first, so old entries never count as connections. With no query
// installed the status is still success and the answer is false.
bool MPlug::connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* s) const
{
    array.clear();
    if (hostapi::ConnectionQuery q = hostapi::connectionQuery()) q(*this, asDst, asSrc, array);
    setStatus(s, MStatus::kSuccess);
    return array.length() > 0;
}

bool MPlug::isConnected(MStatus* s) const
{
    MPlugArray a;
    return connectedTo(a, true, true, s);
}

// Asks with asDst alone, and isSource with asSrc alone, while isConnected asks with both. The
// plugs found go into a scratch array and are dropped.
bool MPlug::isDestination(MStatus* s) const
{
    MPlugArray a;
    return connectedTo(a, true, false, s);
}

bool MPlug::isSource(MStatus* s) const
{
    MPlugArray a;
    return connectedTo(a, false, true, s);
}

MObject MPlug::asMObject(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return v ? MDataHandle(v).data() : MObject();
}

double MPlug::asDouble(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return MDataHandle(v).asDouble();
}

// Reads through asDouble and narrows, so large or finely divided values lose precision.
float MPlug::asFloat(MStatus* s) const { return static_cast<float>(asDouble(s)); }

int MPlug::asInt(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return MDataHandle(v).asInt();
}

short MPlug::asShort(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return MDataHandle(v).asShort();
}

bool MPlug::asBool(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return MDataHandle(v).asBool();
}

MString MPlug::asString(MStatus* s) const
{
    auto v = valueOf(node_, attr_, indices_, false, s);
    return MDataHandle(v).asString();
}

namespace {

// Asks resolve to create the place if needed and returns its status when no value comes back. Once
// there is a value, the result is success whatever the handle's set does.
template <class T>
MStatus setThrough(const MObject& node, const MObject& attr, const std::vector<long long>& indices, const T& value)
{
    MStatus s;
    auto v = valueOf(node, attr, indices, true, &s);
    if (!v) return s;
    MDataHandle(v).set(value);
    return MStatus::kSuccess;
}

}  // namespace

MStatus MPlug::setDouble(double value) { return setThrough(node_, attr_, indices_, value); }
MStatus MPlug::setFloat(float value) { return setThrough(node_, attr_, indices_, value); }
MStatus MPlug::setInt(int value) { return setThrough(node_, attr_, indices_, value); }
MStatus MPlug::setShort(short value) { return setThrough(node_, attr_, indices_, value); }
MStatus MPlug::setBool(bool value) { return setThrough(node_, attr_, indices_, value); }
MStatus MPlug::setString(const MString& value) { return setThrough(node_, attr_, indices_, value); }

// Kept apart from setThrough because here the status of the handle's own set is passed on to the
// caller.
MStatus MPlug::setMObject(const MObject& value)
{
    MStatus s;
    auto v = valueOf(node_, attr_, indices_, true, &s);
    if (!v) return s;
    return MDataHandle(v).set(value);
}

// The indices count as well, so two elements of one array are different plugs.
bool MPlug::operator==(const MPlug& other) const
{
    return node_ == other.node_ && attr_ == other.attr_ && indices_ == other.indices_;
}

// Compares the attribute only: elements [2] and [5] of one array both match it, on any node. A
// null plug matches nothing, not even a null attribute.
bool MPlug::operator==(const MObject& attribute) const { return !attr_.isNull() && attr_ == attribute; }

MStatus MPlugArray::insert(const MPlug& plug, unsigned int index)
{
    // An index equal to the length is allowed and appends; remove needs an existing position.
    if (index > v_.size()) return MStatus::kFailure;
    v_.insert(v_.begin() + index, plug);
    return MStatus::kSuccess;
}

MStatus MPlugArray::remove(unsigned int index)
{
    if (index >= v_.size()) return MStatus::kFailure;
    v_.erase(v_.begin() + index);
    return MStatus::kSuccess;
}
