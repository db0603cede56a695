// MPxNode and the node-type records that addAttribute and attributeAffects fill.
#include <maya/MPxNode.h>

#include "testing/host_testing.h"
#include "values.h"

#include <atomic>

#include <map>
#include <mutex>

namespace hostapi {

namespace {

// Guards both the type map and g_current. It is not recursive, so no function here may call
// another that locks it while holding it.
std::mutex g_types_mutex;
std::map<std::string, std::shared_ptr<NodeTypeRecord>> g_types;
// The type that addAttribute and attributeAffects write to; both fail while it is null.
std::shared_ptr<NodeTypeRecord> g_current;

// Searches depth first and compares record addresses, so an equal name alone is not a match.
bool knowsIn(const AttributeRecord* root, const AttributeRecord* attr)
{
    if (root == attr) return true;
    for (const MObject& c : root->children)
        if (knowsIn(recordAs<AttributeRecord>(c), attr)) return true;
    return false;
}

// Skips only the record given as except; its children are still searched.
bool nameIn(const AttributeRecord* root, const std::string& name, const AttributeRecord* except)
{
    if (root != except && root->name == name) return true;
    for (const MObject& c : root->children)
        if (nameIn(recordAs<AttributeRecord>(c), name, except)) return true;
    return false;
}

}  // namespace

// Walks the trees below the listed attributes, so a nested child counts as known without being
// listed itself.
bool NodeTypeRecord::knows(const AttributeRecord* attr) const
{
    for (const MObject& o : attributes)
        if (knowsIn(recordAs<AttributeRecord>(o), attr)) return true;
    return false;
}

std::shared_ptr<NodeTypeRecord> findNodeType(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_types_mutex);
    auto it = g_types.find(name);
    return it == g_types.end() ? nullptr : it->second;
}

std::shared_ptr<NodeTypeRecord> findNodeType(const MTypeId& id)
{
    std::lock_guard<std::mutex> lock(g_types_mutex);
    // Scans the whole map because it is keyed by name. Records without a creator are passed over,
    // though the lookup by name still finds them.
    for (const auto& t : g_types)
        if (t.second->creator && t.second->id == id) return t.second;
    return nullptr;
}

// A record already stored under this name is replaced. Whoever holds the old one keeps it alive,
// but lookups see only the new one.
std::shared_ptr<NodeTypeRecord> openNodeType(const std::string& name)
{
    auto t = std::make_shared<NodeTypeRecord>();
    t->name = name;
    std::lock_guard<std::mutex> lock(g_types_mutex);
    g_types[name] = t;
    return t;
}

// An unknown name is ignored. g_current is not touched, so an erased type can still be the current
// one.
void eraseNodeType(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_types_mutex);
    g_types.erase(name);
}

void setCurrentNodeType(std::shared_ptr<NodeTypeRecord> type)
{
    std::lock_guard<std::mutex> lock(g_types_mutex);
    g_current = std::move(type);
}

std::shared_ptr<NodeTypeRecord> currentNodeType()
{
    std::lock_guard<std::mutex> lock(g_types_mutex);
    return g_current;
}

NodeRecord::~NodeRecord()
{
    if (user) {
        // The record owns the user node. Its back pointer is cleared before the delete, so a
        // destructor that calls thisMObject or name gets an empty result and does not reach into a
        // record that is being destroyed.
        bindNode(user, nullptr);
        delete user;
    }
}

void bindNode(MPxNode* node, NodeRecord* record)
{
    if (node) node->node_ = record;
}

}  // namespace hostapi

void MPxNode::postConstructor() {}

// These are the defaults for nodes that don't override them. kUnknownParameter, or false, tells
// the host that the node did not handle the request.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MStatus::kUnknownParameter; }
bool MPxNode::getInternalValue(const MPlug&, MDataHandle&) { return false; }
bool MPxNode::setInternalValue(const MPlug&, const MDataHandle&) { return false; }
// Returns -1 because 0 would be a real count, that of an empty array.
int MPxNode::internalArrayCount(const MPlug&) const { return -1; }
void MPxNode::copyInternalData(MPxNode*) {}

MStatus MPxNode::legalConnection(const MPlug&, const MPlug&, bool, bool&) const { return MStatus::kUnknownParameter; }
MStatus MPxNode::legalDisconnection(const MPlug&, const MPlug&, bool, bool&) const
{
    return MStatus::kUnknownParameter;
}

MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&) { return MStatus::kSuccess; }
MPxNode::SchedulingType MPxNode::schedulingType() const { return kSerial; }
MStatus MPxNode::connectionMade(const MPlug&, const MPlug&, bool) { return MStatus::kUnknownParameter; }
MStatus MPxNode::connectionBroken(const MPlug&, const MPlug&, bool) { return MStatus::kUnknownParameter; }

// Shares ownership of the record, which must therefore already be held by a shared_ptr. An unbound
// node, such as one still in its constructor before bindNode, gives a null object.
MObject MPxNode::thisMObject() const
{
    return node_ ? MObject(node_->shared_from_this()) : MObject();
}

MString MPxNode::name() const { return node_ ? MString(node_->name) : MString(); }

// An unbound node, or a record without a type, gives a default id.
MTypeId MPxNode::typeId() const { return node_ && node_->nodeType ? node_->nodeType->id : MTypeId(); }

MString MPxNode::typeName() const { return node_ && node_->nodeType ? MString(node_->nodeType->name) : MString(); }

namespace {
// Atomic, so that calls from several threads are all counted.
std::atomic<long> g_force_cache_calls{0};
}  // namespace

MDataBlock MPxNode::forceCache()
{
    ++g_force_cache_calls;
    return MDataBlock(node_ ? node_->block : nullptr);
}

long hosttest::forceCacheCalls() { return g_force_cache_calls; }

// Every check comes before the push_back, so a failed call leaves the type unchanged. The type
// must have been made current first.
MStatus MPxNode::addAttribute(const MObject& attr)
{
    auto type = hostapi::currentNodeType();
    if (!type) return MStatus(MStatus::kFailure, "No node type is being initialised");
    auto a = hostapi::attributeOf(attr);
    if (!a) return MStatus(MStatus::kInvalidParameter, "Not an attribute");
    MStatus injected;
    // Lets a test make the call fail for a chosen attribute name, with a status of its choice.
    if (hostapi::addFails(MString(a->name), &injected)) return injected;
    for (const MObject& o : type->attributes) {
        if (o == attr) return MStatus(MStatus::kInvalidParameter, "Attribute already added");
        // Also looks inside compounds added earlier, so a new attribute cannot take the name of
        // one of their children.
        if (hostapi::nameIn(hostapi::recordAs<hostapi::AttributeRecord>(o), a->name, a.get()))
            return MStatus(MStatus::kInvalidParameter, "An attribute of this name already exists");
    }
    type->attributes.push_back(attr);
    return MStatus::kSuccess;
}

// Both attributes must already be reachable from the type, so the addAttribute calls have to come
// first. The pair is stored as cause, then effect.
MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    auto type = hostapi::currentNodeType();
    if (!type) return MStatus(MStatus::kFailure, "No node type is being initialised");
    auto in = hostapi::attributeOf(whenChanges);
    auto out = hostapi::attributeOf(isAffected);
    if (!in || !out || !type->knows(in.get()) || !type->knows(out.get()))
        return MStatus(MStatus::kInvalidParameter, "Both attributes must belong to the node type");
    type->affects.emplace_back(whenChanges, isAffected);
    return MStatus::kSuccess;
}
