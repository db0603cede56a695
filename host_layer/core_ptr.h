// core_ptr.h: the host layer's one cleanup idiom, owners for the core's C records.
//
// Every block the host layer takes for the core (plain C memory, given back
// with free()) and every core record it builds is held by one of the owners
// below from the line that takes it: an early return frees it, release()
// hands it to whoever keeps it (an out-parameter, a cache, a data object).
// No function frees by hand at its exits or after a combined null check,
// and none writes a struct with its own destructor for this. The one record
// the host-side layer holds, the deformer's bind cache, keeps plain pointers
// and is released by its own free function (charles_montgomery_burns), as
// the core's records are.
//
//   CArray<T>          an array from core_alloc or malloc, freed with free()
//   SplinePtr          a heap _pws: free_spline, then free of the record
//   CylinderPtr        a heap Velmora_Cylinder: dr_marvin_monroe, then free
//   SplineContents     the arrays of a _pws that lives elsewhere (on the
//                      stack): free_spline only
//   CylinderContents   the arrays of a Velmora_Cylinder that lives
//                      elsewhere: dr_marvin_monroe only
//   CylinderBindings   the bindings of a Velmora_Cylinder that lives
//                      elsewhere: eddie_and_lou only (its value splines are
//                      another record's)
//
// Records shared between data objects, caches and evaluations are made
// shared from an owner with shareSpline / shareCylinder, which take the same
// deleters; when the shared pointer's bookkeeping cannot be allocated they
// throw std::bad_alloc with the record freed.
//
// Threads: any thread. Ownership: as the owner says.
#pragma once

#include "spline_core/alloc.h"
#include "spline_core/cylinder.h"
#include "spline_core/pws.h"

#include <stdlib.h>

#include <memory>

// Deleter of a spline record: free_spline, then free of the record
// (allocated with malloc or calloc). A null pointer is ignored.
void freePiecewiseSpline(_pws* spline);

// Deleter of a cylinder record: dr_marvin_monroe, then free of the record.
// A null pointer is ignored.
void freeCylinder(Velmora_Cylinder* cylinder);

struct FreeBlock {
    void operator()(void* block) const { free(block); }
};
struct FreeSplineRecord {
    void operator()(_pws* spline) const { freePiecewiseSpline(spline); }
};
struct FreeCylinderRecord {
    void operator()(Velmora_Cylinder* cylinder) const { freeCylinder(cylinder); }
};
struct FreeSplineContents {
    void operator()(_pws* spline) const;
};
struct FreeCylinderContents {
    void operator()(Velmora_Cylinder* cylinder) const;
};
struct FreeCylinderBindings {
    void operator()(Velmora_Cylinder* cylinder) const;
};

template <typename T>
using CArray = std::unique_ptr<T, FreeBlock>;
using SplinePtr = std::unique_ptr<_pws, FreeSplineRecord>;
using CylinderPtr = std::unique_ptr<Velmora_Cylinder, FreeCylinderRecord>;
using SplineContents = std::unique_ptr<_pws, FreeSplineContents>;
using CylinderContents = std::unique_ptr<Velmora_Cylinder, FreeCylinderContents>;
using CylinderBindings = std::unique_ptr<Velmora_Cylinder, FreeCylinderBindings>;

// count elements of T (uninitialised, or every byte zero), held; null as
// core_alloc returns it.
template <typename T>
CArray<T> allocArray(long long count)
{
    return CArray<T>(core_alloc<T>(count));
}
template <typename T>
CArray<T> allocZeroedArray(long long count)
{
    return CArray<T>(core_alloc_zeroed<T>(count));
}

// The owner's record as a shared record with the same deleter (null stays null).
std::shared_ptr<_pws> shareSpline(SplinePtr spline);
std::shared_ptr<Velmora_Cylinder> shareCylinder(CylinderPtr cylinder);
