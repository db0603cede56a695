// Data-block values, MDataBlock, MDataHandle, MArrayDataHandle and
// MArrayDataBuilder.
#include <maya/MArrayDataBuilder.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnStringData.h>
#include <maya/MPlug.h>

#include "values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace hostapi {

int DataValue::position(unsigned int logicalIndex) const { return findPosition(elements, logicalIndex); }

// Turns a logical index into a position in the list, or -1 if there is no such element. With
// logical indices 0, 2 and 5, index 2 fails the quick test, because position 2 holds 5, and the
// scan then finds it at position 1.
int findPosition(const Elements& elements, unsigned int logicalIndex)
{
    // Dense arrays built in order keep element i at position i.
    if (logicalIndex < elements.size() && elements[logicalIndex].first == logicalIndex)
        return static_cast<int>(logicalIndex);
    // The list is in order of creation, not sorted by index, so a binary search would not work.
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].first == logicalIndex) return static_cast<int>(i);
    return -1;
}

// Compares record addresses, not names, and looks at direct children only.
std::shared_ptr<DataValue> DataValue::child(const AttributeRecord* a) const
{
    for (const auto& c : children)
        if (c->attr.get() == a) return c;
    return nullptr;
}

// Builds a value for attr. With asArray true the result is an array without elements; with false
// it is a single value or one element, even if the attribute itself is an array.
std::shared_ptr<DataValue> makeValue(const std::shared_ptr<AttributeRecord>& attr, bool asArray)
{
    auto v = std::make_shared<DataValue>();
    v->attr = attr;
    v->isArray = asArray;
    // An array carries no defaults of its own; they go into its elements, which are made later
    // with asArray false.
    if (asArray) return v;
    for (int i = 0; i < 3; ++i) v->num[i] = attr->defaults[i];
    v->matrix = MMatrix(attr->defaultMatrix);
    // The default is cloned because asString and asMatrix give out references into the data
    // object, and a write through them must not alter the attribute's default.
    if (!attr->defaultData.isNull()) v->data = cloneData(attr->defaultData, nullptr);
    for (const MObject& c : attr->children) {
        auto rec = attributeOf(c);
        // Children are kept in the attribute's order, and setTriple and asDouble3 match components
        // to children by position. Unlike the value itself, a child follows its own array flag.
        v->children.push_back(makeValue(rec, rec->flags.array));
    }
    return v;
}

// The copy constructor copies the child and element pointers, so at first both trees share them;
// the loops then replace each pointer with a clone. The data member is copied as an MObject,
// without a call to cloneData.
std::shared_ptr<DataValue> cloneValue(const DataValue& v)
{
    auto out = std::make_shared<DataValue>(v);
    for (auto& c : out->children) c = cloneValue(*c);
    for (auto& e : out->elements) e.second = cloneValue(*e.second);
    return out;
}

// Expects the record of a top-level attribute; a child attribute is not in the index and gives
// null. Callers pass the front of the attribute's chain.
std::shared_ptr<DataValue> BlockRecord::root(const AttributeRecord* a) const
{
    auto it = rootIndex.find(a);
    return it == rootIndex.end() ? nullptr : roots[it->second];
}

// Builds one root per top-level attribute, in order of first appearance. Entries that are not
// attributes are skipped.
std::shared_ptr<BlockRecord> makeBlock(const std::vector<MObject>& attributes)
{
    auto block = std::make_shared<BlockRecord>();
    for (const MObject& o : attributes) {
        auto a = attributeOf(o);
        if (!a) continue;
        while (auto p = a->parentRecord()) a = p;
        // The loop above has climbed to the topmost parent, so a compound listed along with its
        // children arrives here several times and must be added once.
        if (block->rootIndex.count(a.get())) continue;
        // The size is taken before the push, which makes it the position of the new root.
        block->rootIndex[a.get()] = block->roots.size();
        block->roots.push_back(makeValue(a, a->flags.array));
    }
    return block;
}

std::shared_ptr<BlockRecord> blockOf(const MObject& node)
{
    NodeRecord* n = recordAs<NodeRecord>(node);
    return n ? n->block : nullptr;
}

namespace {

void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

}  // namespace

