// Data objects: MPxData, the plug-in data registry, and the numeric, string,
// matrix, double-array, point-array and plug-in data function sets.
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnPointArrayData.h>
#include <maya/MFnStringData.h>
#include <maya/MPxData.h>

#include "values.h"

#include <map>
#include <mutex>
#include <new>

namespace hostapi {

namespace {

// Keeps the records behind data objects and gives typed access to them. A locked table maps a type
// id to a name and a creator; createPluginData looks the id up, runs the creator and lets a
// DataRecord own the result. The numeric, string, array and matrix function sets build their
// records through make, then fill in the field they use, and later calls reach the same record
// through dataRecord. A plug-in type must be registered before its data can be created or cloned,
// because both go through the table.
struct DataType {
    std::string name;
    MCreatorFunction creator;
};

// Guards g_data_types. It is not recursive, so a function that holds it must not call
// findDataType.
std::mutex g_data_types_mutex;
std::map<unsigned int, DataType> g_data_types;

// Copies the entry out under the lock, so the caller can go on using it after another thread has
// deregistered the type. On a miss, out is left as it was.
bool findDataType(const MTypeId& id, DataType* out)
{
    std::lock_guard<std::mutex> lock(g_data_types_mutex);
    auto it = g_data_types.find(id.id());
    if (it == g_data_types.end()) return false;
    *out = it->second;
    return true;
}

void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

}  // namespace

// The back pointer is cleared before the delete, so that code run by the plug-in object's
// destructor does not find a record that is itself being destroyed.
DataRecord::~DataRecord()
{
    if (plugin) {
        plugin->owner_ = nullptr;
        delete plugin;
    }
}

// Takes ownership: from here on the record's destructor deletes data. It needs a non-null object
// and a record that holds none yet, since an earlier plugin pointer would simply be overwritten.
// Both links are set here so that ownerOf can lead from the object back to its record.
void DataRecord::adopt(MPxData* data)
{
    plugin = data;
    data->owner_ = this;
}

// Both the id and the name must be new. One lock covers the two checks and the insertion, so two
// threads registering the same type cannot both pass.
MStatus registerDataType(const MTypeId& id, const std::string& name, MCreatorFunction creator)
{
    if (!creator || name.empty()) return MStatus(MStatus::kInvalidParameter, "Data type needs a name and a creator");
    std::lock_guard<std::mutex> lock(g_data_types_mutex);
    if (g_data_types.count(id.id())) return MStatus(MStatus::kFailure, "Data type id already registered");
    // The map is keyed by id, so a name clash can be found only by going through the entries.
    for (const auto& t : g_data_types)
        if (t.second.name == name) return MStatus(MStatus::kFailure, "Data type name already registered");
    g_data_types[id.id()] = {name, creator};
    return MStatus::kSuccess;
}

// Removes the table entry and nothing else: objects already made stay with their records, but
// cloning them needs the entry and will then fail.
MStatus deregisterDataType(const MTypeId& id)
{
    std::lock_guard<std::mutex> lock(g_data_types_mutex);
    return g_data_types.erase(id.id()) ? MStatus::kSuccess : MStatus(MStatus::kNotFound, "Data type not registered");
}

bool dataTypeRegistered(const MTypeId& id)
{
    DataType t;
    return findDataType(id, &t);
}

// Returns a null object with a failure status if the id is unknown, memory runs out or the creator
// yields nothing.
MObject createPluginData(const MTypeId& id, MStatus* status)
{
    DataType t;
    if (!findDataType(id, &t)) {
        setStatus(status, MStatus(MStatus::kFailure, "Unknown plug-in data type id"));
        return MObject();
    }
    // The record is allocated before the creator runs. In the other order, a failed allocation
    // would leave a plug-in object that nobody owns.
    std::shared_ptr<DataRecord> rec;
    try {
        rec = std::make_shared<DataRecord>(MFn::kPluginData);
    } catch (const std::bad_alloc&) {
        setStatus(status, MStatus::kInsufficientMemory);
        return MObject();
    }
    // The table lock has been released by now, so a creator may itself use the registry without a
    // deadlock.
    void* made = t.creator();
    if (!made) {
        setStatus(status, MStatus(MStatus::kInsufficientMemory, "Data creator returned nothing"));
        return MObject();
    }
    // The cast from void* adjusts no address, so the creator must return a pointer that is valid
    // as an MPxData*.
    rec->adopt(static_cast<MPxData*>(made));
    setStatus(status, MStatus::kSuccess);
    return MObject(rec);
}

// Translates the record's API type into the type used by attributes. Whatever is not listed
// becomes kInvalid, which accepts no typed attribute match by itself, so a new kind of data needs
// a case here.
MFnData::Type dataTypeOf(const MObject& data)
{
    switch (data.apiType()) {
    case MFn::kNumericData: return MFnData::kNumeric;
    case MFn::kStringData: return MFnData::kString;
    case MFn::kMatrixData: return MFnData::kMatrix;
    case MFn::kDoubleArrayData: return MFnData::kDoubleArray;
    case MFn::kIntArrayData: return MFnData::kIntArray;
    case MFn::kPointArrayData: return MFnData::kPointArray;
    case MFn::kVectorArrayData: return MFnData::kVectorArray;
    case MFn::kPluginData: return MFnData::kPlugin;
    case MFn::kMeshData: return MFnData::kMesh;
    case MFn::kLatticeData: return MFnData::kLattice;
    case MFn::kNurbsCurveData: return MFnData::kNurbsCurve;
    case MFn::kNurbsSurfaceData: return MFnData::kNurbsSurface;
    default: return MFnData::kInvalid;
    }
}

// Makes an independent copy, picking the method by the kind of record. A null object is a valid
// input and gives a null object with success.
MObject cloneData(const MObject& data, MStatus* status)
{
    setStatus(status, MStatus::kSuccess);
    if (data.isNull()) return MObject();
    if (auto* g = recordAs<GeometryRecord>(data)) return MObject(std::make_shared<GeometryRecord>(*g));
    auto* d = recordAs<DataRecord>(data);
    if (!d) {
        setStatus(status, MStatus(MStatus::kInvalidParameter, "Not a data object"));
        return MObject();
    }
    if (!d->plugin) {
        // Plain data is copied field by field into a fresh record. A field added to DataRecord
        // must be added here as well, or clones will silently lose it.
        auto copy = std::make_shared<DataRecord>(d->apiType);
        copy->numericType = d->numericType;
        for (int i = 0; i < 3; ++i) copy->num[i] = d->num[i];
        copy->str = d->str;
        copy->matrix = d->matrix;
        copy->doubles = d->doubles;
        copy->points = d->points;
        return MObject(copy);
    }
    // Plug-in data is rebuilt through its registered creator and then filled by its own copy
    // method. This call overwrites the success set above, so a type deregistered in the meantime
    // is reported as a failure, and the copy step is skipped.
    MObject out = createPluginData(d->plugin->typeId(), status);
    if (auto* o = recordAs<DataRecord>(out)) o->plugin->copy(*d->plugin);
    return out;
}

}  // namespace hostapi

