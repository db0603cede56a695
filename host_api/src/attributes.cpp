// The attribute function sets over AttributeRecord, and injected failures of
// attribute creation.
#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>

#include "records.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace hostapi {

namespace {

// Guards both failure tables below.
std::mutex g_attr_fail_mutex;
// Failure codes by long attribute name. The key "*" applies to names without an entry of their
// own.
std::map<std::string, MStatus::MStatusCode> g_create_fails;
std::map<std::string, MStatus::MStatusCode> g_add_fails;

// An entry for the exact name wins over "*". The status is written only when an entry is found, so
// a caller's status stays as it was otherwise. The table arrives by reference and is read only
// under the lock.
bool injected(const std::map<std::string, MStatus::MStatusCode>& table, const MString& name, MStatus* status)
{
    std::lock_guard<std::mutex> lock(g_attr_fail_mutex);
    auto it = table.find(name.str());
    if (it == table.end()) it = table.find("*");
    if (it == table.end()) return false;
    if (status) *status = MStatus(it->second);
    return true;
}

}  // namespace

// newAttribute asks this first, before it looks at the names or makes a record.
bool createFails(const MString& longName, MStatus* status) { return injected(g_create_fails, longName, status); }
bool addFails(const MString& longName, MStatus* status) { return injected(g_add_fails, longName, status); }

// A second call for the same name replaces the earlier code. The entry stays in force until
// clearAttributeFails.
void setCreateFails(const std::string& longName, MStatus::MStatusCode code)
{
    std::lock_guard<std::mutex> lock(g_attr_fail_mutex);
    g_create_fails[longName] = code;
}

void setAddFails(const std::string& longName, MStatus::MStatusCode code)
{
    std::lock_guard<std::mutex> lock(g_attr_fail_mutex);
    g_add_fails[longName] = code;
}

void clearAttributeFails()
{
    std::lock_guard<std::mutex> lock(g_attr_fail_mutex);
    g_create_fails.clear();
    g_add_fails.clear();
}

// Null when the record is of another type, so callers can use it as a test for being an attribute.
std::shared_ptr<AttributeRecord> attributeOf(const MObject& o)
{
    return std::dynamic_pointer_cast<AttributeRecord>(o.record());
}

// Outermost ancestor first and this record last: for c inside b inside a the result is a, b, c.
// The pointers do not own the records, so the attributes must be kept alive elsewhere while the
// list is in use.
std::vector<const AttributeRecord*> AttributeRecord::chain() const
{
    std::vector<const AttributeRecord*> out{this};
    for (auto p = parentRecord(); p; p = p->parentRecord()) out.insert(out.begin(), p.get());
    return out;
}

// Compares by identity and not by name, and returns -1 when the record is not a direct child.
int AttributeRecord::childIndex(const AttributeRecord* child) const
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].record().get() == child) return static_cast<int>(i);
    return -1;
}

}  // namespace hostapi

using hostapi::AttrKind;
using hostapi::AttributeRecord;

namespace {

// Callers may pass null when they do not want a status.
void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

// Common start of every create: injected failure, names; the new record.
std::shared_ptr<AttributeRecord> newAttribute(MFn::Type type, AttrKind kind, const MString& fullName,
                                              const MString& briefName, MStatus* status)
{
    // The injected failure is tested before the name, so an entry for "*" also applies to an empty
    // name.
    MStatus s;
    if (hostapi::createFails(fullName, &s)) {
        setStatus(status, s);
        return nullptr;
    }
    if (fullName.isEmpty()) {
        setStatus(status, MStatus(MStatus::kInvalidParameter, "Attribute name is empty"));
        return nullptr;
    }
    auto rec = std::make_shared<AttributeRecord>(type, kind);
    rec->name = fullName.str();
    // An empty brief name falls back to the long one, so a record made here has a short name that
    // is not empty.
    rec->shortName = briefName.isEmpty() ? fullName.str() : briefName.str();
    setStatus(status, MStatus::kSuccess);
    return rec;
}

// Attaches `fn` to a new record (or detaches on failure) and returns the object.
template <class Fn>
MObject finish(Fn& fn, const std::shared_ptr<AttributeRecord>& rec)
{
    // Detaching on failure keeps the function set from still pointing at the attribute it held
    // before, where later setters would change the wrong record.
    if (!rec) {
        fn.setObject(MObject());
        return MObject();
    }
    MObject o(rec);
    fn.setObject(o);
    return o;
}

// The text form of a flag in the setter log.
std::string flagText(bool b) { return b ? "1" : "0"; }

}  // namespace

// ---- MFnAttribute ----

MFnAttribute::MFnAttribute(MObject& object, MStatus* ReturnStatus) { setStatus(ReturnStatus, attach(object)); }
// The constructor does not fail by itself; the outcome of attaching is seen in the status, or
// later when record() finds nothing.
MFnAttribute::MFnAttribute(const MObject& object, MStatus* ReturnStatus) { setStatus(ReturnStatus, attach(object)); }

// The common entry to the attached record. It writes the status in both outcomes, so a method that
// fails later has to overwrite the success written here. The pointer does not own the record.
AttributeRecord* MFnAttribute::record(MStatus* status) const
{
    AttributeRecord* rec = hostapi::recordAs<AttributeRecord>(obj_);
    setStatus(status, rec ? MStatus::kSuccess : MStatus(MStatus::kFailure, "No attribute attached"));
    return rec;
}

// An empty string comes back when nothing is attached.
MString MFnAttribute::name(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? MString(r->name) : MString();
}

