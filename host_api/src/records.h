// Internal records behind MObject handles: attributes, node types and nodes,
// and the shared pieces of the stand-in's state. Not part of the host API.
#pragma once

#include <maya/MFn.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MPxNode;
class MPlug;
class MPlugArray;

namespace hostapi {

// Whether an object of API type `actual` has the function set type `wanted`.
bool typeHasFn(MFn::Type actual, MFn::Type wanted);
const char* typeName(MFn::Type type);

struct ObjectRecord : std::enable_shared_from_this<ObjectRecord> {
    explicit ObjectRecord(MFn::Type type) : apiType(type) {}
    virtual ~ObjectRecord() = default;
    // False once a node has been deleted.
    virtual bool valid() const { return true; }
    MFn::Type apiType;
};

template <class T>
T* recordAs(const MObject& o)
{
    return dynamic_cast<T*>(o.record().get());
}

enum class AttrKind { Numeric, Unit, Matrix, Enum, Typed, Generic, Compound, Message };

struct AttributeFlags {
    bool readable = true;
    bool writable = true;
    bool connectable = true;
    bool storable = true;
    bool cached = true;
    bool array = false;
    bool indexMatters = true;
    bool keyable = false;
    bool channelBox = false;
    bool hidden = false;
    bool usedAsColor = false;
    bool usedAsFilename = false;
    bool indeterminant = false;
    bool renderSource = false;
    bool worldSpace = false;
    bool affectsWorldSpace = false;
    bool affectsAppearance = false;
    bool usesArrayDataBuilder = false;
    bool internal = false;
    int disconnectBehavior = 2;  // MFnAttribute::kNothing
};

struct Accept {
    enum Kind { Data, Numeric, Plugin } kind;
    int type;         // MFnData::Type or MFnNumericData::Type
    unsigned int id;  // plug-in type id
};

struct AttributeRecord : ObjectRecord {
    AttributeRecord(MFn::Type type, AttrKind k) : ObjectRecord(type), kind(k) {}

    AttrKind kind;
    std::string name;
    std::string shortName;
    std::string niceName;
    AttributeFlags flags;

    // Numeric, unit and enum values, in internal units.
    MFnNumericData::Type numericType = MFnNumericData::kInvalid;
    int unitType = 0;    // MFnUnitAttribute::Type
    int matrixType = 1;  // MFnMatrixAttribute::Type
    double defaults[3] = {0.0, 0.0, 0.0};
    bool hasMin = false, hasMax = false, hasSoftMin = false, hasSoftMax = false;
    double minValue[3] = {0.0, 0.0, 0.0};
    double maxValue[3] = {0.0, 0.0, 0.0};
    double softMin = 0.0, softMax = 0.0;
    double defaultMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::vector<std::pair<std::string, short>> fields;

    // Typed and generic attributes.
    MFnData::Type dataType = MFnData::kInvalid;
    MTypeId pluginId;
    bool hasPluginId = false;  // created for one plug-in type (else any)
    MObject defaultData;
    std::vector<Accept> accepts;

    // Compounds hold their children; a child knows its parent weakly.
    std::vector<MObject> children;
    std::weak_ptr<AttributeRecord> parent;

    // Every setter call in order, e.g. "setStorable 1", for tests.
    std::vector<std::string> setterLog;

    bool isCompound() const { return !children.empty() || kind == AttrKind::Compound; }
    std::shared_ptr<AttributeRecord> parentRecord() const { return parent.lock(); }
    // The chain from the top-level ancestor down to this attribute.
    std::vector<const AttributeRecord*> chain() const;
    int childIndex(const AttributeRecord* child) const;
};

std::shared_ptr<AttributeRecord> attributeOf(const MObject& o);

// Injected failures of attribute creation and addition, by long name ("*": all).
bool createFails(const MString& longName, MStatus* status);
bool addFails(const MString& longName, MStatus* status);
// Injected failure of function-set attachment for an object type.
bool functionSetFails(MFn::Type type);

// Node types: the attributes added and the affects relations declared while
// the type was being initialised.
struct NodeTypeRecord {
    std::string name;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    std::vector<MObject> attributes;
    std::vector<std::pair<MObject, MObject>> affects;
    bool knows(const AttributeRecord* attr) const;
};

std::shared_ptr<NodeTypeRecord> findNodeType(const std::string& name);
std::shared_ptr<NodeTypeRecord> findNodeType(const MTypeId& id);
std::shared_ptr<NodeTypeRecord> openNodeType(const std::string& name);  // creates when missing
void setCurrentNodeType(std::shared_ptr<NodeTypeRecord> type);
std::shared_ptr<NodeTypeRecord> currentNodeType();

struct BlockRecord;

struct NodeRecord : ObjectRecord {
    NodeRecord() : ObjectRecord(MFn::kPluginDependNode) {}
    ~NodeRecord() override;
    bool valid() const override { return !deleted; }

    std::shared_ptr<NodeTypeRecord> nodeType;
    std::string name;
    MPxNode* user = nullptr;  // owned
    std::shared_ptr<BlockRecord> block;
    bool deleted = false;
};

// Builds the data block of a list of attributes (and their children).
std::shared_ptr<BlockRecord> makeBlock(const std::vector<MObject>& attributes);
// Binds a node class instance to its record (MPxNode::thisMObject and name).
void bindNode(MPxNode* node, NodeRecord* record);

// Connections, supplied by a dependency-graph layer; none without one.
using ConnectionQuery = void (*)(const MPlug& plug, bool asDst, bool asSrc, MPlugArray& out);
void setConnectionQuery(ConnectionQuery query);
ConnectionQuery connectionQuery();

}  // namespace hostapi
