/*
 * Lets tests register node and data types, inject attribute and function-set failures, build
 * geometry data, and create node instances whose data blocks they can inspect. Registering a node
 * type makes its record current while the initialise function runs, so the attributes and affects
 * relations declared meanwhile are collected there. NodeInstance::create() needs such a registered
 * type: it runs the type's creator and builds a data block from the collected attributes. The
 * instance's value queries then share one lookup, find(), that resolves a plug in that block. Type
 * records live in hostapi; the state kept here is the set of counters for generated node names.
 */
#include "testing/host_objects.h"

#include <maya/MFnLattice.h>
#include <maya/MFnLatticeData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnNurbsCurveData.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MFnNurbsSurfaceData.h>
#include <maya/MIntArray.h>

#include "src/values.h"

#include <map>
#include <mutex>

namespace hostapi {
// The parameter types must match the definitions exactly; a mismatch still compiles here and shows
// up only when linking.
void setFunctionSetFails(MFn::Type type, bool fails);
void setCreateFails(const std::string& longName, MStatus::MStatusCode code);
void setAddFails(const std::string& longName, MStatus::MStatusCode code);
void clearAttributeFails();
void eraseNodeType(const std::string& name);
MStatus registerDataType(const MTypeId& id, const std::string& name, MCreatorFunction creator);
MStatus deregisterDataType(const MTypeId& id);
bool dataTypeRegistered(const MTypeId& id);
}  // namespace hostapi