MString MFnAttribute::shortName(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? MString(r->shortName) : MString();
}

// Returns a null object in two cases: kFailure means no attribute is attached, and kNotFound means
// the attribute stands at the top level.
MObject MFnAttribute::parent(MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (!r) return MObject();
    auto p = r->parentRecord();
    if (!p) {
        // Replaces the success that record() has already written.
        setStatus(s, MStatus(MStatus::kNotFound, "Attribute has no parent"));
        return MObject();
    }
    return MObject(p);
}

// A typed attribute has a single data type to compare with. For other kinds the accept list is
// searched, and only its data entries count.
bool MFnAttribute::accepts(MFnData::Type type, MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (!r) return false;
    if (r->kind == AttrKind::Typed) return r->dataType == type;
    for (const hostapi::Accept& a : r->accepts)
        if (a.kind == hostapi::Accept::Data && a.type == type) return true;
    return false;
}

// A typed attribute with a recorded plug-in id matches that id alone. One of type kPlugin without
// a recorded id matches any id.
bool MFnAttribute::accepts(const MTypeId& id, MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (!r) return false;
    if (r->kind == AttrKind::Typed)
        return r->dataType == MFnData::kPlugin && (!r->hasPluginId || r->pluginId == id);
    for (const hostapi::Accept& a : r->accepts)
        if (a.kind == hostapi::Accept::Plugin && a.id == id.id()) return true;
    return false;
}

// Defines one getter and one setter over a field of flags. The getter answers false when nothing
// is attached, so the status is needed to tell that from a cleared flag. The setter logs its own
// name and the state: setHidden(true) adds "setHidden 1".
#define QUARLIN_FLAG(getter, setter, field)                                     \
    bool MFnAttribute::getter(MStatus* s) const                                 \
    {                                                                           \
        AttributeRecord* r = record(s);                                         \
        return r && r->flags.field;                                             \
    }                                                                           \
    MStatus MFnAttribute::setter(bool state)                                    \
    {                                                                           \
        MStatus s;                                                              \
        AttributeRecord* r = record(&s);                                        \
        if (!r) return s;                                                       \
        r->flags.field = state;                                                 \
        r->setterLog.push_back(std::string(#setter " ") + flagText(state));     \
        return MStatus::kSuccess;                                               \
    }

// Each line pairs the public names with a field. The setter's name also becomes log text, so
// renaming it changes the log.
QUARLIN_FLAG(isReadable, setReadable, readable)
QUARLIN_FLAG(isWritable, setWritable, writable)
QUARLIN_FLAG(isConnectable, setConnectable, connectable)
QUARLIN_FLAG(isStorable, setStorable, storable)
QUARLIN_FLAG(isCached, setCached, cached)
QUARLIN_FLAG(isArray, setArray, array)
QUARLIN_FLAG(indexMatters, setIndexMatters, indexMatters)
QUARLIN_FLAG(isKeyable, setKeyable, keyable)
QUARLIN_FLAG(isChannelBoxFlagSet, setChannelBox, channelBox)
QUARLIN_FLAG(isHidden, setHidden, hidden)
QUARLIN_FLAG(isUsedAsColor, setUsedAsColor, usedAsColor)
QUARLIN_FLAG(isUsedAsFilename, setUsedAsFilename, usedAsFilename)
QUARLIN_FLAG(isIndeterminant, setIndeterminant, indeterminant)
QUARLIN_FLAG(isRenderSource, setRenderSource, renderSource)
QUARLIN_FLAG(isWorldSpace, setWorldSpace, worldSpace)
QUARLIN_FLAG(isAffectsWorldSpace, setAffectsWorldSpace, affectsWorldSpace)
QUARLIN_FLAG(isAffectsAppearance, setAffectsAppearance, affectsAppearance)
QUARLIN_FLAG(usesArrayDataBuilder, setUsesArrayDataBuilder, usesArrayDataBuilder)
QUARLIN_FLAG(internal, setInternal, internal)

#undef QUARLIN_FLAG

MFnAttribute::DisconnectBehavior MFnAttribute::disconnectBehavior(MStatus* s) const
{
    // The fallback kNothing is also a real setting, so the status decides whether it can be
    // believed.
    AttributeRecord* r = record(s);
    return r ? static_cast<DisconnectBehavior>(r->flags.disconnectBehavior) : kNothing;
}

MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior behavior)
{
    MStatus s;
    AttributeRecord* r = record(&s);
    if (!r) return s;
    // Depends on kDelete being the lowest and kNothing the highest value of the enum. A refused
    // value changes neither the flag nor the log.
    if (behavior < kDelete || behavior > kNothing) return MStatus::kInvalidParameter;
    r->flags.disconnectBehavior = behavior;
    r->setterLog.push_back("setDisconnectBehavior " + std::to_string(static_cast<int>(behavior)));
    return MStatus::kSuccess;
}

MStatus MFnAttribute::setNiceNameOverride(const MString& localizedName)
{
    MStatus s;
    AttributeRecord* r = record(&s);
    if (!r) return s;
    // Unlike the flag setters, this adds no entry to the setter log.
    r->niceName = localizedName.str();
    return MStatus::kSuccess;
}

// ---- limits and defaults shared by numeric and unit attributes ----

namespace {

// The caller checks r, and target must have room for three values. flag is null for defaults,
// which have no mark of having been set. The log gets just the first value with six decimals, such
// as "setMin 0.500000".
MStatus setValues(AttributeRecord* r, double* target, bool* flag, const char* what, double v0, double v1, double v2)
{
    target[0] = v0;
    target[1] = v1;
    target[2] = v2;
    if (flag) *flag = true;
    r->setterLog.push_back(std::string(what) + " " + std::to_string(v0));
    return MStatus::kSuccess;
}

// Tests r and has before reading from, because callers pass a null from along with a null r. On
// failure out keeps its value.
MStatus getValue(const AttributeRecord* r, bool has, const double* from, double& out)
{
    if (!r) return MStatus::kFailure;
    if (!has) return MStatus(MStatus::kNotFound, "No such limit");
    out = from[0];
    return MStatus::kSuccess;
}

}  // namespace

// ---- MFnNumericAttribute ----

MFnNumericAttribute::MFnNumericAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNumericAttribute::MFnNumericAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Makes a numeric attribute of one type without children. On failure rec stays null, and finish
// then detaches this function set.
MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName,
                                    MFnNumericData::Type unitType, double defaultValue, MStatus* ReturnStatus)
{
    std::shared_ptr<AttributeRecord> rec;
    // kInvalid and kLast are bounds and not types themselves, so both are excluded.
    if (unitType <= MFnNumericData::kInvalid || unitType >= MFnNumericData::kLast) {
        setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Invalid numeric type"));
    } else if ((rec = newAttribute(MFn::kNumericAttribute, AttrKind::Numeric, fullName, briefName, ReturnStatus))) {
        rec->numericType = unitType;
        const unsigned n = MFnNumericData::valueCount(unitType);
        // The default fills as many slots as the type has values and the rest become 0. With a
        // default of 0.5, two values give (0.5, 0.5, 0) and one gives (0.5, 0, 0).
        for (unsigned i = 0; i < 3; ++i) rec->defaults[i] = i < n ? defaultValue : 0.0;
    }
    return finish(*this, rec);
}

