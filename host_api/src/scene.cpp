// The stand-in's dependency graph: connections between plugs, DAG parents,
// deletion through MDGModifier, and MDagPath over the parents.
#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MNodeMessage.h>
#include <maya/MPlugArray.h>

#include "records.h"
#include "scene_records.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Holds its own copies of both plugs, so an entry taken out of the list can still be announced
// afterwards.
struct Connection {
    MPlug source, destination;
};

// The whole graph, shared by the functions below. A destination plug appears in at most one
// connection, because connectPlugs refuses a second, while a source may appear in many.
struct Scene {
    std::vector<Connection> connections;
    // The key is a bare record address and keeps nothing alive. A node at the top of the DAG has
    // no entry; a null parent is not stored.
    std::map<const hostapi::ObjectRecord*, MObject> parents;  // child record -> parent
    long doubleDeletions = 0;
};

// Graph edits happen on the host's main thread; the lock only guards the
// connection query that plugs may run from evaluation threads.
std::recursive_mutex g_mutex;

// Built on first use, so it does not depend on the order in which static objects are initialised.
// Code that touches the result holds g_mutex.
Scene& scene()
{
    static Scene s;
    return s;
}

// Appends to `out` without clearing it. With connections a->b and a->c, asking for `a` as source
// gives b and c, while asking for `b` as destination gives a.
void queryConnections(const MPlug& plug, bool asDst, bool asSrc, MPlugArray& out)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (const Connection& c : scene().connections) {
        if (asDst && c.destination == plug) out.append(c.source);
        if (asSrc && c.source == plug) out.append(c.destination);
    }
}

// Called on each connect; setting the same function pointer again changes nothing.
void installQuery() { hostapi::setConnectionQuery(queryConnections); }

// Only the destination's masks carry kIncomingDirection, which is how a callback tells which end
// its node is on.
const int kMadeDst = MNodeMessage::kConnectionMade | MNodeMessage::kIncomingDirection | MNodeMessage::kOtherPlugSet;
const int kMadeSrc = MNodeMessage::kConnectionMade | MNodeMessage::kOtherPlugSet;
const int kBrokenDst = MNodeMessage::kConnectionBroken | MNodeMessage::kIncomingDirection | MNodeMessage::kOtherPlugSet;
const int kBrokenSrc = MNodeMessage::kConnectionBroken | MNodeMessage::kOtherPlugSet;

// Tells the destination's node first, then the source's. Callers release g_mutex before this and
// pass a local connection, not an element of the scene's vector, since callbacks may edit that
// vector.
void announce(const Connection& c, int dstMessage, int srcMessage)
{
    MPlug dst = c.destination, src = c.source;
    hostapi::fireAttributeChanged(dst.node(), dstMessage, dst, src);
    // Callbacks receive plugs by non-const reference, so the second message gets fresh copies that
    // the first cannot have altered.
    MPlug src2 = c.source, dst2 = c.destination;
    hostapi::fireAttributeChanged(src2.node(), srcMessage, src2, dst2);
}

// The null test must come first, as a null object has no record to ask. Records that do not
// override valid() count as live.
bool isLive(const MObject& node) { return !node.isNull() && node.record()->valid(); }

}  // namespace

namespace hostapi {

MStatus connectPlugs(const MPlug& source, const MPlug& destination)
{
    if (source.isNull() || destination.isNull() || !isLive(source.node()) || !isLive(destination.node()))
        return MS::kInvalidParameter;
    installQuery();
    Connection made{source, destination};
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // The search and the insertion share one lock, so two callers cannot both claim the same
        // destination. Repeating an existing connection is refused too.
        for (const Connection& c : scene().connections)
            if (c.destination == destination) return MStatus(MS::kInvalidParameter, "Destination already connected");
        scene().connections.push_back(made);
    }
    announce(made, kMadeDst, kMadeSrc);
    return MS::kSuccess;
}