using hostapi::DataRecord;

namespace {

// The helper of the same name above is local to hostapi; the function sets below are outside that
// namespace and use this one.
void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

// Finds the record behind an object and reports success or failure in s. It does not compare the
// kind of data, so a string getter on a numeric record succeeds here and reads that record's str
// field.
DataRecord* dataRecord(const MObject& o, MStatus* s)
{
    DataRecord* r = hostapi::recordAs<DataRecord>(o);
    setStatus(s, r ? MStatus::kSuccess : MStatus(MStatus::kFailure, "No data object attached"));
    return r;
}

// Creates a record of the given type, attaches fn to it and returns the object that holds it. The
// pointer in out does not own the record, so callers use it while they still hold the returned
// object. They fill the record after the attach, and fn sees the values because it refers to the
// same record.
template <class Fn>
MObject make(Fn& fn, MFn::Type type, MStatus* s, DataRecord** out)
{
    auto rec = std::make_shared<DataRecord>(type);
    *out = rec.get();
    MObject o(rec);
    setStatus(s, fn.setObject(o));
    return o;
}

}  // namespace

// ---- MPxData ----

MStatus MPxData::readASCII(const MArgList&, unsigned int&) { return MStatus::kNotImplemented; }
// These base versions refuse with kNotImplemented, so a data type has to override them to support
// reading and writing.
MStatus MPxData::readBinary(std::istream&, unsigned int) { return MStatus::kNotImplemented; }
MStatus MPxData::writeASCII(std::ostream&) { return MStatus::kNotImplemented; }
MStatus MPxData::writeBinary(std::ostream&) { return MStatus::kNotImplemented; }