namespace {

// The numeric type of a compound of `n` children all of numeric type `t`.
MFnNumericData::Type compoundType(MFnNumericData::Type t, unsigned n)
{
    // Handles the four types that childNumericType can return. Any n other than 2 is taken as
    // three.
    switch (t) {
    case MFnNumericData::kShort: return n == 2 ? MFnNumericData::k2Short : MFnNumericData::k3Short;
    case MFnNumericData::kInt: return n == 2 ? MFnNumericData::k2Int : MFnNumericData::k3Int;
    case MFnNumericData::kFloat: return n == 2 ? MFnNumericData::k2Float : MFnNumericData::k3Float;
    case MFnNumericData::kDouble: return n == 2 ? MFnNumericData::k2Double : MFnNumericData::k3Double;
    default: return MFnNumericData::kInvalid;
    }
}

// The default case stands for k3Double, so a new compound type needs a case of its own here.
MFn::Type compoundApiType(MFnNumericData::Type t)
{
    switch (t) {
    case MFnNumericData::k2Short: return MFn::kAttribute2Short;
    case MFnNumericData::k3Short: return MFn::kAttribute3Short;
    case MFnNumericData::k2Int: return MFn::kAttribute2Int;
    case MFnNumericData::k3Int: return MFn::kAttribute3Int;
    case MFnNumericData::k2Float: return MFn::kAttribute2Float;
    case MFnNumericData::k3Float: return MFn::kAttribute3Float;
    case MFnNumericData::k2Double: return MFn::kAttribute2Double;
    default: return MFn::kAttribute3Double;
    }
}

// Child numeric type as a compound sees it: unit attributes count as doubles.
MFnNumericData::Type childNumericType(const AttributeRecord& c)
{
    if (c.kind == AttrKind::Unit) return MFnNumericData::kDouble;
    // A numeric attribute that has children is itself a compound and falls through to kInvalid, so
    // compounds cannot be nested this way.
    if (c.kind == AttrKind::Numeric && c.children.empty()) {
        switch (c.numericType) {
        case MFnNumericData::kBoolean:
        case MFnNumericData::kByte:
        case MFnNumericData::kChar:
        // Boolean, byte and char children count as shorts, so they can be mixed with short
        // children in one compound.
        case MFnNumericData::kShort: return MFnNumericData::kShort;
        case MFnNumericData::kInt:
        // A 64-bit child counts as a plain int, and the compound made from it gets an int type.
        case MFnNumericData::kInt64: return MFnNumericData::kInt;
        case MFnNumericData::kFloat: return MFnNumericData::kFloat;
        case MFnNumericData::kDouble: return MFnNumericData::kDouble;
        default: break;
        }
    }
    return MFnNumericData::kInvalid;
}

}  // namespace