// Finds the value of attr, taking one index for each array on the way, outermost first. If array a
// holds array child b, indices 3 and 1 lead to element 1 of b within element 3 of a; 3 alone leads
// to the array b within that element; no index at all is an error, because a is not the last step.
// If detached is given, it tells whether the result lies outside the block.
std::shared_ptr<DataValue> resolve(BlockRecord& block, const AttributeRecord* attr,
                                   const std::vector<long long>& indices, bool create, MStatus* status,
                                   bool* detached)
{
    if (detached) *detached = false;
    if (!attr) {
        setStatus(status, MStatus(MStatus::kInvalidParameter, "No attribute"));
        return nullptr;
    }
    const std::vector<const AttributeRecord*> chain = attr->chain();
    std::shared_ptr<DataValue> cur = block.root(chain.front());
    if (!cur) {
        setStatus(status, MStatus(MStatus::kInvalidParameter, "Attribute is not in this data block"));
        return nullptr;
    }
    // Counts arrays met so far, not chain steps, because plain compounds use up no index.
    size_t arrayStep = 0;
    for (size_t k = 0; k < chain.size(); ++k) {
        if (k > 0) {
            std::shared_ptr<DataValue> next = cur->child(chain[k]);
            if (!next) {
                setStatus(status, MStatus(MStatus::kInvalidParameter, "Attribute is not in this data block"));
                return nullptr;
            }
            cur = next;
        }
        if (!cur->isArray) continue;
        // A missing index counts as -1, the same as a negative one given by the caller.
        const long long index = arrayStep < indices.size() ? indices[arrayStep] : -1;
        ++arrayStep;
        if (index < 0) {
            if (k + 1 == chain.size()) break;  // the array value itself
            setStatus(status, MStatus(MStatus::kInvalidParameter, "No element index for an array attribute"));
            return nullptr;
        }
        const unsigned int logical = static_cast<unsigned int>(index);
        const int pos = cur->position(logical);
        if (pos >= 0) {
            cur = cur->elements[static_cast<size_t>(pos)].second;
        } else {
            // The element does not exist yet, so one is made from the defaults. With create it is
            // appended to the array; otherwise it stays outside the block and lives only as long
            // as the returned pointer, so anything written to it is lost.
            auto element = makeValue(cur->attr, false);
            if (create)
                cur->elements.emplace_back(logical, element);
            else if (detached)
                *detached = true;
            cur = element;
        }
    }
    setStatus(status, MStatus::kSuccess);
    return cur;
}

namespace {

// Calls fn for each existing value of the last attribute in the chain, where v belongs to
// chain[k]. Arrays on the way branch out over their elements. If the last attribute is itself an
// array, fn gets the array value and not its elements.
void walkInstances(DataValue& v, const std::vector<const AttributeRecord*>& chain, size_t k,
                   void (*fn)(DataValue&, void*), void* ctx)
{
    if (k + 1 == chain.size()) {
        fn(v, ctx);
        return;
    }
    // An element has the same attribute as its array, so going from array to element does not
    // advance k.
    auto step = [&](DataValue& e) {
        if (auto c = e.child(chain[k + 1])) walkInstances(*c, chain, k + 1, fn, ctx);
    };
    if (v.isArray)
        for (auto& e : v.elements) step(*e.second);
    else
        step(v);
}

// Visits v first, then everything below it, elements included.
void walkAll(DataValue& v, void (*fn)(DataValue&, void*), void* ctx)
{
    fn(v, ctx);
    for (auto& c : v.children) walkAll(*c, fn, ctx);
    for (auto& e : v.elements) walkAll(*e.second, fn, ctx);
}

}  // namespace

// Creates nothing: if an array above attr has no elements, fn is not called at all.
void forEachInstance(BlockRecord& block, const AttributeRecord* attr, void (*fn)(DataValue&, void*), void* ctx)
{
    if (!attr) return;
    const auto chain = attr->chain();
    if (auto r = block.root(chain.front())) walkInstances(*r, chain, 0, fn, ctx);
}

void forEachValue(BlockRecord& block, void (*fn)(DataValue&, void*), void* ctx)
{
    for (auto& r : block.roots) walkAll(*r, fn, ctx);
}

}  // namespace hostapi

using hostapi::AttrKind;
using hostapi::DataValue;

