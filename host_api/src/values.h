// Internal records of data objects, geometry and data-block values. Not part
// of the host API.
#pragma once

#include "records.h"

#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <maya/MPxData.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hostapi {

// A data object: numeric, string, matrix, array or plug-in data.
struct DataRecord : ObjectRecord {
    explicit DataRecord(MFn::Type type) : ObjectRecord(type) {}
    ~DataRecord() override;

    MFnNumericData::Type numericType = MFnNumericData::kInvalid;
    double num[3] = {0.0, 0.0, 0.0};
    MString str;
    MMatrix matrix;
    MDoubleArray doubles;
    MPointArray points;
    MPxData* plugin = nullptr;  // owned

    void adopt(MPxData* data);
    static DataRecord* ownerOf(const MPxData* data) { return data ? data->owner_ : nullptr; }
};

// Mesh, curve, surface and lattice data: a contiguous point list and what
// describes it.
struct GeometryRecord : ObjectRecord {
    explicit GeometryRecord(MFn::Type type) : ObjectRecord(type) {}

    bool defined = false;  // a mesh, curve or surface has been created in it
    MPointArray points;    // vertices, CVs (u slowest), lattice points (s fastest, then t, then u)
    MIntArray polygonCounts;
    MIntArray polygonConnects;
    MDoubleArray knotsU, knotsV;
    unsigned int degreeU = 0, degreeV = 0;
    int formU = 0, formV = 0;
    unsigned int numU = 0, numV = 0;
    unsigned int divS = 0, divT = 0, divU = 0;
    // Component groups that iterators can walk: group id -> member indices.
    std::map<unsigned int, std::vector<unsigned int>> groups;
};

// The lattice object of a lattice data object.
struct LatticeRecord : ObjectRecord {
    explicit LatticeRecord(std::shared_ptr<GeometryRecord> g) : ObjectRecord(MFn::kLattice), geometry(std::move(g)) {}
    std::shared_ptr<GeometryRecord> geometry;
};

// Data type of a data object as typed attributes see it (kInvalid: none).
MFnData::Type dataTypeOf(const MObject& data);
// A deep copy of a data object (plug-in data through its creator and copy).
MObject cloneData(const MObject& data, MStatus* status);

struct DataValue;
using Elements = std::vector<std::pair<unsigned int, std::shared_ptr<DataValue>>>;
// Position of the element with the logical index, or -1.
int findPosition(const Elements& elements, unsigned int logicalIndex);

// One value of a data block: a plug's value, an array (with its elements in
// physical order) or an element.
struct DataValue {
    std::shared_ptr<AttributeRecord> attr;
    bool isArray = false;
    bool clean = false;
    bool written = false;
    double num[3] = {0.0, 0.0, 0.0};
    MMatrix matrix;
    MObject data;
    std::vector<std::shared_ptr<DataValue>> children;
    Elements elements;
    mutable double scratch3[3] = {0.0, 0.0, 0.0};
    mutable MString scratchString;

    int position(unsigned int logicalIndex) const;
    std::shared_ptr<DataValue> child(const AttributeRecord* a) const;
};

std::shared_ptr<DataValue> makeValue(const std::shared_ptr<AttributeRecord>& attr, bool asArray);
std::shared_ptr<DataValue> cloneValue(const DataValue& v);

// The elements a builder holds until it is set into an array handle.
struct ArrayStage {
    std::shared_ptr<AttributeRecord> attr;
    Elements elements;
};

struct BlockRecord {
    std::vector<std::shared_ptr<DataValue>> roots;
    std::unordered_map<const AttributeRecord*, size_t> rootIndex;
    std::shared_ptr<DataValue> root(const AttributeRecord* a) const;
};

// The value at an attribute and one logical index per array on its chain (-1:
// none given; allowed only for the attribute itself, giving the array value).
// A missing element is created with `create`, else a detached default is
// given. Null with a failure status when the place does not exist.
std::shared_ptr<DataValue> resolve(BlockRecord& block, const AttributeRecord* attr,
                                   const std::vector<long long>& indices, bool create, MStatus* status,
                                   bool* detached = nullptr);
// Every value of the attribute in the block (one per element of the arrays above it).
void forEachInstance(BlockRecord& block, const AttributeRecord* attr, void (*fn)(DataValue&, void*), void* ctx);
// Every value in the block, depth first.
void forEachValue(BlockRecord& block, void (*fn)(DataValue&, void*), void* ctx);

// The data block of a node object (null for other objects).
std::shared_ptr<BlockRecord> blockOf(const MObject& node);

}  // namespace hostapi
