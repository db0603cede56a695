// deform_field_data.cpp: QuarlinDeformFieldData, the cylinder a deform field hands to deformers.
#include "host_layer/deform_field_data.h"

#include "host_layer/conversions.h"
#include "spline_core/exports.h"

#include <maya/MMatrix.h>


#include <new>

const MTypeId QuarlinDeformFieldData::id(0x111B86, 1);
const char* const QuarlinDeformFieldData::typeName = "QuarlinDeformFieldData";

QuarlinDeformFieldData::QuarlinDeformFieldData()
    : rebuilt(0), worldDelta(transformFromMatrix(MMatrix::identity)), isEmpty(1)
{
}

// The explicit resets are needed: members are destroyed in reverse order of declaration, which
// would release spline before cylinder.
QuarlinDeformFieldData::~QuarlinDeformFieldData()
{
    // The cylinder points into the spline: it goes first.
    cylinder.reset();
    spline.reset();
}

MStatus QuarlinDeformFieldData::readASCII(const MArgList&, unsigned int&)
{
    return MS::kSuccess;
}

MStatus QuarlinDeformFieldData::readBinary(std::istream&, unsigned int)
{
    return MS::kSuccess;
}

MStatus QuarlinDeformFieldData::writeASCII(std::ostream&)
{
    return MS::kSuccess;
}

MStatus QuarlinDeformFieldData::writeBinary(std::ostream&)
{
    return MS::kSuccess;
}

void QuarlinDeformFieldData::copy(const MPxData& src)
{
    const QuarlinDeformFieldData* source = asDeformFieldData(&src);
    if (!source) {
        cylinder.reset();
        spline.reset();
        rebuilt = 0;
        worldDelta = transformFromMatrix(MMatrix::identity);
        isEmpty = 1;
        return;
    }
    // Assigning the cylinder first lets a previous one be freed while its spline is still held.
    cylinder = source->cylinder;
    spline = source->spline;
    rebuilt = source->rebuilt;
    worldDelta = source->worldDelta;
    isEmpty = source->isEmpty;
}

MTypeId QuarlinDeformFieldData::typeId() const
{
    return id;
}

MString QuarlinDeformFieldData::name() const
{
    return MString(typeName);
}

// Returns null when memory runs out instead of throwing into the host.
void* QuarlinDeformFieldData::creator()
{
    return new (std::nothrow) QuarlinDeformFieldData();
}

void QuarlinDeformFieldData::set(const std::shared_ptr<Velmora_Cylinder>& c, bool r, const transform& delta,
                                 const std::shared_ptr<_pws>& s)
{
    // Same order as in copy, for the same reason.
    cylinder = c;
    rebuilt = r ? 1 : 0;
    worldDelta = delta;
    isEmpty = 0;
    spline = s;
}

void QuarlinDeformFieldData::setFromCylinder(Velmora_Cylinder* c, bool r, const transform& delta,
                                             const std::shared_ptr<_pws>& s)
{
    set(shareCylinder(CylinderPtr(c)), r, delta, s);
}

void QuarlinDeformFieldData::setEmpty()
{
    isEmpty = 1;
}

// The type id comparison is what makes the static_cast valid, so it has to come first.
QuarlinDeformFieldData* asDeformFieldData(MPxData* data)
{
    if (!data || data->typeId() != QuarlinDeformFieldData::id)
        return nullptr;
    return static_cast<QuarlinDeformFieldData*>(data);
}

// The const_cast only serves to share the check above; nothing is written, and the result is const
// again.
const QuarlinDeformFieldData* asDeformFieldData(const MPxData* data)
{
    return asDeformFieldData(const_cast<MPxData*>(data));
}