namespace {

void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

// Gives null if the object holds no attribute record; resolve and child treat that as not found.
const hostapi::AttributeRecord* attrRecord(const MObject& o) { return hostapi::recordAs<hostapi::AttributeRecord>(o); }

// For such a value the numbers are in the children, and its own num is not the place to read or
// write them.
bool isNumericCompound(const DataValue& v)
{
    return v.attr && v.attr->kind == AttrKind::Numeric && !v.attr->children.empty();
}

// Whether num[0] is the value. A generic attribute counts as a number whatever data object it
// holds; arrays and numeric compounds do not count.
bool holdsNumber(const DataValue& v)
{
    if (v.isArray || !v.attr) return false;
    switch (v.attr->kind) {
    case AttrKind::Numeric: return v.attr->children.empty();
    case AttrKind::Unit:
    case AttrKind::Enum:
    case AttrKind::Generic: return true;
    default: return false;
    }
}

// Reads 0.0 where there is no number, so the getters built on it need no checks of their own.
double scalar(const std::shared_ptr<DataValue>& v) { return v && holdsNumber(*v) ? v->num[0] : 0.0; }

// Saturating, NaN-safe conversion of a stored number to an integer type.
template <class T>
T toInteger(double d)
{
    // NaN would fail both range tests below and reach the cast, whose result is undefined for it.
    if (std::isnan(d)) return 0;
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    // A cast of an out-of-range double is undefined too, so the ends are handled first. For int,
    // 3e9 gives 2147483647, while 2.7 reaches the cast and gives 2.
    if (d <= lo) return std::numeric_limits<T>::min();
    if (d >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

// Does nothing if the value holds no single number; the void setters have no way to report that.
// It sets written but leaves clean alone.
void setScalar(const std::shared_ptr<DataValue>& v, double d)
{
    if (!v || !holdsNumber(*v)) return;
    v->num[0] = d;
    v->written = true;
}

// Stores three numbers where asDouble3 will look for them: in the children of a numeric compound,
// or in num for a plain number. Other values are ignored.
void setTriple(const std::shared_ptr<DataValue>& v, double a, double b, double c)
{
    if (!v || v->isArray) return;
    const double x[3] = {a, b, c};
    if (isNumericCompound(*v)) {
        // A compound with two children takes a and b, and c is dropped.
        for (size_t i = 0; i < v->children.size() && i < 3; ++i) {
            v->children[i]->num[0] = x[i];
            v->children[i]->written = true;
        }
        v->written = true;
    } else if (holdsNumber(*v)) {
        for (int i = 0; i < 3; ++i) v->num[i] = x[i];
        v->written = true;
    }
}

// Whether a data object may be stored in a value of the attribute.
bool accepts(const hostapi::AttributeRecord& a, const MObject& data)
{
    // A typed attribute needs an exact match, and for plug-in data also the plug-in id if the
    // attribute names one. A generic attribute needs one matching entry in its list.
    const MFnData::Type t = hostapi::dataTypeOf(data);
    if (a.kind == AttrKind::Typed) {
        if (t != a.dataType) return false;
        if (t != MFnData::kPlugin) return true;
        auto* rec = hostapi::recordAs<hostapi::DataRecord>(data);
        return rec && rec->plugin && (!a.hasPluginId || rec->plugin->typeId() == a.pluginId);
    }
    if (a.kind == AttrKind::Generic) {
        // An empty list means no restriction.
        if (a.accepts.empty()) return true;
        // The record is null for geometry, which can therefore match only a Data entry; the other
        // two tests check for that.
        auto* rec = hostapi::recordAs<hostapi::DataRecord>(data);
        for (const hostapi::Accept& acc : a.accepts) {
            if (acc.kind == hostapi::Accept::Data && acc.type == t) return true;
            if (acc.kind == hostapi::Accept::Numeric && rec && t == MFnData::kNumeric && rec->numericType == acc.type)
                return true;
            if (acc.kind == hostapi::Accept::Plugin && rec && rec->plugin && rec->plugin->typeId().id() == acc.id)
                return true;
        }
        return false;
    }
    return false;
}

// Gives the getters that return a reference something to refer to when the handle has no value.
// There is one object per type and thread, reset on each call, so writes to it do not last and two
// references from it are the same object.
template <class T>
T& fallback()
{
    thread_local T value;
    value = T();
    return value;
}

}  // namespace

// ---- MDataHandle ----

bool MDataHandle::isNumeric() const { return v_ && (holdsNumber(*v_) || isNumericCompound(*v_)); }

// Unit values are stored as double, so they report kDouble whatever the attribute's numericType
// says.
MFnNumericData::Type MDataHandle::numericType() const
{
    if (!v_ || !v_->attr) return MFnNumericData::kInvalid;
    return v_->attr->kind == AttrKind::Unit ? MFnNumericData::kDouble : v_->attr->numericType;
}

MFnData::Type MDataHandle::type() const
{
    if (!v_ || !v_->attr) return MFnData::kInvalid;
    switch (v_->attr->kind) {
    case AttrKind::Numeric:
    case AttrKind::Unit:
    case AttrKind::Enum: return MFnData::kNumeric;
    case AttrKind::Matrix: return MFnData::kMatrix;
    case AttrKind::Typed: return v_->attr->dataType;
    // A generic attribute has no fixed data type, so the answer depends on the object held at the
    // moment.
    case AttrKind::Generic: return hostapi::dataTypeOf(v_->data);
    default: return MFnData::kInvalid;
    }
}

// The id of the object actually held takes precedence; the attribute's declared id is used when
// there is none.
MTypeId MDataHandle::typeId() const
{
    if (MPxData* d = asPluginData()) return d->typeId();
    return v_ && v_->attr ? v_->attr->pluginId : MTypeId();
}

MObject MDataHandle::attribute() const { return v_ && v_->attr ? MObject(v_->attr) : MObject(); }

bool MDataHandle::asBool() const { return scalar(v_) != 0.0; }
char MDataHandle::asChar() const { return toInteger<char>(scalar(v_)); }
short MDataHandle::asShort() const { return toInteger<short>(scalar(v_)); }
int MDataHandle::asInt() const { return toInteger<int>(scalar(v_)); }
float MDataHandle::asFloat() const { return static_cast<float>(scalar(v_)); }
double MDataHandle::asDouble() const { return scalar(v_); }
// The stored number is taken to be in internal units already, which is what setMDistance and
// setMAngle provide.
MDistance MDataHandle::asDistance() const { return MDistance(scalar(v_), MDistance::internalUnit()); }
MAngle MDataHandle::asAngle() const { return MAngle(scalar(v_), MAngle::internalUnit()); }

// For a plain number this refers to the stored components, so writing to it changes the value,
// though written is not set. For a compound it is a copy gathered from the children: later writes
// to it do not reach them, and the next call overwrites it.
double3& MDataHandle::asDouble3() const
{
    // A C array cannot be assigned the way fallback resets its object, so a whole DataValue is
    // borrowed for its scratch3.
    if (!v_) return fallback<hostapi::DataValue>().scratch3;
    if (isNumericCompound(*v_)) {
        for (int i = 0; i < 3; ++i)
            v_->scratch3[i] = static_cast<size_t>(i) < v_->children.size() ? v_->children[i]->num[0] : 0.0;
        return v_->scratch3;
    }
    if (!holdsNumber(*v_)) {
        for (double& d : v_->scratch3) d = 0.0;
        return v_->scratch3;
    }
    return v_->num;
}

MVector MDataHandle::asVector() const
{
    const double3& d = asDouble3();
    return MVector(d[0], d[1], d[2]);
}

// Refers to the stored matrix, either in the value itself or in the matrix data it holds, so
// writes take effect directly but do not set written.
MMatrix& MDataHandle::asMatrix() const
{
    if (!v_) return fallback<MMatrix>();
    if (v_->attr && v_->attr->kind != AttrKind::Matrix) {
        // A matrix held as data (typed or generic attribute).
        if (auto* rec = hostapi::recordAs<hostapi::DataRecord>(v_->data))
            if (rec->apiType == MFn::kMatrixData) return rec->matrix;
        // No matrix is held. The spare one is reset on each call so that what an earlier caller
        // wrote to it does not show up.
        v_->matrix = MMatrix();
    }
    return v_->matrix;
}

// Refers to the string inside the held data object. If there is none, the caller gets a scratch
// string that is cleared on each call and is not part of the value.
MString& MDataHandle::asString() const
{
    if (!v_) return fallback<MString>();
    if (auto* rec = hostapi::recordAs<hostapi::DataRecord>(v_->data))
        if (rec->apiType == MFn::kStringData) return rec->str;
    v_->scratchString = MString();
    return v_->scratchString;
}

MObject MDataHandle::data() { return dataObject(); }

// A matrix attribute stores a bare matrix, so a new data object is built on each call, and changes
// to that object do not reach the block. Other kinds return the held object itself.
MObject MDataHandle::dataObject() const
{
    if (!v_ || !v_->attr || v_->isArray) return MObject();
    if (v_->attr->kind == AttrKind::Matrix) {
        MFnMatrixData fn;
        return fn.create(v_->matrix);
    }
    return v_->data;
}

// The object stays the property of its record, so the caller must not delete it.
MPxData* MDataHandle::asPluginData() const
{
    if (!v_) return nullptr;
    auto* rec = hostapi::recordAs<hostapi::DataRecord>(v_->data);
    return rec ? rec->plugin : nullptr;
}

// An array has elements rather than children; move to an element first and ask that for the child.
MDataHandle MDataHandle::child(const MObject& attribute)
{
    if (!v_ || v_->isArray) return MDataHandle();
    return MDataHandle(v_->child(attrRecord(attribute)));
}

// Uses only the plug's attribute; its element indices play no part.
MDataHandle MDataHandle::child(const MPlug& plug) { return child(plug.attribute()); }

void MDataHandle::set(bool value) { setScalar(v_, value ? 1.0 : 0.0); }
void MDataHandle::set(char value) { setScalar(v_, value); }
void MDataHandle::set(short value) { setScalar(v_, value); }
void MDataHandle::set(int value) { setScalar(v_, value); }
void MDataHandle::set(float value) { setScalar(v_, value); }
void MDataHandle::set(double value) { setScalar(v_, value); }
void MDataHandle::set(double v0, double v1, double v2) { setTriple(v_, v0, v1, v2); }
void MDataHandle::set(const MVector& value) { setTriple(v_, value.x, value.y, value.z); }
// Converts to centimeters, and the setter below to radians, to match the internal units that
// asDistance and asAngle assume.
void MDataHandle::setMDistance(const MDistance& value) { setScalar(v_, value.asCentimeters()); }
void MDataHandle::setMAngle(const MAngle& value) { setScalar(v_, value.asRadians()); }

void MDataHandle::set(const MMatrix& value)
{
    if (!v_ || v_->isArray || !v_->attr) return;
    if (v_->attr->kind == AttrKind::Matrix) {
        v_->matrix = value;
        v_->written = true;
    } else if (v_->attr->kind == AttrKind::Typed || v_->attr->kind == AttrKind::Generic) {
        // Typed and generic attributes hold a matrix as a data object, so it is wrapped and passed
        // to the MObject overload, which checks whether the attribute accepts it. A refusal is not
        // reported here.
        MFnMatrixData fn;
        set(fn.create(value));
    }
}

void MDataHandle::set(const MString& value)
{
    if (!v_ || v_->isArray || !v_->attr) return;
    // Strings exist only as data objects, so other kinds of attribute ignore the call.
    if (v_->attr->kind == AttrKind::Typed || v_->attr->kind == AttrKind::Generic) {
        MFnStringData fn;
        set(fn.create(value));
    }
}

// Checks come before any change, so a refused object leaves the old value in place. The object is
// stored as given, without cloning.
MStatus MDataHandle::set(const MObject& data)
{
    if (!v_ || v_->isArray || !v_->attr) return MStatus(MStatus::kFailure, "No value to set");
    const hostapi::AttributeRecord& a = *v_->attr;
    // For a matrix attribute the numbers are copied out of the data object. A null object is
    // refused here, whereas below it clears the value.
    if (a.kind == AttrKind::Matrix) {
        auto* rec = hostapi::recordAs<hostapi::DataRecord>(data);
        if (!rec || rec->apiType != MFn::kMatrixData)
            return MStatus(MStatus::kInvalidParameter, "Not matrix data");
        v_->matrix = rec->matrix;
        v_->written = true;
        return MStatus::kSuccess;
    }
    if (a.kind != AttrKind::Typed && a.kind != AttrKind::Generic)
        return MStatus(MStatus::kInvalidParameter, "The value holds no data objects");
    if (!data.isNull() && !accepts(a, data))
        return MStatus(MStatus::kInvalidParameter, "Data type not accepted by the attribute");
    v_->data = data;
    v_->written = true;
    return MStatus::kSuccess;
}

// Null clears the value. On success an object without an owner passes to a new record, which will
// delete it, so the caller must not.
MStatus MDataHandle::setMPxData(MPxData* data)
{
    if (!data) return set(MObject());
    // The object already belongs to a record. That record is stored again, because a second one
    // would delete the same object twice.
    if (hostapi::DataRecord* owner = hostapi::DataRecord::ownerOf(data))
        return set(MObject(owner->shared_from_this()));
    if (!v_ || !v_->attr) return MStatus(MStatus::kFailure, "No value to set");
    // Check before adopting, so that a refused object stays the caller's.
    const hostapi::AttributeRecord& a = *v_->attr;
    // Repeats the plug-in rules of accepts, which cannot be used yet because it needs a record.
    // Keep the two in step: if the final set refused what passed here, the new record would go
    // away and delete the caller's object.
    const bool typedOk = a.kind == AttrKind::Typed && a.dataType == MFnData::kPlugin &&
                         (!a.hasPluginId || data->typeId() == a.pluginId);
    bool genericOk = a.kind == AttrKind::Generic && a.accepts.empty();
    // The loop runs for other kinds as well, but genericOk is tested together with the kind below.
    for (const hostapi::Accept& acc : a.accepts)
        if (acc.kind == hostapi::Accept::Plugin && acc.id == data->typeId().id()) genericOk = true;
    if (!typedOk && !(a.kind == AttrKind::Generic && genericOk))
        return MStatus(MStatus::kInvalidParameter, "Data type not accepted by the attribute");
    auto rec = std::make_shared<hostapi::DataRecord>(MFn::kPluginData);
    rec->adopt(data);
    return set(MObject(rec));
}

// Replaces the whole value with a copy of the source, children and elements included. The
// attributes must be the same or at least of the same kind.
MStatus MDataHandle::copy(const MDataHandle& source)
{
    if (!v_ || !source.v_) return MStatus::kFailure;
    if (v_->attr != source.v_->attr && (!v_->attr || !source.v_->attr || v_->attr->kind != source.v_->attr->kind))
        return MStatus(MStatus::kInvalidParameter, "Handles of different kinds");
    // The clone is complete before the target is overwritten, so the source is read intact even if
    // it is the same value.
    auto copied = hostapi::cloneValue(*source.v_);
    // The assignment overwrites every field, so the target's attribute is saved and put back. The
    // clean flag comes from the source, while written is set.
    const auto attr = v_->attr;
    *v_ = *copied;
    v_->attr = attr;
    v_->written = true;
    return MStatus::kSuccess;
}

// Marks this one value; children and elements keep their own flags.
void MDataHandle::setClean()
{
    if (v_) v_->clean = true;
}

// ---- MDataBlock ----

namespace {

// Does not ask resolve whether the value is detached, so reading a missing element succeeds and
// shows the defaults.
std::shared_ptr<DataValue> lookup(const std::shared_ptr<hostapi::BlockRecord>& block, const MObject& attribute,
                                  const std::vector<long long>& indices, bool create, MStatus* status)
{
    if (!block) {
        setStatus(status, MStatus(MStatus::kFailure, "No data block"));
        return nullptr;
    }
    return hostapi::resolve(*block, attrRecord(attribute), indices, create, status);
}

// A value that is not an array turns the success already in s into an error. If v is null, the
// error from the lookup stands.
MArrayDataHandle arrayHandle(std::shared_ptr<DataValue> v, MStatus* status)
{
    if (v && !v->isArray) {
        setStatus(status, MStatus(MStatus::kInvalidParameter, "Not an array attribute"));
        v.reset();
    }
    return MArrayDataHandle(std::move(v));
}

}  // namespace

// Does not create elements: a plug to a missing one gets a temporary with default values, and
// reading leaves the array as it was.
MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* s)
{
    return MDataHandle(lookup(rec_, plug.attribute(), plug.indices(), false, s));
}

// No indices are passed, so this fails for an attribute below an array and gives the array value
// itself for an array attribute.
MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* s)
{
    return MDataHandle(lookup(rec_, attribute, {}, false, s));
}

