// spline_data.h: QuarlinSplineData, the plug-in data type that carries a built
// spline (_pws) between nodes.
//
// The spline is held by shared pointer: copies of a data object made by the
// host share one record, which is freed (free_spline, then the record itself)
// when the last holder lets go. Reference counts are atomic; the record is
// never modified once it is handed to a data object, so holders on any thread
// may read it. Nothing is saved with a scene: the read and write operations
// succeed without touching anything, so a data object read back from a file
// holds no spline.
//
// Type id (0x111B88, 5), type name "QuarlinSplineData". The host-side layer
// registers the type with creator() before the first evaluation.
#pragma once

#include "host_layer/core_ptr.h"
#include "spline_core/pws.h"

#include <maya/MPxData.h>
#include <maya/MTypeId.h>

#include <memory>

class QuarlinSplineData : public MPxData {
public:
    QuarlinSplineData() = default;
    ~QuarlinSplineData() override = default;

    MStatus readASCII(const MArgList& argList, unsigned int& endOfTheLastParsedElement) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Shares the source's spline (releasing the one held). A source of another
    // type holds no spline of ours: the target is left empty.
    void copy(const MPxData& src) override;
    MTypeId typeId() const override;
    MString name() const override;

    // A new, empty data object for the host's registration.
    static void* creator();

    // Takes ownership of a malloc'ed record and replaces the held spline with
    // it. Throws std::bad_alloc when the shared pointer's bookkeeping cannot be
    // allocated, after freeing the record with freePiecewiseSpline.
    void setSpline(_pws* spline);

    static const MTypeId id;
    static const char* const typeName;

    std::shared_ptr<_pws> spline;
};

// The QuarlinSplineData behind a host data pointer, or null when the data is
// null or of another type.
QuarlinSplineData* asSplineData(MPxData* data);
const QuarlinSplineData* asSplineData(const MPxData* data);
