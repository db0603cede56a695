// MPxData: the base of a plug-in data class. The host creates instances
// through the creator registered for the class's type id and copies them
// with copy(). The read and write operations of the base report
// kNotImplemented.
#pragma once

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <iosfwd>

namespace hostapi {
struct DataRecord;
}

class MPxData {
public:
    MPxData() = default;
    MPxData(const MPxData&) = delete;
    MPxData& operator=(const MPxData&) = delete;
    virtual ~MPxData() = default;

    virtual MStatus readASCII(const MArgList& argList, unsigned int& endOfTheLastParsedElement);
    virtual MStatus readBinary(std::istream& in, unsigned int length);
    virtual MStatus writeASCII(std::ostream& out);
    virtual MStatus writeBinary(std::ostream& out);
    virtual void copy(const MPxData& src) = 0;
    virtual MTypeId typeId() const = 0;
    virtual MString name() const = 0;

private:
    friend struct hostapi::DataRecord;
    hostapi::DataRecord* owner_ = nullptr;  // the data object that holds this instance
};