// Missing elements along the plug are appended to their arrays, so what is written through the
// handle stays in the block.
MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* s)
{
    return MDataHandle(lookup(rec_, plug.attribute(), plug.indices(), true, s));
}

MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* s)
{
    return MDataHandle(lookup(rec_, attribute, {}, true, s));
}

// The plug must address the array as a whole. With an index for the last array, the lookup ends at
// an element, which is not an array, and is refused.
MArrayDataHandle MDataBlock::inputArrayValue(const MPlug& plug, MStatus* s)
{
    return arrayHandle(lookup(rec_, plug.attribute(), plug.indices(), false, s), s);
}

MArrayDataHandle MDataBlock::inputArrayValue(const MObject& attribute, MStatus* s)
{
    return arrayHandle(lookup(rec_, attribute, {}, false, s), s);
}

MArrayDataHandle MDataBlock::outputArrayValue(const MPlug& plug, MStatus* s)
{
    return arrayHandle(lookup(rec_, plug.attribute(), plug.indices(), true, s), s);
}

MArrayDataHandle MDataBlock::outputArrayValue(const MObject& attribute, MStatus* s)
{
    return arrayHandle(lookup(rec_, attribute, {}, true, s), s);
}

MStatus MDataBlock::setClean(const MPlug& plug)
{
    MStatus s;
    if (!rec_) return MStatus::kFailure;
    // Only an existing value can be marked.
    bool detached = false;
    auto v = hostapi::resolve(*rec_, attrRecord(plug.attribute()), plug.indices(), false, &s, &detached);
    if (!v) return s;
    // The value is a temporary; marking it would have no effect on the block.
    if (detached) return MStatus(MStatus::kInvalidParameter, "No such element");
    v->clean = true;
    return MStatus::kSuccess;
}