// ---- MFnPluginData ----

MFnPluginData::MFnPluginData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnPluginData::MFnPluginData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// The status in s is that of the creation; the result of attach is not reported.
MObject MFnPluginData::create(const MTypeId& id, MStatus* s)
{
    MObject o = hostapi::createPluginData(id, s);
    attach(o);
    return o;
}

// The returned object still belongs to the record and must not be deleted by the caller. A record
// without a plug-in object gives null although s says success, so test the pointer as well.
MPxData* MFnPluginData::data(MStatus* s)
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->plugin : nullptr;
}

const MPxData* MFnPluginData::constData(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->plugin : nullptr;
}

MTypeId MFnPluginData::typeId(MStatus* s) const
{
    const MPxData* d = constData(s);
    return d ? d->typeId() : MTypeId();
}

// ---- MFnNumericData ----

MFnNumericData::MFnNumericData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNumericData::MFnNumericData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Number of components of a numeric type: k2Int gives 2 and k3Float gives 3. Zero means the type
// is not supported, which create relies on.
unsigned int MFnNumericData::valueCount(Type t)
{
    switch (t) {
    case kBoolean:
    case kByte:
    case kChar:
    case kShort:
    case kInt:
    case kInt64:
    case kFloat:
    case kDouble: return 1;
    case k2Short:
    case k2Int:
    case k2Float:
    case k2Double: return 2;
    case k3Short:
    case k3Int:
    case k3Float:
    case k3Double: return 3;
    case k4Double: return 4;
    default: return 0;
    }
}

MObject MFnNumericData::create(Type dataType, MStatus* s)
{
    // k4Double has a count but is refused, because the code here stores and copies three numbers
    // per record.
    if (valueCount(dataType) == 0 || dataType == k4Double) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Unsupported numeric data type"));
        attach(MObject());
        return MObject();
    }
    DataRecord* r = nullptr;
    MObject o = make(*this, MFn::kNumericData, s, &r);
    // getN and setN derive the component count from this field, so it has to be set before the
    // object is used.
    r->numericType = dataType;
    return o;
}

MFnNumericData::Type MFnNumericData::numericType(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->numericType : kInvalid;
}

namespace {

// Reads two or three components; c is null for a pair. The count must match exactly, but the
// element type need not: values are held as double and converted, so 1.9 read as int gives 1. On
// failure the outputs are not touched.
template <class T>
MStatus getN(const MObject& o, unsigned n, T* a, T* b, T* c)
{
    DataRecord* r = dataRecord(o, nullptr);
    if (!r) return MStatus::kFailure;
    if (MFnNumericData::valueCount(r->numericType) != n) return MStatus::kInvalidParameter;
    *a = static_cast<T>(r->num[0]);
    *b = static_cast<T>(r->num[1]);
    if (c) *c = static_cast<T>(r->num[2]);
    return MStatus::kSuccess;
}

// Stores the numbers as double without converting them to the record's declared type: 1.5 set on a
// k3Int record reads back as 1.5 through the double getter and as 1 through the int getter.
MStatus setN(const MObject& o, unsigned n, double a, double b, double c)
{
    DataRecord* r = dataRecord(o, nullptr);
    if (!r) return MStatus::kFailure;
    if (MFnNumericData::valueCount(r->numericType) != n) return MStatus::kInvalidParameter;
    r->num[0] = a;
    r->num[1] = b;
    r->num[2] = c;
    return MStatus::kSuccess;
}

}  // namespace

MStatus MFnNumericData::getData(double& v0, double& v1) const { return getN<double>(obj_, 2, &v0, &v1, nullptr); }
MStatus MFnNumericData::getData(double& v0, double& v1, double& v2) const { return getN<double>(obj_, 3, &v0, &v1, &v2); }
MStatus MFnNumericData::getData(float& v0, float& v1, float& v2) const { return getN<float>(obj_, 3, &v0, &v1, &v2); }
MStatus MFnNumericData::getData(int& v0, int& v1, int& v2) const { return getN<int>(obj_, 3, &v0, &v1, &v2); }
// A pair sets the unused third component to zero.
MStatus MFnNumericData::setData(double v0, double v1) { return setN(obj_, 2, v0, v1, 0.0); }
MStatus MFnNumericData::setData(double v0, double v1, double v2) { return setN(obj_, 3, v0, v1, v2); }
MStatus MFnNumericData::setData(float v0, float v1, float v2) { return setN(obj_, 3, v0, v1, v2); }
MStatus MFnNumericData::setData(int v0, int v1, int v2) { return setN(obj_, 3, v0, v1, v2); }

