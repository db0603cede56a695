// deform_field_data.h: QuarlinDeformFieldData, the plug-in data type through
// which a deform-field node hands its cylinder to the deformers.
//
// One object holds a shared pointer to a Velmora_Cylinder and one to the _pws
// the cylinder was built or checked against (the cylinder points into it),
// the flag rebuilt (1 when the evaluation that made the object built a new
// cylinder, 0 when it reused the cached one), worldDelta (the transform that
// carries positions computed with the cylinder's old world placement into the
// current one; all zeros, and not applied, after a rebuild) and isEmpty (1:
// no usable field). Copies share the cylinder and the spline, so both live as
// long as any data object or cache record holds them. Nothing is saved with a
// scene: the read and write operations succeed without touching anything.
//
// Type id (0x111B86, 1), type name "QuarlinDeformFieldData". The host-side
// layer registers the type with creator() before the first evaluation.
//
// Ownership: a cylinder wrapped here gets the deleter freeCylinder
// (dr_marvin_monroe, then free of the malloc'ed record). The object releases
// its cylinder before the spline the cylinder points into.
// Threads: reference counts are atomic, so objects sharing a cylinder may be
// copied and destroyed on different threads; an object is filled by the
// evaluation that creates it and only read afterwards.
#pragma once

#include "host_layer/core_ptr.h"
#include "spline_core/cylinder.h"
#include "spline_core/geometry.h"
#include "spline_core/pws.h"

#include <maya/MPxData.h>
#include <maya/MTypeId.h>

#include <stdint.h>

#include <memory>

class QuarlinDeformFieldData : public MPxData {
public:
    // Empty: no cylinder or spline, rebuilt 0, worldDelta the identity, isEmpty 1.
    QuarlinDeformFieldData();
    // Releases the cylinder, then the spline.
    ~QuarlinDeformFieldData() override;

    MStatus readASCII(const MArgList& argList, unsigned int& endOfTheLastParsedElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Shares the source's cylinder and spline and copies its flags and
    // worldDelta. A source of another type holds no field of ours: the target
    // returns to the empty state.
    void copy(const MPxData& src) override;
    MTypeId typeId() const override;
    MString name() const override;

    // A new, empty data object for the host's registration.
    static void* creator();

    // Shares cylinder, stores rebuilt and worldDelta, clears isEmpty, shares spline.
    void set(const std::shared_ptr<Velmora_Cylinder>& cylinder, bool rebuilt, const transform& worldDelta,
             const std::shared_ptr<_pws>& spline);
    // As set, taking ownership of a malloc'ed cylinder record. Throws
    // std::bad_alloc when the shared pointer's bookkeeping cannot be
    // allocated, after freeing the cylinder with freeCylinder; the object is
    // then unchanged.
    void setFromCylinder(Velmora_Cylinder* cylinder, bool rebuilt, const transform& worldDelta,
                         const std::shared_ptr<_pws>& spline);
    // isEmpty = 1; everything else (the cylinder too) is kept.
    void setEmpty();

    static const MTypeId id;
    static const char* const typeName;

    std::shared_ptr<Velmora_Cylinder> cylinder;
    std::shared_ptr<_pws> spline;
    uint32_t rebuilt;
    transform worldDelta;
    int32_t isEmpty;
};

// The QuarlinDeformFieldData behind a host data pointer, or null when the data
// is null or of another type.
QuarlinDeformFieldData* asDeformFieldData(MPxData* data);
const QuarlinDeformFieldData* asDeformFieldData(const MPxData* data);