// Marks the attribute in every existing element of the arrays above it. An array above it that is
// empty leaves nothing to mark, and that still counts as success.
MStatus MDataBlock::setClean(const MObject& attribute)
{
    if (!rec_) return MStatus::kFailure;
    const auto* a = attrRecord(attribute);
    if (!a || !rec_->root(a->chain().front())) return MStatus(MStatus::kInvalidParameter, "Attribute is not in this data block");
    hostapi::forEachInstance(*rec_, a, [](DataValue& v, void*) { v.clean = true; }, nullptr);
    return MStatus::kSuccess;
}

// An element that does not exist is not clean, although resolve supplies a value for it.
bool MDataBlock::isClean(const MPlug& plug)
{
    if (!rec_) return false;
    bool detached = false;
    auto v = hostapi::resolve(*rec_, attrRecord(plug.attribute()), plug.indices(), false, nullptr, &detached);
    return v && !detached && v->clean;
}

// True if at least one instance exists and all of them are clean: with flags true, true and false
// the answer is false. No instance at all is an error, unlike in setClean.
bool MDataBlock::isClean(const MObject& attribute, MStatus* s)
{
    if (!rec_) {
        setStatus(s, MStatus::kFailure);
        return false;
    }
    // forEachInstance takes a plain function pointer, so the lambda cannot capture anything and
    // the counts travel through ctx.
    struct Tally {
        int seen = 0;
        bool all = true;
    } tally;
    hostapi::forEachInstance(*rec_, attrRecord(attribute),
                             [](DataValue& v, void* ctx) {
                                 auto* t = static_cast<Tally*>(ctx);
                                 ++t->seen;
                                 t->all = t->all && v.clean;
                             },
                             &tally);
    setStatus(s, tally.seen ? MStatus::kSuccess : MStatus(MStatus::kInvalidParameter, "No such value"));
    return tally.seen > 0 && tally.all;
}

