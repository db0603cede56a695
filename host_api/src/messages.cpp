/*
 * Keeps one table of registered callbacks for node, DAG and named event messages and runs the
 * matching ones when the host fires a message. The add calls store an entry under a new id, and
 * removeCallback erases it by that id. A fire function first collects the matching ids, then looks
 * each one up again just before calling it. The mutex guards the table but is not held during a
 * callback, so a callback may add or remove entries, itself included. One removed during a pass is
 * skipped, and one added waits for the next pass.
 */
#include <maya/MDagMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>

#include "records.h"
#include "scene_records.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The kind also fixes the real type of Entry::function, so a fire function must ask only for the
// kind whose type it casts back to.
enum class Kind { AttributeChanged, AboutToDelete, ChildRemoved, ChildAdded, Event };

struct Entry {
    Kind kind;
    // Used here only for comparing addresses; the entry does not keep the record alive.
    const hostapi::ObjectRecord* node = nullptr;  // node callbacks: matched by record
    std::string event;
    void* function = nullptr;
    void* clientData = nullptr;
};

std::mutex g_mutex;
std::map<MCallbackId, Entry> g_entries;
// Starts at 1 because the add calls return 0 for a refused registration.
MCallbackId g_next = 1;

MCallbackId add(Entry entry, MStatus* status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const MCallbackId id = g_next++;
    g_entries.emplace(id, std::move(entry));
    if (status) *status = MS::kSuccess;
    return id;
}

// The ids come out in ascending order, which is the order of registration, since add counts
// upwards and the map is sorted by id. Kinds that have no node match on a null one.
std::vector<MCallbackId> matching(Kind kind, const hostapi::ObjectRecord* node, const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<MCallbackId> ids;
    for (const auto& e : g_entries)
        if (e.second.kind == kind && e.second.node == node && e.second.event == event) ids.push_back(e.first);
    return ids;
}

// The entry if it is still registered.
bool lookup(MCallbackId id, Entry& out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_entries.find(id);
    if (found == g_entries.end()) return false;
    // Copied out under the lock, so the caller can go on using the entry even if it is erased
    // meanwhile.
    out = found->second;
    return true;
}

const hostapi::ObjectRecord* recordOf(const MObject& node) { return node.record().get(); }

}  // namespace

MStatus MMessage::removeCallback(MCallbackId id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An unknown or already removed id erases nothing and reports failure.
    return g_entries.erase(id) ? MS::kSuccess : MS::kFailure;
}

MCallbackId MNodeMessage::addAttributeChangedCallback(MObject& node, MAttr2PlugFunction func,
                                                      void* clientData, MStatus* status)
{
    if (node.isNull() || !func) {
        if (status) *status = MS::kInvalidParameter;
        return 0;
    }
    return add({Kind::AttributeChanged, recordOf(node), "", reinterpret_cast<void*>(func), clientData}, status);
}

MCallbackId MNodeMessage::addNodeAboutToDeleteCallback(MObject& node, MNodeModifierFunction func,
                                                       void* clientData, MStatus* status)
{
    if (node.isNull() || !func) {
        if (status) *status = MS::kInvalidParameter;
        return 0;
    }
    return add({Kind::AboutToDelete, recordOf(node), "", reinterpret_cast<void*>(func), clientData}, status);
}

MCallbackId MDagMessage::addChildRemovedCallback(MParentChildFunction func, void* clientData,
                                                 MStatus* status)
{
    // With no node stored, the callback runs for each removal that is fired, whatever the child
    // and parent are.
    return add({Kind::ChildRemoved, nullptr, "", reinterpret_cast<void*>(func), clientData}, status);
}

MCallbackId MDagMessage::addChildAddedCallback(MParentChildFunction func, void* clientData,
                                               MStatus* status)
{
    return add({Kind::ChildAdded, nullptr, "", reinterpret_cast<void*>(func), clientData}, status);
}

MCallbackId MEventMessage::addEventCallback(const MString& eventName, MMessage::MBasicFunction func,
                                            void* clientData, MStatus* status)
{
    if (!func || eventName.length() == 0) {
        if (status) *status = MS::kInvalidParameter;
        return 0;
    }
    return add({Kind::Event, nullptr, eventName.asChar(), reinterpret_cast<void*>(func), clientData}, status);
}

namespace hostapi {

void fireAttributeChanged(const MObject& node, int message, MPlug& plug, MPlug& otherPlug)
{
    for (MCallbackId id : matching(Kind::AttributeChanged, recordOf(node), "")) {
        Entry e;
        if (!lookup(id, e)) continue;
        reinterpret_cast<MNodeMessage::MAttr2PlugFunction>(e.function)(
            static_cast<MNodeMessage::AttributeMessage>(message), plug, otherPlug, e.clientData);
    }
}

void fireAboutToDelete(const MObject& node, MDGModifier& modifier)
{
    for (MCallbackId id : matching(Kind::AboutToDelete, recordOf(node), "")) {
        Entry e;
        if (!lookup(id, e)) continue;
        // The callback takes a non-const reference, so each one gets its own copy and cannot
        // replace the object that the next one sees.
        MObject copy = node;
        reinterpret_cast<MNodeMessage::MNodeModifierFunction>(e.function)(copy, modifier, e.clientData);
    }
}

namespace {
void fireDag(Kind kind, MDagPath& child, MDagPath& parent)
{
    for (MCallbackId id : matching(kind, nullptr, "")) {
        Entry e;
        if (!lookup(id, e)) continue;
        reinterpret_cast<MDagMessage::MParentChildFunction>(e.function)(child, parent, e.clientData);
    }
}
}  // namespace

void fireChildRemoved(MDagPath& child, MDagPath& parent) { fireDag(Kind::ChildRemoved, child, parent); }
void fireChildAdded(MDagPath& child, MDagPath& parent) { fireDag(Kind::ChildAdded, child, parent); }

void fireEvent(const std::string& name)
{
    // The name must match the registered one exactly, including case.
    for (MCallbackId id : matching(Kind::Event, nullptr, name)) {
        Entry e;
        if (!lookup(id, e)) continue;
        reinterpret_cast<MMessage::MBasicFunction>(e.function)(e.clientData);
    }
}

size_t callbackCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries.size();
}

// The id counter is not set back, so an id handed out before the clear cannot remove a callback
// added after it.
void clearCallbacks()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
}

}  // namespace hostapi