// Builds a compound from two or three existing attributes. The children are checked first and
// linked last, so a refused or failed call leaves them as they were. The compound's type follows
// from the common type of its children: three floats give k3Float.
MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName, const MObject& child1,
                                    const MObject& child2, const MObject& child3, MStatus* ReturnStatus)
{
    // An object that is not an attribute leaves a null entry here, which the loop below rejects.
    std::vector<std::shared_ptr<AttributeRecord>> kids;
    for (const MObject* c : {&child1, &child2, &child3})
        if (!c->isNull()) kids.push_back(hostapi::attributeOf(*c));
    const bool threeGiven = !child3.isNull();
    MFnNumericData::Type common = MFnNumericData::kInvalid;
    // The first two children are required and the third is optional.
    bool ok = kids.size() >= 2 && !child1.isNull() && !child2.isNull();
    for (size_t i = 0; ok && i < kids.size(); ++i) {
        const auto& k = kids[i];
        // An attribute can have one parent at most, so a child that already belongs to a compound
        // is refused.
        if (!k || k->parentRecord()) {
            ok = false;
            break;
        }
        MFnNumericData::Type t = childNumericType(*k);
        // All children must reduce to the same type. Boolean with short passes as two shorts,
        // while float with double is refused.
        if (t == MFnNumericData::kInvalid || (i > 0 && t != common)) ok = false;
        common = t;
    }
    std::shared_ptr<AttributeRecord> rec;
    if (!ok) {
        setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Invalid numeric compound children"));
        // rec is still null here, so this detaches the function set and returns a null object.
        return finish(*this, rec);
    }
    const MFnNumericData::Type t = compoundType(common, threeGiven ? 3u : 2u);
    rec = newAttribute(compoundApiType(t), AttrKind::Numeric, fullName, briefName, ReturnStatus);
    if (rec) {
        rec->numericType = t;
        // Linking waits until the new record exists. Had it been done earlier, an injected failure
        // would leave children with a parent that was not created.
        for (size_t i = 0; i < kids.size(); ++i) {
            rec->children.emplace_back(kids[i]);
            kids[i]->parent = rec;
            // The compound's default is gathered from the first default of each child, so the two
            // agree from the start.
            rec->defaults[i] = kids[i]->defaults[0];
        }
    }
    return finish(*this, rec);
}

namespace {

// Makes three float children and then the compound around them. up and low each supply three
// letters, appended to the long and the brief name: "pos" and "p" with "XYZ" and "xyz" give
// posX/px, posY/py and posZ/pz.
MObject floatTriple(MFnNumericAttribute& fn, const MString& fullName, const MString& briefName, const char* up,
                    const char* low, MStatus* ReturnStatus)
{
    MStatus s;
    MObject kids[3];
    for (int i = 0; i < 3; ++i) {
        // A function set of its own for each child, so that fn is attached to nothing but the
        // finished compound.
        MFnNumericAttribute childFn;
        kids[i] = childFn.create(fullName + MString(std::string(1, up[i])), briefName + MString(std::string(1, low[i])),
                                 MFnNumericData::kFloat, 0.0, &s);
        // One failed child ends the whole creation. An injected failure for a single child name
        // such as posX is enough to get here.
        if (!s) {
            setStatus(ReturnStatus, s);
            fn.setObject(MObject());
            return MObject();
        }
    }
    return fn.create(fullName, briefName, kids[0], kids[1], kids[2], ReturnStatus);
}

}  // namespace

MObject MFnNumericAttribute::createPoint(const MString& fullName, const MString& briefName, MStatus* ReturnStatus)
{
    return floatTriple(*this, fullName, briefName, "XYZ", "xyz", ReturnStatus);
}

MObject MFnNumericAttribute::createColor(const MString& fullName, const MString& briefName, MStatus* ReturnStatus)
{
    MObject o = floatTriple(*this, fullName, briefName, "RGB", "rgb", ReturnStatus);
    // Sets the flag directly, so no setUsedAsColor entry appears in the setter log.
    if (!o.isNull()) hostapi::attributeOf(o)->flags.usedAsColor = true;
    return o;
}

// For a compound this is the compound type, such as k3Float, and not the type of its children.
MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? r->numericType : MFnNumericData::kInvalid;
}

namespace {

// Sets the defaults of a numeric attribute and, for a compound, its children.
MStatus setNumericDefault(AttributeRecord* r, double v0, double v1, double v2)
{
    // The setDefault overloads pass the result of record(nullptr) unchecked, so the test for an
    // attached attribute is here.
    if (!r) return MStatus::kFailure;
    const double v[3] = {v0, v1, v2};
    for (int i = 0; i < 3; ++i) r->defaults[i] = v[i];
    // Child i takes component i as its own default, which keeps parent and children in step. The
    // change is logged on the parent alone.
    for (size_t i = 0; i < r->children.size() && i < 3; ++i) hostapi::attributeOf(r->children[i])->defaults[0] = v[i];
    r->setterLog.push_back("setDefault " + std::to_string(v0));
    return MStatus::kSuccess;
}

}  // namespace

// A single value fills the first slot and clears the other two, so on a three-part compound
// setDefault(0.5) gives (0.5, 0, 0).
MStatus MFnNumericAttribute::setDefault(bool value) { return setNumericDefault(record(nullptr), value ? 1 : 0, 0, 0); }
MStatus MFnNumericAttribute::setDefault(int value) { return setNumericDefault(record(nullptr), value, 0, 0); }
MStatus MFnNumericAttribute::setDefault(float value) { return setNumericDefault(record(nullptr), value, 0, 0); }
MStatus MFnNumericAttribute::setDefault(double value) { return setNumericDefault(record(nullptr), value, 0, 0); }
// The third slot is cleared, so an older third value does not remain.
MStatus MFnNumericAttribute::setDefault(int v0, int v1) { return setNumericDefault(record(nullptr), v0, v1, 0); }
MStatus MFnNumericAttribute::setDefault(double v0, double v1) { return setNumericDefault(record(nullptr), v0, v1, 0); }
MStatus MFnNumericAttribute::setDefault(int v0, int v1, int v2) { return setNumericDefault(record(nullptr), v0, v1, v2); }
MStatus MFnNumericAttribute::setDefault(float v0, float v1, float v2) { return setNumericDefault(record(nullptr), v0, v1, v2); }
MStatus MFnNumericAttribute::setDefault(double v0, double v1, double v2) { return setNumericDefault(record(nullptr), v0, v1, v2); }