// ---- MArrayDataHandle ----

MArrayDataHandle::MArrayDataHandle(const MDataHandle& in, MStatus* s)
{
    // The handle shares the array with the block. If in is not an array, arr_ stays empty and the
    // methods report failure.
    if (in.value() && in.value()->isArray) {
        arr_ = in.value();
        setStatus(s, MStatus::kSuccess);
    } else {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Not an array value"));
    }
}

// pos_ is a place in the list, not a logical index, and may be one past the end after next.
MDataHandle MArrayDataHandle::inputValue(MStatus* s)
{
    if (!arr_ || pos_ >= arr_->elements.size()) {
        setStatus(s, MStatus(MStatus::kFailure, "No current element"));
        return MDataHandle();
    }
    setStatus(s, MStatus::kSuccess);
    return MDataHandle(arr_->elements[pos_].second);
}

// Moves to no new element and creates none, so it is the same as inputValue; new elements are
// added through a builder.
MDataHandle MArrayDataHandle::outputValue(MStatus* s) { return inputValue(s); }

// Elements are built with asArray false, so an element is not itself an array. Nested arrays are
// children of an element.
MArrayDataHandle MArrayDataHandle::inputArrayValue(MStatus* s)
{
    setStatus(s, MStatus(MStatus::kFailure, "Elements are not arrays"));
    return MArrayDataHandle(std::shared_ptr<DataValue>());
}

