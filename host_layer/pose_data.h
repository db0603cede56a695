// pose_data.h: the two pose plug-in data types. QuarlinPoseSpaceData holds a
// named list of pose records with a few scalar settings, QuarlinPoseData one
// record. Nothing in the library fills or reads them; the host-side layer
// registers them under their class names with the creators and type ids
// below. Copies are deep, by value; nothing is read from or written to a
// scene file.
#pragma once

#include <maya/MDoubleArray.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPxData.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <cstdint>
#include <vector>

struct PoseRecord {
    MString text;
    MObject firstObject;
    MObject secondObject;
    MDoubleArray values;
    MMatrix matrix;  // identity
};

class QuarlinPoseSpaceData : public MPxData {
public:
    QuarlinPoseSpaceData() = default;
    ~QuarlinPoseSpaceData() override = default;

    MStatus readASCII(const MArgList& args, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Copies the settings and the records by value; a source of another
    // type is ignored.
    void copy(const MPxData& source) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();
    static const MTypeId id;  // (0x111B86, 2)

    MString text;
    int32_t firstInt = -1;
    int32_t secondInt = 0;
    int64_t wideValue = 0;
    int32_t thirdInt = 0;
    std::vector<PoseRecord> records;
};

class QuarlinPoseData : public MPxData {
public:
    QuarlinPoseData() = default;
    ~QuarlinPoseData() override = default;

    MStatus readASCII(const MArgList& args, unsigned int& lastElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Copies the record by value; a source of another type is ignored.
    void copy(const MPxData& source) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();
    static const MTypeId id;  // (0x111B86, 3)

    PoseRecord record;
};