// Any first default other than zero reads as true.
MStatus MFnNumericAttribute::getDefault(bool& value)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    value = r->defaults[0] != 0.0;
    return MStatus::kSuccess;
}

// Drops the fraction toward zero: a default of 2.7 reads as 2 and -2.7 as -2.
MStatus MFnNumericAttribute::getDefault(int& value)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    value = static_cast<int>(r->defaults[0]);
    return MStatus::kSuccess;
}

// Defaults are kept as doubles, so reading into a float may round.
MStatus MFnNumericAttribute::getDefault(float& value)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    value = static_cast<float>(r->defaults[0]);
    return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::getDefault(double& value)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    value = r->defaults[0];
    return MStatus::kSuccess;
}

// Returns the three slots whatever the type is; those a type does not use hold what create or
// setDefault put there.
MStatus MFnNumericAttribute::getDefault(double& v0, double& v1, double& v2)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    v0 = r->defaults[0];
    v1 = r->defaults[1];
    v2 = r->defaults[2];
    return MStatus::kSuccess;
}

// Defines a setter that writes one value to all three slots, so a compound gets the same limit on
// each component. It marks the limit as set in flag, which the getters check. Numeric and unit
// attributes share it.
#define QUARLIN_LIMIT(Cls, fn, field, flag, label)                                            \
    MStatus Cls::fn(double value)                                                             \
    {                                                                                         \
        AttributeRecord* r = record(nullptr);                                                 \
        if (!r) return MStatus::kFailure;                                                     \
        return setValues(r, r->field, &r->flag, label, value, value, value);                 \
    }

QUARLIN_LIMIT(MFnNumericAttribute, setMin, minValue, hasMin, "setMin")
QUARLIN_LIMIT(MFnNumericAttribute, setMax, maxValue, hasMax, "setMax")

MStatus MFnNumericAttribute::setMin(int value) { return setMin(static_cast<double>(value)); }
// The int and float forms go through double, so they store and log in the same way as the double
// form.
MStatus MFnNumericAttribute::setMin(float value) { return setMin(static_cast<double>(value)); }
MStatus MFnNumericAttribute::setMax(int value) { return setMax(static_cast<double>(value)); }
MStatus MFnNumericAttribute::setMax(float value) { return setMax(static_cast<double>(value)); }

// Allows a different lower limit for each component. The log still names only the first.
MStatus MFnNumericAttribute::setMin(double v0, double v1, double v2)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    return setValues(r, r->minValue, &r->hasMin, "setMin", v0, v1, v2);
}

MStatus MFnNumericAttribute::setMax(double v0, double v1, double v2)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    return setValues(r, r->maxValue, &r->hasMax, "setMax", v0, v1, v2);
}

namespace {

// Soft limits are single numbers, not triples, so they do not go through setValues. isMin selects
// the value, the flag and the log label together, and they must stay matched.
MStatus setSoft(AttributeRecord* r, bool isMin, double value)
{
    if (!r) return MStatus::kFailure;
    (isMin ? r->softMin : r->softMax) = value;
    (isMin ? r->hasSoftMin : r->hasSoftMax) = true;
    r->setterLog.push_back(std::string(isMin ? "setSoftMin " : "setSoftMax ") + std::to_string(value));
    return MStatus::kSuccess;
}

// The member pointer selects which has-flag to read, so one body serves the eight queries. False
// can also mean that nothing is attached; the status tells which.
bool flagOf(const AttributeRecord* r, bool AttributeRecord::*flag, MStatus* s)
{
    if (!r) {
        if (s) *s = MStatus::kFailure;
        return false;
    }
    if (s) *s = MStatus::kSuccess;
    return r->*flag;
}

// getValue makes the checks and fills v0. The other two are read only after it succeeds, since
// from may be null otherwise.
MStatus getTriple(const AttributeRecord* r, bool has, const double* from, double& v0, double& v1, double& v2)
{
    MStatus s = getValue(r, has, from, v0);
    if (s) {
        v1 = from[1];
        v2 = from[2];
    }
    return s;
}

}  // namespace

MStatus MFnNumericAttribute::setSoftMin(double value) { return setSoft(record(nullptr), true, value); }
MStatus MFnNumericAttribute::setSoftMax(double value) { return setSoft(record(nullptr), false, value); }
bool MFnNumericAttribute::hasMin(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasMin, s); }
bool MFnNumericAttribute::hasMax(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasMax, s); }
bool MFnNumericAttribute::hasSoftMin(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasSoftMin, s); }
bool MFnNumericAttribute::hasSoftMax(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasSoftMax, s); }

// The conditions on r avoid reading through a null pointer. getValue then reports kFailure for a
// missing attribute and kNotFound for a limit that was not set.
MStatus MFnNumericAttribute::getMin(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasMin, r ? r->minValue : nullptr, value);
}

MStatus MFnNumericAttribute::getMax(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasMax, r ? r->maxValue : nullptr, value);
}

// On failure none of the three outputs is changed.
MStatus MFnNumericAttribute::getMin(double& v0, double& v1, double& v2) const
{
    const AttributeRecord* r = record(nullptr);
    return getTriple(r, r && r->hasMin, r ? r->minValue : nullptr, v0, v1, v2);
}