MArrayDataHandle MArrayDataHandle::outputArrayValue(MStatus* s) { return inputArrayValue(s); }

// Steps past the last element before it reports failure. With three elements, starting at the
// first, two calls succeed; the third fails and leaves no current element.
MStatus MArrayDataHandle::next()
{
    if (!arr_ || pos_ >= arr_->elements.size()) return MStatus::kFailure;
    ++pos_;
    return pos_ < arr_->elements.size() ? MStatus::kSuccess : MStatus::kFailure;
}

// Counts existing elements. With sparse indices this is not the highest index plus one.
unsigned int MArrayDataHandle::elementCount(MStatus* s)
{
    setStatus(s, arr_ ? MStatus::kSuccess : MStatus::kFailure);
    return arr_ ? static_cast<unsigned int>(arr_->elements.size()) : 0u;
}

// Returns the logical index of the current element, or UINT_MAX if there is none.
unsigned int MArrayDataHandle::elementIndex(MStatus* s)
{
    if (!arr_ || pos_ >= arr_->elements.size()) {
        setStatus(s, MStatus(MStatus::kFailure, "No current element"));
        return UINT_MAX;
    }
    setStatus(s, MStatus::kSuccess);
    return arr_->elements[pos_].first;
}

// Takes a logical index, while jumpToArrayElement takes a position: with elements 4 and 9, index 9
// and position 1 are the same place. If the jump fails, the current position is kept.
MStatus MArrayDataHandle::jumpToElement(unsigned int index)
{
    const int pos = arr_ ? arr_->position(index) : -1;
    if (pos < 0) return MStatus(MStatus::kInvalidParameter, "No element at this logical index");
    pos_ = static_cast<unsigned int>(pos);
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int position)
{
    if (!arr_ || position >= arr_->elements.size())
        return MStatus(MStatus::kInvalidParameter, "No element at this position");
    pos_ = position;
    return MStatus::kSuccess;
}

