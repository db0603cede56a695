// spline_data.cpp: QuarlinSplineData, the data type that carries a built spline between nodes.
#include "host_layer/spline_data.h"

#include "host_layer/exports.h"


// Wraps a shared spline record as a Maya data object and recovers it from the host's generic data
// pointers. A record enters through setSpline, spreads to other data objects through copy, and is
// read through get_piecewise_spline_from_spline_data. Both copy and that lookup rely on
// asSplineData to check the type first.
const MTypeId QuarlinSplineData::id(0x111B88, 5);
const char* const QuarlinSplineData::typeName = "QuarlinSplineData";

MStatus QuarlinSplineData::readASCII(const MArgList&, unsigned int&)
{
    return MS::kSuccess;
}

MStatus QuarlinSplineData::readBinary(std::istream&, unsigned int)
{
    return MS::kSuccess;
}

MStatus QuarlinSplineData::writeASCII(std::ostream&)
{
    return MS::kSuccess;
}

MStatus QuarlinSplineData::writeBinary(std::ostream&)
{
    return MS::kSuccess;
}

void QuarlinSplineData::copy(const MPxData& src)
{
    const QuarlinSplineData* source = asSplineData(&src);
    if (source)
        spline = source->spline;
    else
        spline.reset();
}

MTypeId QuarlinSplineData::typeId() const
{
    return id;
}

MString QuarlinSplineData::name() const
{
    return MString(typeName);
}

void* QuarlinSplineData::creator()
{
    // The nothrow form turns a failed allocation into a null return instead of an exception.
    return new (std::nothrow) QuarlinSplineData();
}

void QuarlinSplineData::setSpline(_pws* record)
{
    spline = shareSpline(SplinePtr(record));
}

QuarlinSplineData* asSplineData(MPxData* data)
{
    // Comparing type ids first is what makes the static_cast below valid.
    if (!data || data->typeId() != QuarlinSplineData::id)
        return nullptr;
    return static_cast<QuarlinSplineData*>(data);
}

const QuarlinSplineData* asSplineData(const MPxData* data)
{
    return asSplineData(const_cast<MPxData*>(data));
}

_pws* get_piecewise_spline_from_spline_data(_pws** out, MPxData* data)
{
    const QuarlinSplineData* d = asSplineData(data);
    // The pointer is borrowed: no reference is added, so it lasts only while some holder keeps the
    // record.
    _pws* spline = d ? d->spline.get() : nullptr;
    if (out)
        *out = spline;
    return spline;
}