MStatus disconnectPlugs(const MPlug& source, const MPlug& destination)
{
    Connection broken;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto& cs = scene().connections;
        const auto it = std::find_if(cs.begin(), cs.end(), [&](const Connection& c) {
            return c.source == source && c.destination == destination;
        });
        if (it == cs.end()) return MS::kNotFound;
        // Copied before the erase, which invalidates `it`; the message needs the plugs after the
        // lock is gone.
        broken = *it;
        cs.erase(it);
    }
    announce(broken, kBrokenDst, kBrokenSrc);
    return MS::kSuccess;
}

MObject dagParent(const MObject& node)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto found = scene().parents.find(node.record().get());
    return found == scene().parents.end() ? MObject() : found->second;
}

// A null parent moves the child to the top. A change of parent sends the removal message, then the
// addition message; setting the parent it already has succeeds without either.
MStatus setDagParent(const MObject& child, const MObject& parent)
{
    if (!isLive(child) || (!parent.isNull() && !isLive(parent))) return MS::kInvalidParameter;
    // Starts at the new parent itself, so child == parent is refused as well. With A over B over
    // C, putting A under C visits C, B, A and stops. A cycle would make this walk and getAPathTo
    // endless.
    for (MObject p = parent; !p.isNull(); p = dagParent(p))
        if (p == child) return MStatus(MS::kInvalidParameter, "A node cannot be its own ancestor");
    const MObject old = dagParent(child);
    if (old == parent) return MS::kSuccess;
    if (!old.isNull()) {
        // Both paths are built before the entry is erased, so the child's path still runs through
        // the old parent: |A|B, not just |B.
        MDagPath childPath, parentPath;
        MDagPath::getAPathTo(child, childPath);
        MDagPath::getAPathTo(old, parentPath);
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            scene().parents.erase(child.record().get());
        }
        fireChildRemoved(childPath, parentPath);
    }
    if (!parent.isNull()) {
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            scene().parents[child.record().get()] = parent;
        }
        // Built after the new entry is stored, so the child's path already shows its new place.
        MDagPath childPath, parentPath;
        MDagPath::getAPathTo(child, childPath);
        MDagPath::getAPathTo(parent, parentPath);
        fireChildAdded(childPath, parentPath);
    }
    return MS::kSuccess;
}

bool deleteNodeNow(const MObject& node)
{
    if (!isLive(node)) return false;
    // Connections are gathered under the lock and announced after the loop, because a callback
    // that edits the list would invalidate the iterator. One with both ends on the node is
    // gathered once.
    std::vector<Connection> broken;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto& cs = scene().connections;
        for (auto it = cs.begin(); it != cs.end();) {
            if (it->source.node() == node || it->destination.node() == node) {
                broken.push_back(*it);
                it = cs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Connection& c : broken) announce(c, kBrokenDst, kBrokenSrc);
    // Must precede the deleted flag: setDagParent rejects a node that is no longer live and would
    // leave its parent entry behind.
    setDagParent(node, MObject());
    {
        // Children of a deleted node move to the top of the DAG.
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // These entries are erased directly, so no child-removed message goes out for the
        // children.
        auto& ps = scene().parents;
        for (auto it = ps.begin(); it != ps.end();)
            it = it->second == node ? ps.erase(it) : std::next(it);
    }
    if (auto* rec = recordAs<NodeRecord>(node)) rec->deleted = true;
    return true;
}

void countDoubleDeletion()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++scene().doubleDeletions;
}

long doubleDeletions()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return scene().doubleDeletions;
}

// Resets connections, parents and the deletion count without messages. The installed connection
// and local matrix queries stay.
void clearScene()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    scene() = Scene();
}

}  // namespace hostapi

// ---- MDGModifier ------------------------------------------------------------

MStatus MDGModifier::deleteNode(const MObject& node)
{
    // Only queues; the graph is untouched until doIt(). A live node can therefore be queued twice.
    if (!isLive(node)) return MS::kInvalidParameter;
    deletions_.push_back(node);
    return MS::kSuccess;
}

