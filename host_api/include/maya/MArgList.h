// MArgList: a list of command or file arguments, read by index.
#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

class MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    MStatus addArg(const MString& arg);
    MStatus addArg(double arg);
    MStatus addArg(int arg);
    MStatus addArg(bool arg);

    MString asString(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    double asDouble(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    int asInt(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    bool asBool(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // The index of a flag ("-name" or "-n") or -1 when absent.
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = nullptr) const;

private:
    std::vector<MString> args_;
};
