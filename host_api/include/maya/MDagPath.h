// MDagPath: the path from the DAG's root down to one node.
#pragma once

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

class MDagPath {
public:
    MDagPath() = default;

    // The node at the end of the path (the null object for an empty path).
    MObject node(MStatus* ReturnStatus = nullptr) const;
    bool isValid(MStatus* ReturnStatus = nullptr) const;
    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    // "|parent|child" by node names.
    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    MString partialPathName(MStatus* ReturnStatus = nullptr) const;
    // The node's matrix times those of its parents up to the root (row
    // vectors: object space to world space), and its inverse. An empty or
    // deleted path gives the identity with kFailure.
    MMatrix inclusiveMatrix(MStatus* ReturnStatus = nullptr) const;
    MMatrix inclusiveMatrixInverse(MStatus* ReturnStatus = nullptr) const;
    bool operator==(const MDagPath& other) const { return nodes_ == other.nodes_; }

    // A path to a DAG node, through its current parents.
    static MStatus getAPathTo(const MObject& node, MDagPath& path);

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals: the nodes from the top down.
    explicit MDagPath(std::vector<MObject> nodes) : nodes_(std::move(nodes)) {}
    const std::vector<MObject>& nodes() const { return nodes_; }
#endif

private:
    std::vector<MObject> nodes_;
};