MStatus MDGModifier::doIt()
{
    // First every about-to-delete callback (they may queue more), then the
    // deletions in the order queued.
    const size_t first = done_;
    // `done_` marks where the previous doIt() ended, so a repeated call handles only newer
    // entries. The size is read again each turn to reach nodes queued by callbacks, and `node` is
    // a copy because such growth may move the vector's storage.
    for (size_t i = first; i < deletions_.size(); ++i) {
        const MObject node = deletions_[i];
        if (isLive(node)) hostapi::fireAboutToDelete(node, *this);
    }
    // If a node was queued twice, the first entry deletes it and the second adds one to the double
    // deletion count.
    for (size_t i = first; i < deletions_.size(); ++i)
        if (!hostapi::deleteNodeNow(deletions_[i])) hostapi::countDoubleDeletion();
    done_ = deletions_.size();
    return MS::kSuccess;
}

// ---- MDagPath ---------------------------------------------------------------

MObject MDagPath::node(MStatus* status) const
{
    // Nodes are stored from the top down, so the last one is the node the path leads to.
    if (status) *status = nodes_.empty() ? MS::kFailure : MS::kSuccess;
    return nodes_.empty() ? MObject() : nodes_.back();
}

// One deleted ancestor makes the whole path invalid. The status reports success either way.
bool MDagPath::isValid(MStatus* status) const
{
    if (status) *status = MS::kSuccess;
    if (nodes_.empty()) return false;
    for (const MObject& n : nodes_)
        if (!isLive(n)) return false;
    return true;
}

unsigned int MDagPath::length(MStatus* status) const
{
    if (status) *status = MS::kSuccess;
    // Counts the ancestors: |A|B|C gives 2 and a top-level node 0. The empty case is split off
    // because size() - 1 would wrap around.
    return nodes_.empty() ? 0u : static_cast<unsigned int>(nodes_.size() - 1);
}

namespace {

hostapi::LocalMatrixQuery g_local_matrix = nullptr;

}  // namespace

void hostapi::setLocalMatrixQuery(LocalMatrixQuery query) { g_local_matrix = query; }

MMatrix MDagPath::inclusiveMatrix(MStatus* status) const
{
    if (!isValid()) {
        if (status) *status = MS::kFailure;
        return MMatrix();
    }
    if (status) *status = MS::kSuccess;
    MMatrix m;
    // Multiplies from the node up to the top, so |A|B|C gives C * B * A, the order for row
    // vectors. Without a query the result stays the identity.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if (g_local_matrix) m = m * g_local_matrix(*it);
    return m;
}

MMatrix MDagPath::inclusiveMatrixInverse(MStatus* status) const
{
    // An invalid path sets the failure status and gives the inverse of the identity.
    return inclusiveMatrix(status).inverse();
}

namespace {
MString nodeName(const MObject& node)
{
    const auto* rec = hostapi::recordAs<hostapi::NodeRecord>(node);
    return rec ? MString(rec->name.c_str()) : MString();
}
}  // namespace

MString MDagPath::fullPathName(MStatus* status) const
{
    if (status) *status = nodes_.empty() ? MS::kFailure : MS::kSuccess;
    MString out;
    // Each name gets a leading bar, as in "|A|B"; an empty path gives an empty string and a
    // failure status.
    for (const MObject& n : nodes_) {
        out += "|";
        out += nodeName(n);
    }
    return out;
}

MString MDagPath::partialPathName(MStatus* status) const
{
    if (status) *status = nodes_.empty() ? MS::kFailure : MS::kSuccess;
    return nodes_.empty() ? MString() : nodeName(nodes_.back());
}

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    if (node.isNull()) return MS::kInvalidParameter;
    std::vector<MObject> nodes;
    // Inserting at the front while climbing puts the top node first. The climb ends because
    // setDagParent admits no cycles.
    for (MObject n = node; !n.isNull(); n = hostapi::dagParent(n)) nodes.insert(nodes.begin(), n);
    path = MDagPath(std::move(nodes));
    return MS::kSuccess;
}