// Marks the array value only; setAllClean covers everything below it too.
MStatus MArrayDataHandle::setClean()
{
    if (!arr_) return MStatus::kFailure;
    arr_->clean = true;
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::setAllClean()
{
    if (!arr_) return MStatus::kFailure;
    struct Local {
        static void mark(DataValue& v)
        {
            v.clean = true;
            for (auto& c : v.children) mark(*c);
            for (auto& e : v.elements) mark(*e.second);
        }
    };
    Local::mark(*arr_);
    return MStatus::kSuccess;
}

// Hands out a copy of the current elements with their logical indices. Edits in the builder are
// not seen in the block until the result is passed to set.
MArrayDataBuilder MArrayDataHandle::builder(MStatus* s)
{
    if (!arr_) {
        setStatus(s, MStatus::kFailure);
        return MArrayDataBuilder(std::shared_ptr<hostapi::ArrayStage>());
    }
    auto stage = std::make_shared<hostapi::ArrayStage>();
    stage->attr = arr_->attr;
    for (const auto& e : arr_->elements) stage->elements.emplace_back(e.first, hostapi::cloneValue(*e.second));
    setStatus(s, MStatus::kSuccess);
    return MArrayDataBuilder(stage);
}

// Replaces all elements, so those removed from the builder disappear, and handles to the old ones
// no longer refer to the block. The pointers are copied, not the values: a handle obtained from
// the builder writes into the block after this call.
MStatus MArrayDataHandle::set(const MArrayDataBuilder& builder)
{
    const auto& stage = builder.stage();
    if (!arr_ || !stage) return MStatus::kFailure;
    // The elements were built for their attribute's layout, so the builder must come from the very
    // same attribute.
    if (stage->attr != arr_->attr) return MStatus(MStatus::kInvalidParameter, "Builder of another attribute");
    arr_->elements = stage->elements;
    arr_->written = true;
    // The new list may be shorter than the old one, so the old position could lie past its end.
    pos_ = 0;
    return MStatus::kSuccess;
}

// ---- MArrayDataBuilder ----

namespace {

// Starts an empty stage. If the attribute is not an array the builder gets none, and its methods
// then fail.
std::shared_ptr<hostapi::ArrayStage> newStage(const MObject& attribute, MStatus* s)
{
    auto a = hostapi::attributeOf(attribute);
    if (!a || !a->flags.array) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Not an array attribute"));
        return nullptr;
    }
    auto stage = std::make_shared<hostapi::ArrayStage>();
    stage->attr = a;
    setStatus(s, MStatus::kSuccess);
    return stage;
}

}  // namespace

// The block and the size are ignored. The builder starts empty, so setting it drops existing
// elements; MArrayDataHandle::builder is the way to keep them.
MArrayDataBuilder::MArrayDataBuilder(MDataBlock*, const MObject& attribute, unsigned int, MStatus* s)
    : stage_(newStage(attribute, s))
{
}

MArrayDataBuilder::MArrayDataBuilder(const MObject& attribute, unsigned int, MStatus* s)
    : stage_(newStage(attribute, s))
{
}

// An existing element is returned with its current values and not reset; a new one starts from the
// defaults and goes to the end of the list.
MDataHandle MArrayDataBuilder::addElement(unsigned int index, MStatus* s)
{
    if (!stage_) {
        setStatus(s, MStatus::kFailure);
        return MDataHandle();
    }
    const int pos = hostapi::findPosition(stage_->elements, index);
    if (pos >= 0) {
        setStatus(s, MStatus::kSuccess);
        return MDataHandle(stage_->elements[static_cast<size_t>(pos)].second);
    }
    auto v = hostapi::makeValue(stage_->attr, false);
    stage_->elements.emplace_back(index, v);
    setStatus(s, MStatus::kSuccess);
    return MDataHandle(v);
}

// Uses the highest logical index plus one, not the count: after elements 0 and 7 the new one is 8,
// and in an empty list it is 0. Without a stage, addElement reports the failure.
MDataHandle MArrayDataBuilder::addLast(MStatus* s)
{
    unsigned int next = 0;
    if (stage_)
        for (const auto& e : stage_->elements) next = std::max(next, e.first + 1);
    return addElement(next, s);
}

MArrayDataHandle MArrayDataBuilder::addElementArray(unsigned int, MStatus* s)
{
    setStatus(s, MStatus(MStatus::kFailure, "Elements are not arrays"));
    return MArrayDataHandle(std::shared_ptr<DataValue>());
}

MArrayDataHandle MArrayDataBuilder::addLastArray(MStatus* s) { return addElementArray(0, s); }

// The other elements keep their logical indices but may move up in position: removing 0 from 0, 1
// and 2 puts index 1 at position 0.
MStatus MArrayDataBuilder::removeElement(unsigned int index)
{
    if (!stage_) return MStatus::kFailure;
    for (auto it = stage_->elements.begin(); it != stage_->elements.end(); ++it)
        if (it->first == index) {
            stage_->elements.erase(it);
            return MStatus::kSuccess;
        }
    return MStatus(MStatus::kFailure, "No element at this logical index");
}

unsigned int MArrayDataBuilder::elementCount(MStatus* s) const
{
    setStatus(s, stage_ ? MStatus::kSuccess : MStatus::kFailure);
    return stage_ ? static_cast<unsigned int>(stage_->elements.size()) : 0u;
}

// Neither this nor setGrowSize reserves anything, since the list grows as elements are added; they
// just report whether there is a stage.
MStatus MArrayDataBuilder::growArray(unsigned int) { return stage_ ? MStatus::kSuccess : MStatus::kFailure; }
MStatus MArrayDataBuilder::setGrowSize(unsigned int) { return stage_ ? MStatus::kSuccess : MStatus::kFailure; }