// ---- MFnStringData ----

MFnStringData::MFnStringData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnStringData::MFnStringData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

MObject MFnStringData::create(const MString& value, MStatus* s)
{
    DataRecord* r = nullptr;
    MObject o = make(*this, MFn::kStringData, s, &r);
    r->str = value;
    return o;
}

MObject MFnStringData::create(MStatus* s) { return create(MString(), s); }

MString MFnStringData::string(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->str : MString();
}

// Changes the record in place, so other objects that refer to the same record see the new string
// too.
MStatus MFnStringData::set(const MString& value)
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    r->str = value;
    return MStatus::kSuccess;
}

// ---- MFnDoubleArrayData ----

MFnDoubleArrayData::MFnDoubleArrayData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnDoubleArrayData::MFnDoubleArrayData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

MObject MFnDoubleArrayData::create(const MDoubleArray& array, MStatus* s)
{
    DataRecord* r = nullptr;
    MObject o = make(*this, MFn::kDoubleArrayData, s, &r);
    r->doubles = array;
    return o;
}

MObject MFnDoubleArrayData::create(MStatus* s) { return create(MDoubleArray(), s); }

MDoubleArray MFnDoubleArrayData::array(MStatus* s)
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->doubles : MDoubleArray();
}

unsigned int MFnDoubleArrayData::length(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->doubles.length() : 0u;
}

// A bad index or a missing record gives 0.0, which looks just like a stored zero; compare with
// length first where that matters.
double MFnDoubleArrayData::operator[](unsigned int index) const
{
    DataRecord* r = dataRecord(obj_, nullptr);
    return r && index < r->doubles.length() ? r->doubles[index] : 0.0;
}

// Leaves dest unchanged if no record is attached.
MStatus MFnDoubleArrayData::copyTo(MDoubleArray& dest) const
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    dest = r->doubles;
    return MStatus::kSuccess;
}

MStatus MFnDoubleArrayData::set(const MDoubleArray& newArray)
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    r->doubles = newArray;
    return MStatus::kSuccess;
}

// ---- MFnMatrixData ----

MFnMatrixData::MFnMatrixData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnMatrixData::MFnMatrixData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

MObject MFnMatrixData::create(const MMatrix& matrix, MStatus* s)
{
    DataRecord* r = nullptr;
    MObject o = make(*this, MFn::kMatrixData, s, &r);
    r->matrix = matrix;
    return o;
}

MObject MFnMatrixData::create(MStatus* s) { return create(MMatrix(), s); }

// Returns a reference into the record, not a copy: it changes with a later set and must not
// outlive the record. Without a record it refers to the static identity matrix, since a reference
// to a local would dangle.
const MMatrix& MFnMatrixData::matrix(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->matrix : MMatrix::identity;
}

MStatus MFnMatrixData::set(const MMatrix& matrix)
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    r->matrix = matrix;
    return MStatus::kSuccess;
}

// ---- MFnPointArrayData ----

MFnPointArrayData::MFnPointArrayData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnPointArrayData::MFnPointArrayData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

MObject MFnPointArrayData::create(const MPointArray& array, MStatus* s)
{
    DataRecord* r = nullptr;
    MObject o = make(*this, MFn::kPointArrayData, s, &r);
    r->points = array;
    return o;
}

MObject MFnPointArrayData::create(MStatus* s) { return create(MPointArray(), s); }

MPointArray MFnPointArrayData::array(MStatus* s)
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->points : MPointArray();
}

// Zero can mean an empty array or no record; s tells the two apart.
unsigned int MFnPointArrayData::length(MStatus* s) const
{
    DataRecord* r = dataRecord(obj_, s);
    return r ? r->points.length() : 0u;
}

MStatus MFnPointArrayData::copyTo(MPointArray& dest) const
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    dest = r->points;
    return MStatus::kSuccess;
}

// Replaces the whole array in the attached record. Without a record it fails and creates none;
// that takes a call to create.
MStatus MFnPointArrayData::set(const MPointArray& newArray)
{
    DataRecord* r = dataRecord(obj_, nullptr);
    if (!r) return MStatus::kFailure;
    r->points = newArray;
    return MStatus::kSuccess;
}
