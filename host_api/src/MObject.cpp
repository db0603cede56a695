// MObject, MObjectHandle, MFnBase and the API type table.
#include <maya/MFnBase.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>

#include "records.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>

const MObject MObject::kNullObj;

namespace hostapi {

namespace {

// The type an object of the given type also is (kBase at the top).
MFn::Type parentType(MFn::Type t)
{
    switch (t) {
    case MFn::kNamedObject:
    case MFn::kAttribute:
    case MFn::kData:
        return MFn::kBase;
    case MFn::kDependencyNode:
        return MFn::kNamedObject;
    case MFn::kPluginDependNode:
    case MFn::kDagNode:
        return MFn::kDependencyNode;
    case MFn::kMesh:
    case MFn::kNurbsCurve:
    case MFn::kNurbsSurface:
    case MFn::kLattice:
        return MFn::kDagNode;
    case MFn::kNumericAttribute:
    case MFn::kUnitAttribute:
    case MFn::kMatrixAttribute:
    case MFn::kEnumAttribute:
    case MFn::kTypedAttribute:
    case MFn::kGenericAttribute:
    case MFn::kCompoundAttribute:
    case MFn::kMessageAttribute:
        return MFn::kAttribute;
    case MFn::kAttribute2Double:
    case MFn::kAttribute2Float:
    case MFn::kAttribute2Int:
    case MFn::kAttribute2Short:
    case MFn::kAttribute3Double:
    case MFn::kAttribute3Float:
    case MFn::kAttribute3Int:
    case MFn::kAttribute3Short:
        return MFn::kNumericAttribute;
    case MFn::kDoubleLinearAttribute:
    case MFn::kDoubleAngleAttribute:
    case MFn::kTimeAttribute:
        return MFn::kUnitAttribute;
    case MFn::kNumericData:
    case MFn::kStringData:
    case MFn::kMatrixData:
    case MFn::kDoubleArrayData:
    case MFn::kIntArrayData:
    case MFn::kPointArrayData:
    case MFn::kVectorArrayData:
    case MFn::kPluginData:
    case MFn::kGeometryData:
        return MFn::kData;
    case MFn::kMeshData:
    case MFn::kNurbsCurveData:
    case MFn::kNurbsSurfaceData:
    case MFn::kLatticeData:
        return MFn::kGeometryData;
    default:
        // This ends the climb, both above kBase and for a type with no case.
        return MFn::kInvalid;
    }
}

// Relies on the enumerators from kAttribute2Double to kAttribute3Short being contiguous in
// MFn::Type, with no unrelated type between them.
bool isNumericCompoundType(MFn::Type t)
{
    return t >= MFn::kAttribute2Double && t <= MFn::kAttribute3Short;
}

std::mutex g_fail_mutex;
// True while g_fn_failures is not empty. It lets functionSetFails() skip the mutex in the usual
// case where no failure is simulated.
std::atomic<bool> g_any_fn_failures{false};
std::set<int> g_fn_failures;

}  // namespace

// Tells whether an object of type actual can be treated as wanted. For kAttribute3Double the climb
// visits kNumericAttribute, kAttribute and kBase, so all of these match, while kUnitAttribute does
// not. A wanted type of kInvalid does not match, because the loop stops before comparing it.
bool typeHasFn(MFn::Type actual, MFn::Type wanted)
{
    if (actual == MFn::kInvalid) return false;
    // Answered without the climb, so it also holds for a valid type that parentType() does not
    // list.
    if (wanted == MFn::kBase) return true;
    // Numeric compounds are compounds too.
    if (wanted == MFn::kCompoundAttribute && isNumericCompoundType(actual)) return true;
    for (MFn::Type t = actual; t != MFn::kInvalid; t = parentType(t))
        if (t == wanted) return true;
    return false;
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
const char* typeName(MFn::Type type)
{
    switch (type) {
    case MFn::kInvalid: return "kInvalid";
    case MFn::kBase: return "kBase";
    case MFn::kNamedObject: return "kNamedObject";
    case MFn::kDependencyNode: return "kDependencyNode";
    case MFn::kPluginDependNode: return "kPluginDependNode";
    case MFn::kDagNode: return "kDagNode";
    case MFn::kAttribute: return "kAttribute";
    case MFn::kNumericAttribute: return "kNumericAttribute";
    case MFn::kAttribute2Double: return "kAttribute2Double";
    case MFn::kAttribute2Float: return "kAttribute2Float";
    case MFn::kAttribute2Int: return "kAttribute2Int";
    case MFn::kAttribute2Short: return "kAttribute2Short";
    case MFn::kAttribute3Double: return "kAttribute3Double";
    case MFn::kAttribute3Float: return "kAttribute3Float";
    case MFn::kAttribute3Int: return "kAttribute3Int";
    case MFn::kAttribute3Short: return "kAttribute3Short";
    case MFn::kUnitAttribute: return "kUnitAttribute";
    case MFn::kDoubleLinearAttribute: return "kDoubleLinearAttribute";
    case MFn::kDoubleAngleAttribute: return "kDoubleAngleAttribute";
    case MFn::kTimeAttribute: return "kTimeAttribute";
    case MFn::kMatrixAttribute: return "kMatrixAttribute";
    case MFn::kEnumAttribute: return "kEnumAttribute";
    case MFn::kTypedAttribute: return "kTypedAttribute";
    case MFn::kGenericAttribute: return "kGenericAttribute";
    case MFn::kCompoundAttribute: return "kCompoundAttribute";
    case MFn::kMessageAttribute: return "kMessageAttribute";
    case MFn::kData: return "kData";
    case MFn::kNumericData: return "kNumericData";
    case MFn::kStringData: return "kStringData";
    case MFn::kMatrixData: return "kMatrixData";
    case MFn::kDoubleArrayData: return "kDoubleArrayData";
    case MFn::kIntArrayData: return "kIntArrayData";
    case MFn::kPointArrayData: return "kPointArrayData";
    case MFn::kVectorArrayData: return "kVectorArrayData";
    case MFn::kPluginData: return "kPluginData";
    case MFn::kGeometryData: return "kGeometryData";
    case MFn::kMesh: return "kMesh";
    case MFn::kNurbsCurve: return "kNurbsCurve";
    case MFn::kNurbsSurface: return "kNurbsSurface";
    case MFn::kLattice: return "kLattice";
    case MFn::kLatticeData: return "kLatticeData";
    case MFn::kMeshData: return "kMeshData";
    case MFn::kNurbsSurfaceData: return "kNurbsSurfaceData";
    case MFn::kNurbsCurveData: return "kNurbsCurveData";
    case MFn::kLast: return "kLast";
    }
    // Reached by values without a case. Leaving out a default label lets compilers that check enum
    // switches warn about a forgotten enumerator.
    return "kInvalid";
}

bool functionSetFails(MFn::Type type)
{
    // Relaxed ordering is enough because the flag only decides whether to look; the set itself is
    // read under the mutex.
    if (!g_any_fn_failures.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(g_fail_mutex);
    return g_fn_failures.count(type) != 0;
}

// Makes attach() refuse objects whose own type is exactly this one. Derived types are unaffected:
// setting kAttribute does not make kNumericAttribute objects fail.
void setFunctionSetFails(MFn::Type type, bool fails)
{
    std::lock_guard<std::mutex> lock(g_fail_mutex);
    if (fails)
        g_fn_failures.insert(type);
    else
        g_fn_failures.erase(type);
    // Updated while the lock is still held, so that concurrent callers cannot leave the flag
    // disagreeing with the set.
    g_any_fn_failures = !g_fn_failures.empty();
}

}  // namespace hostapi

MFn::Type MObject::apiType() const { return rec_ ? rec_->apiType : MFn::kInvalid; }

const char* MObject::apiTypeStr() const { return hostapi::typeName(apiType()); }

// A null object has no functions at all, so even kBase gives false.
bool MObject::hasFn(MFn::Type type) const { return rec_ && hostapi::typeHasFn(rec_->apiType, type); }

bool MObjectHandle::isValid() const
{
    const auto& rec = obj_.record();
    // Holding a record is not enough; the record must also still report itself valid.
    return rec && rec->valid();
}

// Derived from the record's address, so handles to the same record hash alike. Different records
// may collide, so equal codes do not prove the same object.
unsigned int MObjectHandle::hashCode() const
{
    const size_t h = std::hash<const void*>()(obj_.record().get());
    // With a 64-bit size_t, folding the upper half into the lower lets both halves count before
    // the value is narrowed.
    return static_cast<unsigned int>(h ^ (h >> 32));
}

// Checks compatibility without attaching. Simulated failures are not consulted, so this can be
// true for an object that setObject() refuses.
bool MFnBase::hasObj(const MObject& object) const { return compatible(object); }

MObject MFnBase::object(MStatus* ReturnStatus) const
{
    // With nothing attached, the caller gets a null object and kFailure.
    if (ReturnStatus) *ReturnStatus = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return obj_;
}

MStatus MFnBase::setObject(const MObject& object) { return attach(object); }

MStatus MFnBase::attach(const MObject& object)
{
    if (object.isNull() || !compatible(object) || hostapi::functionSetFails(object.apiType())) {
        // A refused object also detaches the previous one, so later calls cannot go on working on
        // the old object by mistake.
        obj_ = MObject();
        return MStatus(MStatus::kInvalidParameter, "Object is incompatible with this function set");
    }
    obj_ = object;
    return MStatus::kSuccess;
}
