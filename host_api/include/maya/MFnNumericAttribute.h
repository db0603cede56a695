// MFnNumericAttribute: numeric attributes (bool, int, short, float, double,
// and compounds of two or three numeric children), their defaults and limits.
#pragma once

#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>

class MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    MFnNumericAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNumericAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNumericAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
                   double defaultValue = 0.0, MStatus* ReturnStatus = nullptr);
    // A compound of two or three numeric (or unit) children, which become its children.
    MObject create(const MString& fullName, const MString& briefName, const MObject& child1,
                   const MObject& child2, const MObject& child3 = MObject::kNullObj,
                   MStatus* ReturnStatus = nullptr);
    // Three float children named fullName + X, Y, Z (briefName + x, y, z).
    MObject createPoint(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = nullptr);
    // Three float children named fullName + R, G, B; used as colour.
    MObject createColor(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = nullptr);

    MFnNumericData::Type unitType(MStatus* ReturnStatus = nullptr) const;

    MStatus setDefault(bool value);
    MStatus setDefault(int value);
    MStatus setDefault(float value);
    MStatus setDefault(double value);
    MStatus setDefault(int v0, int v1);
    MStatus setDefault(double v0, double v1);
    MStatus setDefault(int v0, int v1, int v2);
    MStatus setDefault(float v0, float v1, float v2);
    MStatus setDefault(double v0, double v1, double v2);
    MStatus getDefault(bool& value);
    MStatus getDefault(int& value);
    MStatus getDefault(float& value);
    MStatus getDefault(double& value);
    MStatus getDefault(double& v0, double& v1, double& v2);

    MStatus setMin(int value);
    MStatus setMin(float value);
    MStatus setMin(double value);
    MStatus setMin(double v0, double v1, double v2);
    MStatus setMax(int value);
    MStatus setMax(float value);
    MStatus setMax(double value);
    MStatus setMax(double v0, double v1, double v2);
    MStatus setSoftMin(double value);
    MStatus setSoftMax(double value);
    bool hasMin(MStatus* ReturnStatus = nullptr) const;
    bool hasMax(MStatus* ReturnStatus = nullptr) const;
    bool hasSoftMin(MStatus* ReturnStatus = nullptr) const;
    bool hasSoftMax(MStatus* ReturnStatus = nullptr) const;
    MStatus getMin(double& value) const;
    MStatus getMin(double& v0, double& v1, double& v2) const;
    MStatus getMax(double& value) const;
    MStatus getMax(double& v0, double& v1, double& v2) const;
    MStatus getSoftMin(double& value) const;
    MStatus getSoftMax(double& value) const;
};
