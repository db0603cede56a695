// MDGModifier: a batch of graph edits done as one operation by doIt.
#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <vector>

class MDGModifier {
public:
    MDGModifier() = default;
    virtual ~MDGModifier() = default;
    MDGModifier(const MDGModifier&) = delete;
    MDGModifier& operator=(const MDGModifier&) = delete;

    // Queues the deletion of node (kInvalidParameter for a null or deleted node).
    MStatus deleteNode(const MObject& node);
    // Runs the queued operations. Before a node is deleted its about-to-delete
    // callbacks run with this modifier and may queue further deletions.
    virtual MStatus doIt();

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals: the deletions queued and not yet done.
    const std::vector<MObject>& queuedDeletions() const { return deletions_; }
#endif

private:
    std::vector<MObject> deletions_;
    size_t done_ = 0;
};