MStatus MFnNumericAttribute::getMax(double& v0, double& v1, double& v2) const
{
    const AttributeRecord* r = record(nullptr);
    return getTriple(r, r && r->hasMax, r ? r->maxValue : nullptr, v0, v1, v2);
}

// Passes the address of a single number, which works because getValue reads just the first
// element. getTriple would read past it.
MStatus MFnNumericAttribute::getSoftMin(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasSoftMin, r ? &r->softMin : nullptr, value);
}

MStatus MFnNumericAttribute::getSoftMax(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasSoftMax, r ? &r->softMax : nullptr, value);
}

// ---- MFnUnitAttribute ----

MFnUnitAttribute::MFnUnitAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnUnitAttribute::MFnUnitAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// The default is stored as given, without conversion. The overloads that take a distance or an
// angle pass centimetres or radians.
MObject MFnUnitAttribute::create(const MString& fullName, const MString& briefName, Type unitType, double defaultValue,
                                 MStatus* ReturnStatus)
{
    std::shared_ptr<AttributeRecord> rec;
    // Maps the unit type to the API type of the object. kInvalid doubles as the sign for an
    // unsupported unit and is tested next.
    MFn::Type api = unitType == kAngle ? MFn::kDoubleAngleAttribute
                    : unitType == kDistance ? MFn::kDoubleLinearAttribute
                    : unitType == kTime ? MFn::kTimeAttribute
                                        : MFn::kInvalid;
    if (api == MFn::kInvalid)
        setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Invalid unit type"));
    else if ((rec = newAttribute(api, AttrKind::Unit, fullName, briefName, ReturnStatus))) {
        rec->unitType = unitType;
        // Marked as double because the value is kept as a plain double whatever its unit.
        rec->numericType = MFnNumericData::kDouble;
        rec->defaults[0] = defaultValue;
    }
    return finish(*this, rec);
}

// kInvalid comes back when nothing is attached.
MFnUnitAttribute::Type MFnUnitAttribute::unitType(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? static_cast<Type>(r->unitType) : kInvalid;
}

// The null flag is there because a default needs no mark of having been set. One value is stored
// and the other slots become 0.
MStatus MFnUnitAttribute::setDefault(double value)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    return setValues(r, r->defaults, nullptr, "setDefault", value, 0, 0);
}

// has is true because a default can be read without having been set, so the only failure is a
// missing attribute.
MStatus MFnUnitAttribute::getDefault(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, true, r ? r->defaults : nullptr, value);
}

// The same generated setters as for numeric attributes, here with plain numbers in the unit the
// record uses.
QUARLIN_LIMIT(MFnUnitAttribute, setMin, minValue, hasMin, "setMin")
QUARLIN_LIMIT(MFnUnitAttribute, setMax, maxValue, hasMax, "setMax")
MStatus MFnUnitAttribute::setSoftMin(double value) { return setSoft(record(nullptr), true, value); }
MStatus MFnUnitAttribute::setSoftMax(double value) { return setSoft(record(nullptr), false, value); }
bool MFnUnitAttribute::hasMin(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasMin, s); }
bool MFnUnitAttribute::hasMax(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasMax, s); }
bool MFnUnitAttribute::hasSoftMin(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasSoftMin, s); }
bool MFnUnitAttribute::hasSoftMax(MStatus* s) const { return flagOf(record(nullptr), &AttributeRecord::hasSoftMax, s); }

// Works like the numeric getter: kNotFound until setMin has been called.
MStatus MFnUnitAttribute::getMin(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasMin, r ? r->minValue : nullptr, value);
}

MStatus MFnUnitAttribute::getMax(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasMax, r ? r->maxValue : nullptr, value);
}

// The soft limit is one number, so its address is enough for getValue.
MStatus MFnUnitAttribute::getSoftMin(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasSoftMin, r ? &r->softMin : nullptr, value);
}

MStatus MFnUnitAttribute::getSoftMax(double& value) const
{
    const AttributeRecord* r = record(nullptr);
    return getValue(r, r && r->hasSoftMax, r ? &r->softMax : nullptr, value);
}

#undef QUARLIN_LIMIT

// ---- MFnMatrixAttribute ----

MFnMatrixAttribute::MFnMatrixAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnMatrixAttribute::MFnMatrixAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Sets the element type but no default matrix; that is the task of setDefault.
MObject MFnMatrixAttribute::create(const MString& fullName, const MString& briefName, Type matrixType,
                                   MStatus* ReturnStatus)
{
    std::shared_ptr<AttributeRecord> rec;
    if (matrixType != kFloat && matrixType != kDouble)
        setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Invalid matrix type"));
    else if ((rec = newAttribute(MFn::kMatrixAttribute, AttrKind::Matrix, fullName, briefName, ReturnStatus)))
        rec->matrixType = matrixType;
    return finish(*this, rec);
}

MFnMatrixAttribute::Type MFnMatrixAttribute::matrixType(MStatus* s) const
{
    AttributeRecord* r = record(s);
    // kDouble is also a real type, so a caller who is not sure of the attachment has to look at
    // the status.
    return r ? static_cast<Type>(r->matrixType) : kDouble;
}

// ---- MFnEnumAttribute ----

MFnEnumAttribute::MFnEnumAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnEnumAttribute::MFnEnumAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// The default index cannot be checked against the fields, because these are added after creation.
MObject MFnEnumAttribute::create(const MString& fullName, const MString& briefName, short defaultValue,
                                 MStatus* ReturnStatus)
{
    auto rec = newAttribute(MFn::kEnumAttribute, AttrKind::Enum, fullName, briefName, ReturnStatus);
    if (rec) {
        // The numeric type is short, matching the type of the field indices.
        rec->numericType = MFnNumericData::kShort;
        rec->defaults[0] = defaultValue;
    }
    return finish(*this, rec);
}

