// core_ptr.cpp: the deleters behind the host layer's owners of core records.
#include "host_layer/core_ptr.h"

#include "spline_core/exports.h"

void freePiecewiseSpline(_pws* spline)
{
    if (!spline)
        return;
    free_spline(spline);
    free(spline);
}

void freeCylinder(Velmora_Cylinder* cylinder)
{
    if (!cylinder)
        return;
    dr_marvin_monroe(cylinder);
    free(cylinder);
}

void FreeSplineContents::operator()(_pws* spline) const
{
    free_spline(spline);
}

void FreeCylinderContents::operator()(Velmora_Cylinder* cylinder) const
{
    dr_marvin_monroe(cylinder);
}

void FreeCylinderBindings::operator()(Velmora_Cylinder* cylinder) const
{
    eddie_and_lou(cylinder);
}

std::shared_ptr<_pws> shareSpline(SplinePtr spline)
{
    // The constructor leaves the owner holding the record when it throws.
    return std::shared_ptr<_pws>(std::move(spline));
}

std::shared_ptr<Velmora_Cylinder> shareCylinder(CylinderPtr cylinder)
{
    return std::shared_ptr<Velmora_Cylinder>(std::move(cylinder));
}
