// MDataHandle: a handle to one value of a data block (a plug's value, an array
// element, or the value of a compound's child). Numeric getters convert
// between the numeric types; a getter of the wrong kind gives a zero or
// identity value. An empty handle reads as zero and ignores writes.
#pragma once

#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

#include <memory>

class MPlug;
class MPxData;

namespace hostapi {
struct DataValue;
}

class MDataHandle {
public:
    MDataHandle() = default;

    bool isNumeric() const;
    MFnNumericData::Type numericType() const;
    MFnData::Type type() const;
    MTypeId typeId() const;
#ifndef HOST_API_STRICT  // what the host does not declare
    // The attribute the value belongs to (stand-in helper).
    MObject attribute() const;
#endif

    bool asBool() const;
    char asChar() const;
    short asShort() const;
    int asInt() const;
    int asLong() const { return asInt(); }
    float asFloat() const;
    double asDouble() const;
    MDistance asDistance() const;
    MAngle asAngle() const;
    // Of a compound of three numbers, a copy of the children's values.
    double3& asDouble3() const;
    MVector asVector() const;
    MMatrix& asMatrix() const;
    MString& asString() const;
    // The data object of a typed or generic value (a new matrix data object
    // for a matrix value); null when there is none. Not const, as in the host.
    MObject data();
    MObject asMesh() const { return dataObject(); }
    MObject asNurbsCurve() const { return dataObject(); }
    MObject asNurbsSurface() const { return dataObject(); }
    MPxData* asPluginData() const;

    // Not const, as in the host: an element handle read for its children
    // must be a non-const handle.
    MDataHandle child(const MObject& attribute);
    MDataHandle child(const MPlug& plug);

    void set(bool value);
    void set(char value);
    void set(short value);
    void set(int value);
    void set(float value);
    void set(double value);
    void set(double v0, double v1, double v2);
    void set(const MVector& value);
    void set(const MMatrix& value);
    void set(const MString& value);
    // A data object of the value's type (kInvalidParameter otherwise).
    MStatus set(const MObject& data);
    void setBool(bool value) { set(value); }
    void setChar(char value) { set(value); }
    void setShort(short value) { set(value); }
    void setInt(int value) { set(value); }
    void setFloat(float value) { set(value); }
    void setDouble(double value) { set(value); }
    void set3Double(double v0, double v1, double v2) { set(v0, v1, v2); }
    void setMVector(const MVector& value) { set(value); }
    void setMMatrix(const MMatrix& value) { set(value); }
    void setString(const MString& value) { set(value); }
    void setMDistance(const MDistance& value);
    void setMAngle(const MAngle& value);
    MStatus setMObject(const MObject& data) { return set(data); }
    // Stores plug-in data; data not made through MFnPluginData is adopted.
    MStatus setMPxData(MPxData* data);
    MStatus copy(const MDataHandle& source);

    void setClean();

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals.
    explicit MDataHandle(std::shared_ptr<hostapi::DataValue> value) : v_(std::move(value)) {}
    const std::shared_ptr<hostapi::DataValue>& value() const { return v_; }
#endif

private:
    MObject dataObject() const;
    std::shared_ptr<hostapi::DataValue> v_;
};