MStatus MFnEnumAttribute::addField(const MString& fieldName, short index)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    // Both the name and the index must be new. That makes the lookups in either direction
    // unambiguous.
    for (const auto& f : r->fields)
        if (f.first == fieldName.str() || f.second == index)
            return MStatus(MStatus::kInvalidParameter, "Enum field name or index already used");
    // Fields stay in the order they were added and are not sorted by index.
    r->fields.emplace_back(fieldName.str(), index);
    r->setterLog.push_back("addField " + fieldName.str() + " " + std::to_string(index));
    return MStatus::kSuccess;
}

MString MFnEnumAttribute::fieldName(short index, MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (r)
        for (const auto& f : r->fields)
            if (f.second == index) return MString(f.first);
    // Reached when no field matches and also when nothing is attached. In the second case it
    // replaces the kFailure that record() wrote.
    setStatus(s, MStatus::kInvalidParameter);
    return MString();
}

// The comparison is exact, including upper and lower case.
short MFnEnumAttribute::fieldIndex(const MString& name, MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (r)
        for (const auto& f : r->fields)
            if (f.first == name.str()) return f.second;
    setStatus(s, MStatus::kInvalidParameter);
    // 0 can also be the index of a real field, so the status has to be checked.
    return 0;
}

unsigned int MFnEnumAttribute::fieldCount(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? static_cast<unsigned int>(r->fields.size()) : 0u;
}

// Searches all fields because they are unsorted: indices 3, 0 and 7 give a minimum of 0. Without
// fields there is no answer, and the output is left unchanged.
MStatus MFnEnumAttribute::getMin(short& minValue) const
{
    AttributeRecord* r = record(nullptr);
    if (!r || r->fields.empty()) return MStatus::kFailure;
    // Starts from a real field; an arbitrary start value such as 0 would be wrong when all indices
    // are positive.
    minValue = r->fields.front().second;
    for (const auto& f : r->fields) minValue = std::min(minValue, f.second);
    return MStatus::kSuccess;
}

// The counterpart of getMin: the same indices 3, 0 and 7 give 7.
MStatus MFnEnumAttribute::getMax(short& maxValue) const
{
    AttributeRecord* r = record(nullptr);
    if (!r || r->fields.empty()) return MStatus::kFailure;
    maxValue = r->fields.front().second;
    for (const auto& f : r->fields) maxValue = std::max(maxValue, f.second);
    return MStatus::kSuccess;
}

// Stores the index without looking for a field that has it, so the default may be set before the
// fields are added.
MStatus MFnEnumAttribute::setDefault(short index)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    return setValues(r, r->defaults, nullptr, "setDefault", index, 0, 0);
}

// Needs the field to exist already. An unknown name returns the error of fieldIndex and keeps the
// old default.
MStatus MFnEnumAttribute::setDefault(const MString& name)
{
    MStatus s;
    short index = fieldIndex(name, &s);
    return s ? setDefault(index) : s;
}

// The default is kept as a double in the first slot. A short fits in it exactly, so the cast back
// loses nothing.
MStatus MFnEnumAttribute::getDefault(short& index) const
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    index = static_cast<short>(r->defaults[0]);
    return MStatus::kSuccess;
}

// Returns 0 when nothing is attached, which can also be a valid default.
short MFnEnumAttribute::defaultValue(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? static_cast<short>(r->defaults[0]) : 0;
}

// ---- MFnTypedAttribute ----

MFnTypedAttribute::MFnTypedAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnTypedAttribute::MFnTypedAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Makes an attribute that holds one kind of data, which accepts(MFnData::Type) later compares
// with.
MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                                  const MObject& defaultData, MStatus* ReturnStatus)
{
    std::shared_ptr<AttributeRecord> rec;
    if (dataType <= MFnData::kInvalid || dataType >= MFnData::kLast)
        setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Invalid data type"));
    else if ((rec = newAttribute(MFn::kTypedAttribute, AttrKind::Typed, fullName, briefName, ReturnStatus))) {
        rec->dataType = dataType;
        rec->defaultData = defaultData;
    }
    return finish(*this, rec);
}

// For plug-in data: the type is fixed to kPlugin and the id is recorded, so accepts(MTypeId)
// matches that id alone.
MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, const MTypeId& id,
                                  const MObject& defaultData, MStatus* ReturnStatus)
{
    auto rec = newAttribute(MFn::kTypedAttribute, AttrKind::Typed, fullName, briefName, ReturnStatus);
    if (rec) {
        rec->dataType = MFnData::kPlugin;
        rec->pluginId = id;
        // Without this mark accepts would ignore pluginId and match any plug-in id.
        rec->hasPluginId = true;
        rec->defaultData = defaultData;
    }
    return finish(*this, rec);
}

// Gives kPlugin for an attribute created from a type id.
MFnData::Type MFnTypedAttribute::attrType(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? r->dataType : MFnData::kInvalid;
}

// Replaces the stored object and logs the call without describing the data.
MStatus MFnTypedAttribute::setDefault(const MObject& defaultData)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    r->defaultData = defaultData;
    r->setterLog.push_back("setDefault data");
    return MStatus::kSuccess;
}

// Hands back the object last given to create or setDefault.
MStatus MFnTypedAttribute::getDefault(MObject& defaultData) const
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    defaultData = r->defaultData;
    return MStatus::kSuccess;
}