namespace hosttest {

namespace {

// Lets callers pass on an optional status pointer without testing it.
void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

std::mutex g_names_mutex;
std::map<std::string, int> g_name_counts;

// Counts separately for each base, starting at 1: "relax" gives relax1, then relax2, and "skin"
// still starts at skin1. Names chosen by the caller are not counted.
std::string uniqueName(const std::string& base)
{
    std::lock_guard<std::mutex> lock(g_names_mutex);
    return base + std::to_string(++g_name_counts[base]);
}

}  // namespace

// ---- node types ----

MStatus registerNodeType(const MString& name, const MTypeId& id, MCreatorFunction creator,
                         MInitializeFunction initialize)
{
    if (name.isEmpty() || !creator) return MStatus(MStatus::kInvalidParameter, "Node type needs a name and a creator");
    auto existing = hostapi::findNodeType(name.str());
    // A record without a creator does not block registration: NodeTypeScope may have opened it
    // beforehand, and the attributes it holds are kept. A taken id blocks even under another name.
    if ((existing && existing->creator) || hostapi::findNodeType(id))
        return MStatus(MStatus::kFailure, "Node type name or id already registered");
    auto type = hostapi::openNodeType(name.str());
    type->id = id;
    // The previous type is put back afterwards, so a registration made while another type is
    // current does not disturb it.
    auto previous = hostapi::currentNodeType();
    hostapi::setCurrentNodeType(type);
    MStatus s = initialize ? initialize() : MStatus(MStatus::kSuccess);
    hostapi::setCurrentNodeType(previous);
    // A failed initialise drops the whole record, with any attributes added before the failure,
    // and frees the name for another attempt.
    if (!s) {
        hostapi::eraseNodeType(name.str());
        return s;
    }
    // Set last, because a creator is what marks the type as registered, both for the check above
    // and for NodeInstance::create().
    type->creator = creator;
    return MStatus::kSuccess;
}

// Existing instances keep their type record through their own shared pointer; only lookups by name
// or id stop finding it.
MStatus deregisterNodeType(const MString& name)
{
    if (!hostapi::findNodeType(name.str())) return MStatus(MStatus::kNotFound, "Node type not registered");
    hostapi::eraseNodeType(name.str());
    return MStatus::kSuccess;
}

// Makes the type current for the scope's lifetime, creating its record when missing but giving it
// no creator. The old type is saved before the body replaces it.
NodeTypeScope::NodeTypeScope(const MString& name) : previous_(hostapi::currentNodeType())
{
    hostapi::setCurrentNodeType(hostapi::openNodeType(name.str()));
}

NodeTypeScope::~NodeTypeScope()
{
    // The cast holds because the constructor filled `previous_` from currentNodeType(). Nested
    // scopes must end in reverse order to restore the right type.
    hostapi::setCurrentNodeType(std::static_pointer_cast<hostapi::NodeTypeRecord>(previous_));
}

// Returns a copy. An unknown type gives an empty list, just like a type without attributes.
std::vector<MObject> nodeAttributes(const MString& typeName)
{
    auto t = hostapi::findNodeType(typeName.str());
    return t ? t->attributes : std::vector<MObject>();
}

std::vector<std::pair<MObject, MObject>> nodeAffects(const MString& typeName)
{
    auto t = hostapi::findNodeType(typeName.str());
    return t ? t->affects : std::vector<std::pair<MObject, MObject>>();
}

// Looks for the declared pair only and does not follow chains: a->b and b->c do not make a->c
// true.
bool affects(const MString& typeName, const MObject& input, const MObject& output)
{
    for (const auto& p : nodeAffects(typeName))
        if (p.first == input && p.second == output) return true;
    return false;
}

// ---- failures ----

void failAttributeCreate(const MString& longName, MStatus::MStatusCode code) { hostapi::setCreateFails(longName.str(), code); }
void failAttributeAdd(const MString& longName, MStatus::MStatusCode code) { hostapi::setAddFails(longName.str(), code); }
void clearAttributeFailures() { hostapi::clearAttributeFails(); }
void failFunctionSet(MFn::Type objectType, bool fails) { hostapi::setFunctionSetFails(objectType, fails); }

void clearFunctionSetFailures()
{
    // Failures are switched one type at a time, so clearing them walks the whole enum range, both
    // ends included.
    for (int t = MFn::kInvalid; t <= MFn::kLast; ++t) hostapi::setFunctionSetFails(static_cast<MFn::Type>(t), false);
}

// An object that is not an attribute gives an empty list, the same as an attribute with no logged
// calls.
std::vector<std::string> attributeSetterCalls(const MObject& attribute)
{
    auto a = hostapi::attributeOf(attribute);
    return a ? a->setterLog : std::vector<std::string>();
}

// ---- data types ----

MStatus registerDataType(const MTypeId& id, const MString& name, MCreatorFunction creator)
{
    return hostapi::registerDataType(id, name.str(), creator);
}

MStatus deregisterDataType(const MTypeId& id) { return hostapi::deregisterDataType(id); }
bool dataTypeRegistered(const MTypeId& id) { return hostapi::dataTypeRegistered(id); }
MObject copyData(const MObject& data, MStatus* status) { return hostapi::cloneData(data, status); }

// ---- geometry ----

MObject meshData(const MPointArray& points)
{
    MFnMeshData dataFn;
    MObject owner = dataFn.create();
    MFnMesh mesh;
    // Zero polygons with empty count and connection arrays: the mesh consists of vertices alone.
    // It is created inside `owner`, which is what the caller gets.
    mesh.create(static_cast<int>(points.length()), 0, points, MIntArray(), MIntArray(), owner);
    return owner;
}

MObject nurbsCurveData(const MPointArray& cvs, unsigned int degree)
{
    MFnNurbsCurveData dataFn;
    MObject owner = dataFn.create();
    const unsigned n = cvs.length();
    // A curve needs at least degree + 1 CVs. With fewer, the caller gets the data object without a
    // curve in it.
    if (degree < 1 || n < degree + 1) return owner;
    MDoubleArray knots;
    // Makes n + degree - 1 knots, clamped at both ends. For 5 CVs of degree 3, k runs from -2 to 4
    // and the knots are 0 0 0 1 2 2 2. The negative test comes first, since the other branch
    // converts k to unsigned.
    for (unsigned i = 0; i < n + degree - 1; ++i) {
        const int k = static_cast<int>(i) - static_cast<int>(degree) + 1;
        knots.append(k < 0 ? 0.0 : (k > static_cast<int>(n - degree) ? n - degree : k));
    }
    MFnNurbsCurve curve;
    curve.create(cvs, knots, degree, MFnNurbsCurve::kOpen, false, false, owner);
    return owner;
}

MObject nurbsSurfaceData(const MPointArray& cvs, unsigned int nu, unsigned int nv)
{
    MFnNurbsSurfaceData dataFn;
    MObject owner = dataFn.create();
    MDoubleArray uKnots, vKnots;
    // At degree 1 the knot count equals the CV count, so each direction gets the uniform knots 0,
    // 1, 2 and so on.
    for (unsigned i = 0; i < nu; ++i) uKnots.append(i);
    for (unsigned i = 0; i < nv; ++i) vKnots.append(i);
    MFnNurbsSurface surface;
    surface.create(cvs, uKnots, vKnots, 1, 1, MFnNurbsSurface::kOpen, MFnNurbsSurface::kOpen, false, owner);
    return owner;
}

MObject latticeData(unsigned int s, unsigned int t, unsigned int u)
{
    MFnLatticeData dataFn;
    MObject owner = dataFn.create();
    MFnLattice lattice;
    lattice.create(s, t, u, owner);
    return owner;
}

MStatus setComponentGroup(const MObject& geometry, unsigned int groupId, const std::vector<unsigned int>& members)
{
    // The cast also yields null for a null object, so both cases end in the same error.
    auto g = std::dynamic_pointer_cast<hostapi::GeometryRecord>(geometry.record());
    if (!g) return MStatus(MStatus::kInvalidParameter, "Not a geometry data object");
    // All members are checked before anything is stored, so one bad index leaves an existing group
    // as it was. With 4 points, indices 0 to 3 pass. On success the group is replaced, not
    // extended.
    for (unsigned m : members)
        if (m >= g->points.length()) return MStatus(MStatus::kInvalidParameter, "Member index out of range");
    g->groups[groupId] = members;
    return MStatus::kSuccess;
}

// ---- node instances ----

NodeInstance NodeInstance::create(const MString& typeName, const MString& nodeName, MStatus* status)
{
    NodeInstance out;
    auto type = hostapi::findNodeType(typeName.str());
    // A type opened only through NodeTypeScope has no creator and is refused like an unknown one.
    if (!type || !type->creator) {
        setStatus(status, MStatus(MStatus::kNotFound, "Node type not registered"));
        return out;
    }
    void* made = type->creator();
    if (!made) {
        setStatus(status, MStatus(MStatus::kInsufficientMemory, "Node creator returned nothing"));
        return out;
    }
    auto rec = std::make_shared<hostapi::NodeRecord>();
    // The creator returns void*, so this cast adjusts no address: the MPxNode base must lie
    // exactly where the returned pointer points. From here on the record owns the instance.
    rec->user = static_cast<MPxNode*>(made);
    rec->nodeType = type;
    rec->name = nodeName.isEmpty() ? uniqueName(type->name) : nodeName.str();
    rec->block = hostapi::makeBlock(type->attributes);
    // Binding comes before postConstructor(), so that the node class can already reach its own
    // object and name there.
    hostapi::bindNode(rec->user, rec.get());
    out.node_ = MObject(rec);
    out.block_ = MDataBlock(rec->block);
    rec->user->postConstructor();
    setStatus(status, MStatus::kSuccess);
    return out;
}

// Makes a node without a type or node class: userNode() is null and compute() fails, but values
// can still be read and set. The name is taken as given, even when empty.
NodeInstance::NodeInstance(const std::vector<MObject>& attributes, const MString& nodeName)
{
    auto rec = std::make_shared<hostapi::NodeRecord>();
    rec->name = nodeName.str();
    rec->block = hostapi::makeBlock(attributes);
    node_ = MObject(rec);
    block_ = MDataBlock(rec->block);
}

// The pointer still belongs to the record; callers must not delete it.
MPxNode* NodeInstance::userNode() const
{
    auto* rec = hostapi::recordAs<hostapi::NodeRecord>(node_);
    return rec ? rec->user : nullptr;
}

MString NodeInstance::name() const
{
    auto* rec = hostapi::recordAs<hostapi::NodeRecord>(node_);
    return rec ? MString(rec->name) : MString();
}

namespace {

// Shared lookup for the methods below. Without `create`, a missing element yields a detached
// default value, not null, so a caller asking what the block really holds must test `detached`
// too.
std::shared_ptr<hostapi::DataValue> find(const MDataBlock& block, const MPlug& plug, bool create, MStatus* s,
                                         bool* detached)
{
    if (!block.record()) {
        setStatus(s, MStatus::kFailure);
        return nullptr;
    }
    return hostapi::resolve(*block.record(), hostapi::recordAs<hostapi::AttributeRecord>(plug.attribute()),
                            plug.indices(), create, s, detached);
}

}  // namespace

// Looking up a handle creates missing elements on the way, so exists() can turn true merely
// because a handle was requested.
MDataHandle NodeInstance::handle(const MPlug& plug, MStatus* status)
{
    return MDataHandle(find(block_, plug, true, status, nullptr));
}

// Leaves the block unchanged. For element 5 of an array that lacks it, the lookup gives a detached
// default and the answer is false.
bool NodeInstance::exists(const MPlug& plug) const
{
    bool detached = false;
    return find(block_, plug, false, nullptr, &detached) && !detached;
}

// Gives logical indices in physical order, gaps kept: elements 0 and 7 give {0, 7}. A missing or
// non-array value gives an empty list.
std::vector<unsigned int> NodeInstance::elementIndices(const MPlug& arrayPlug) const
{
    std::vector<unsigned int> out;
    bool detached = false;
    auto v = find(block_, arrayPlug, false, nullptr, &detached);
    if (v && !detached && v->isArray)
        for (const auto& e : v->elements) out.push_back(e.first);
    return out;
}

MStatus NodeInstance::removeElement(const MPlug& elementPlug)
{
    if (!elementPlug.isElement()) return MStatus(MStatus::kInvalidParameter, "Not an element plug");
    bool detached = false;
    // Resolves the array, not the element, because the entry has to be taken out of the array's
    // own list.
    auto v = find(block_, elementPlug.array(), false, nullptr, &detached);
    if (!v || detached) return MStatus::kNotFound;
    const int pos = v->position(elementPlug.logicalIndex());
    if (pos < 0) return MStatus::kNotFound;
    // Later elements move up physically but keep their logical indices: removing 3 from {0, 3, 7}
    // leaves {0, 7}, with 7 now at position 1.
    v->elements.erase(v->elements.begin() + pos);
    return MStatus::kSuccess;
}

// False can mean either a dirty value or one the block does not hold; exists() tells them apart.
bool NodeInstance::isClean(const MPlug& plug) const
{
    bool detached = false;
    auto v = find(block_, plug, false, nullptr, &detached);
    return v && !detached && v->clean;
}

bool NodeInstance::wasWritten(const MPlug& plug) const
{
    bool detached = false;
    auto v = find(block_, plug, false, nullptr, &detached);
    return v && !detached && v->written;
}

// Clears both flags on every value in the block, leaving the values and array elements alone. The
// lambda captures nothing, so it converts to the plain function pointer that forEachValue takes.
void NodeInstance::resetFlags()
{
    if (!block_.record()) return;
    hostapi::forEachValue(*block_.record(),
                          [](hostapi::DataValue& v, void*) {
                              v.clean = false;
                              v.written = false;
                          },
                          nullptr);
}

// Calls the node class directly, whatever the plug's clean flag says, and hands it this instance's
// own block, so the results can be read back through handle().
MStatus NodeInstance::compute(const MPlug& plug)
{
    MPxNode* n = userNode();
    if (!n) return MStatus(MStatus::kFailure, "No node class");
    return n->compute(plug, block_);
}

}  // namespace hosttest
