// deformer.h: the toolkit's deformer node as the host-side layer defines it:
// its 7 attributes in the order the library's table wants, the node class
// that owns the bind cache, the weight buffer and the per-influence dirty
// flags and whose deform operation calls santas_little_helper, and an instance
// wrapper that writes influences and the envelope into a node's data block
// and deforms a geometry (for tests, the example and the benchmark).
//
// Attribute tree (index in the library's table in brackets):
//   influence[0]        input compound array, one element per influence
//     currentField[1]   QuarlinDeformFieldData
//     restField[2]      QuarlinDeformFieldData
//     secondMatrix[3]   matrix, applied after firstMatrix
//     firstMatrix[4]    matrix
//     influenceKind[5]  short: 0 cylinder, 1 matrix
//   envelope[6]         float, default 1
//
// Elements are addressed by logical index, as the library reads them: the
// element count is one past the largest index present, and an index whose
// element was removed keeps its weight column and dirty flag.
// Weights: a table of point x element doubles set with setWeights; a point
// or element the table does not cover weighs 1. The buffer handed to the
// library always holds exactly (geometry points) x (elements) values.
//
// Threads: a node is used from one thread at a time (the host's evaluation
// thread); deform runs the library's parallel loops on the host's thread
// pool, so the toolkit must be loaded (host_side::load) first.
// Ownership: the node owns its bind cache (freed by resetCache and with the
// node), its weights, weight buffer and dirty flags; an instance owns its
// node and data block, which holds the field data set on it as a host's
// would. deform writes the caller's geometry in place and keeps nothing of it.
#pragma once

#include "host_layer/deformer.h"

#include "testing/host_objects.h"

#include <maya/MDataBlock.h>
#include <maya/MItGeometry.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <stdint.h>

#include <memory>
#include <vector>

namespace host_side {

// The node type's attributes; valid once the node type is registered (load()).
const MObject* const* deformerAttributeTable();
const MObject& deformerAttribute(int index);

class DeformerNode : public MPxNode {
public:
    DeformerNode();
    ~DeformerNode() override;

    // The host's deform call: the geometry behind the iterator, its world
    // matrix. Reports the library's status in lastStatus().
    MStatus deform(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix);
    int lastStatus() const { return lastStatus_; }

    // Painted weights, rows x columns (point-major).
    void setWeights(const std::vector<double>& table, unsigned int rows, unsigned int columns);
    // The next deform that binds (envelope above 0, skip off, an element)
    // rebinds moved points (and flagged influences).
    void setForceRebind(bool a, bool b);
    // The rest field of element i changed: the next deform rebinds its
    // points (a dirty flag forces a rebind).
    void markInfluenceDirty(unsigned int element);
    void setSkip(bool skip) { skip_ = skip; }
    // Frees the bind cache's buffers; the next deform binds afresh.
    void resetCache();

    const DeformerBindCache& cache() const { return cache_; }
    const std::vector<double>& weightBuffer() const { return buffer_; }
    const std::vector<uint16_t>& dirtyFlags() const { return dirty_; }

    static void* creator();
    static MStatus initialize();

    static const MTypeId id;
    static const char* const typeName;

private:
    void fillWeightBuffer(unsigned int points, unsigned int elements);

    DeformerBindCache cache_{};
    std::vector<double> weights_;
    unsigned int weightRows_ = 0, weightColumns_ = 0;
    std::vector<double> buffer_;
    std::vector<uint16_t> dirty_;
    bool forceA_ = false, forceB_ = false, skip_ = false;
    int lastStatus_ = 0;
};

// An instance of the deformer node with its own data block.
class DeformerInstance {
public:
    DeformerInstance();

    void setEnvelope(float envelope);
    // Element `index` of the influence array: two deform-field data objects.
    void setCylinderInfluence(unsigned int index, const MObject& currentField, const MObject& restField);
    void setCurrentField(unsigned int index, const MObject& field);
    void setMatrixInfluence(unsigned int index, const MMatrix& first, const MMatrix& second);
    void setKind(unsigned int index, short kind);
    void removeInfluence(unsigned int index);

    // Deforms the points of a geometry data object (mesh, curve, ...).
    int deform(MObject& geometry, const MMatrix& worldMatrix = MMatrix());

    DeformerNode& node() const { return *static_cast<DeformerNode*>(node_.userNode()); }
    hosttest::NodeInstance& instance() { return node_; }

private:
    MPlug element(unsigned int index) const;
    hosttest::NodeInstance node_;
};

}  // namespace host_side