// ---- MFnGenericAttribute ----

MFnGenericAttribute::MFnGenericAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnGenericAttribute::MFnGenericAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Starts a generic attribute, to which addAccept then adds the types it takes.
MObject MFnGenericAttribute::create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus)
{
    return finish(*this, newAttribute(MFn::kGenericAttribute, AttrKind::Generic, fullName, briefName, ReturnStatus));
}

namespace {

MStatus addAcceptTo(AttributeRecord* r, hostapi::Accept a, const std::string& label)
{
    if (!r) return MStatus::kFailure;
    // An entry is a duplicate only when kind, type and id all match, so data type 3 and numeric
    // type 3 can stand side by side.
    for (const hostapi::Accept& b : r->accepts)
        if (b.kind == a.kind && b.type == a.type && b.id == a.id)
            return MStatus(MStatus::kInvalidParameter, "Type already accepted");
    r->accepts.push_back(a);
    // Logged after the entry is added, so a refused duplicate leaves no trace in the log.
    r->setterLog.push_back("addAccept " + label);
    return MStatus::kSuccess;
}

}  // namespace

// The id is 0 because data entries are told apart by their type.
MStatus MFnGenericAttribute::addAccept(MFnData::Type dataType)
{
    return addAcceptTo(record(nullptr), {hostapi::Accept::Data, dataType, 0}, "data " + std::to_string(dataType));
}

// Numeric entries are recorded, but neither accepts overload matches them, since those look for
// data and plug-in entries.
MStatus MFnGenericAttribute::addAccept(MFnNumericData::Type numericType)
{
    return addAcceptTo(record(nullptr), {hostapi::Accept::Numeric, numericType, 0},
                       "numeric " + std::to_string(numericType));
}

// All plug-in entries share the type kPlugin, so the id is what makes them differ.
MStatus MFnGenericAttribute::addAccept(const MTypeId& id)
{
    return addAcceptTo(record(nullptr), {hostapi::Accept::Plugin, MFnData::kPlugin, id.id()},
                       "plugin " + std::to_string(id.id()));
}

// Removes data entries only; numeric and plug-in entries are passed over. addAcceptTo refuses
// duplicates, so there is at most one match to find.
MStatus MFnGenericAttribute::removeAccept(MFnData::Type dataType)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    for (auto it = r->accepts.begin(); it != r->accepts.end(); ++it)
        if (it->kind == hostapi::Accept::Data && it->type == dataType) {
            // Erasing invalidates the iterator, so the method has to return without going on with
            // the loop.
            r->accepts.erase(it);
            return MStatus::kSuccess;
        }
    return MStatus::kNotFound;
}

// ---- MFnCompoundAttribute ----

MFnCompoundAttribute::MFnCompoundAttribute(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnCompoundAttribute::MFnCompoundAttribute(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

MObject MFnCompoundAttribute::create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus)
{
    return finish(*this, newAttribute(MFn::kCompoundAttribute, AttrKind::Compound, fullName, briefName, ReturnStatus));
}

// Links the two records in both directions after checking that the result is still a tree.
MStatus MFnCompoundAttribute::addChild(const MObject& child)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    auto c = hostapi::attributeOf(child);
    // Refuses an object that is not an attribute, the compound itself, and an attribute that
    // already has a parent. Such a child must be removed from its old compound first.
    if (!c || c.get() == r || c->parentRecord())
        return MStatus(MStatus::kInvalidParameter, "Invalid child attribute");
    // Prevents a cycle. If a holds b, then b.addChild(a) passes the test above because a has no
    // parent, but the walk up from b meets a. A cycle would keep this loop and
    // AttributeRecord::chain from ending.
    for (auto p = r->parentRecord(); p; p = p->parentRecord())
        if (p == c) return MStatus(MStatus::kInvalidParameter, "Child is an ancestor");
    r->children.push_back(child);
    // record() gives a plain pointer, so the shared pointer that the parent link needs comes from
    // the record itself.
    c->parent = std::static_pointer_cast<AttributeRecord>(r->shared_from_this());
    r->setterLog.push_back("addChild " + c->name);
    return MStatus::kSuccess;
}

// Undoes both directions of the link, after which the child may be added to another compound. The
// removal is not logged.
MStatus MFnCompoundAttribute::removeChild(const MObject& child)
{
    AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    for (auto it = r->children.begin(); it != r->children.end(); ++it)
        if (*it == child) {
            // Clearing the parent matters as much as the erase: addChild would otherwise go on
            // refusing this attribute.
            hostapi::attributeOf(child)->parent.reset();
            r->children.erase(it);
            return MStatus::kSuccess;
        }
    return MStatus::kNotFound;
}

// Counts direct children only, not those nested further down.
unsigned int MFnCompoundAttribute::numChildren(MStatus* s) const
{
    AttributeRecord* r = record(s);
    return r ? static_cast<unsigned int>(r->children.size()) : 0u;
}

// Children are indexed in the order they were added. Removing one moves the later ones down by
// one.
MObject MFnCompoundAttribute::child(unsigned int index, MStatus* s) const
{
    AttributeRecord* r = record(s);
    if (!r) return MObject();
    if (index >= r->children.size()) {
        // Overwrites the success from record(), so an index that is out of range differs from a
        // missing attribute, which gives kFailure.
        setStatus(s, MStatus::kInvalidParameter);
        return MObject();
    }
    return r->children[index];
}
