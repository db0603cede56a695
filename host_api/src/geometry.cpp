// Geometry data objects (mesh, NURBS curve and surface, lattice), their
// function sets, and MItGeometry over their point lists.
#include <maya/MFnLattice.h>
#include <maya/MFnLatticeData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnNurbsCurveData.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MFnNurbsSurfaceData.h>
#include <maya/MItGeometry.h>

#include "values.h"

using hostapi::GeometryRecord;

namespace {

// Callers may pass a null status pointer; the status is then dropped and the return value is all
// they get.
void setStatus(MStatus* s, MStatus v)
{
    if (s) *s = v;
}

// Wraps a new GeometryRecord of the given type in an object and attaches the function set to it.
// The status is that of setObject, and the object is returned even when that call fails.
template <class Fn>
MObject makeGeometry(Fn& fn, MFn::Type type, MStatus* s)
{
    MObject o(std::make_shared<GeometryRecord>(type));
    setStatus(s, fn.setObject(o));
    return o;
}

// The geometry record behind a data object, or behind a lattice object.
std::shared_ptr<GeometryRecord> geometryOf(const MObject& o)
{
    // A data object carries the geometry record itself, while a lattice object refers to one, so
    // both routes end at a shared GeometryRecord. An object of neither kind gives null.
    if (auto g = std::dynamic_pointer_cast<GeometryRecord>(o.record())) return g;
    if (auto* l = hostapi::recordAs<hostapi::LatticeRecord>(o)) return l->geometry;
    return nullptr;
}

// Returns a bare pointer, because the record stays alive through the shared pointer held by the
// object or by its lattice record. Use it only while that object still refers to the record. A
// null result comes together with a failure status, so callers can test either one.
GeometryRecord* geometry(const MObject& o, MStatus* s)
{
    GeometryRecord* g = geometryOf(o).get();
    setStatus(s, g ? MStatus::kSuccess : MStatus(MStatus::kFailure, "No geometry attached"));
    return g;
}

// The owner a create call fills: the given data object of the type, or a new one.
std::shared_ptr<GeometryRecord> ownerFor(const MObject& parentOrOwner, MFn::Type dataType, MStatus* s)
{
    // A null owner means a fresh record. A matching owner's record is reused, so the create call
    // overwrites it in place and other objects sharing it see the new geometry. On success s is
    // left alone, and the callers report the final status themselves.
    if (parentOrOwner.isNull()) return std::make_shared<GeometryRecord>(dataType);
    auto g = std::dynamic_pointer_cast<GeometryRecord>(parentOrOwner.record());
    // A lattice create, for instance, takes lattice data but refuses mesh data, which would
    // otherwise keep its mesh type while holding lattice points.
    if (!g || g->apiType != dataType) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Owner is not a data object of the geometry's type"));
        return nullptr;
    }
    return g;
}

// Lays out divS * divT * divU points as an evenly spaced box centred on the origin, with s varying
// fastest, then t, then u. MFnLattice::point relies on this order. Along an axis of size 2 with 3
// divisions the coordinates are 2 * (0/2 - 0.5) = -1, then 0, then 1. Each division count must be
// at least 2, since a count of 1 would divide zero by zero.
void resetLattice(GeometryRecord& g, double sSize, double tSize, double uSize)
{
    // The list is sized first, because the loop assigns by index and does not append.
    g.points.setLength(g.divS * g.divT * g.divU);
    unsigned int k = 0;
    for (unsigned int u = 0; u < g.divU; ++u)
        for (unsigned int t = 0; t < g.divT; ++t)
            for (unsigned int s = 0; s < g.divS; ++s)
                g.points[k++] = MPoint(sSize * (static_cast<double>(s) / (g.divS - 1) - 0.5),
                                       tSize * (static_cast<double>(t) / (g.divT - 1) - 0.5),
                                       uSize * (static_cast<double>(u) / (g.divU - 1) - 0.5));
}

}  // namespace

// ---- data function sets ----

MFnMeshData::MFnMeshData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnMeshData::MFnMeshData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
// The new object can serve as the owner in MFnMesh::create, which then fills this same record.
MObject MFnMeshData::create(MStatus* s) { return makeGeometry(*this, MFn::kMeshData, s); }

MFnNurbsCurveData::MFnNurbsCurveData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNurbsCurveData::MFnNurbsCurveData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
// Pairs with MFnNurbsCurve::create, whose owner check accepts this data type and no other.
MObject MFnNurbsCurveData::create(MStatus* s) { return makeGeometry(*this, MFn::kNurbsCurveData, s); }

MFnNurbsSurfaceData::MFnNurbsSurfaceData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNurbsSurfaceData::MFnNurbsSurfaceData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MObject MFnNurbsSurfaceData::create(MStatus* s) { return makeGeometry(*this, MFn::kNurbsSurfaceData, s); }

MFnLatticeData::MFnLatticeData(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnLatticeData::MFnLatticeData(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Unlike the other data objects, lattice data gets a shape at once: 2 * 2 * 2 = 8 points at the
// corners of a unit cube, with coordinates of -0.5 or 0.5.
MObject MFnLatticeData::create(MStatus* s)
{
    MObject o = makeGeometry(*this, MFn::kLatticeData, s);
    // A null status is passed so that the result of attaching, already in s, is not overwritten.
    // The pointer is not tested because the object was just built around a GeometryRecord.
    GeometryRecord* g = geometry(o, nullptr);
    // The divisions must be set before resetLattice, which sizes the point list from them.
    g->divS = g->divT = g->divU = 2;
    g->defined = true;
    resetLattice(*g, 1.0, 1.0, 1.0);
    return o;
}

// Hands out a lattice object that shares this data's record, so edits made through MFnLattice show
// up in the data object as well. Each call makes a new wrapper around the same geometry.
MObject MFnLatticeData::lattice(MStatus* s)
{
    auto g = std::dynamic_pointer_cast<GeometryRecord>(obj_.record());
    if (!g) {
        setStatus(s, MStatus(MStatus::kFailure, "No lattice data attached"));
        return MObject();
    }
    setStatus(s, MStatus::kSuccess);
    return MObject(std::make_shared<hostapi::LatticeRecord>(g));
}

// ---- MFnMesh ----

MFnMesh::MFnMesh(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnMesh::MFnMesh(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
// Mesh data counts as well as a mesh proper, matching the data object that create returns.
bool MFnMesh::compatible(const MObject& o) const { return o.hasFn(MFn::kMesh) || o.hasFn(MFn::kMeshData); }

// Checks the whole description before touching a record, so a rejected call leaves an existing
// owner as it was. polygonConnects lists the vertex ids of the polygons back to back, and
// polygonCounts says how many belong to each, so counts of 4 and 3 need exactly 7 connects.
MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects, MObject parentOrOwner,
                        MStatus* s)
{
    int connects = 0;
    // The signs are tested first, because a negative count cast to unsigned would turn into a huge
    // number.
    bool ok = numVertices >= 0 && numPolygons >= 0 && vertexArray.length() == static_cast<unsigned>(numVertices) &&
              polygonCounts.length() == static_cast<unsigned>(numPolygons);
    // Stops at the first polygon with fewer than 3 vertices. The sum is then incomplete, but ok is
    // already false, so it is not used.
    for (unsigned i = 0; ok && i < polygonCounts.length(); ++i) {
        ok = polygonCounts[i] >= 3;
        connects += polygonCounts[i];
    }
    ok = ok && polygonConnects.length() == static_cast<unsigned>(connects);
    // Establishes the rule that a stored vertex id indexes into points; getPolygonVertices hands
    // the ids on without checking them again.
    for (unsigned i = 0; ok && i < polygonConnects.length(); ++i)
        ok = polygonConnects[i] >= 0 && polygonConnects[i] < numVertices;
    if (!ok) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Inconsistent mesh description"));
        return MObject();
    }
    MStatus st = MStatus::kSuccess;
    // st starts as success and changes only when the owner is refused, so the caller gets the
    // reason from ownerFor.
    auto g = ownerFor(parentOrOwner, MFn::kMeshData, &st);
    if (!g) {
        setStatus(s, st);
        return MObject();
    }
    g->points = vertexArray;
    g->polygonCounts = polygonCounts;
    g->polygonConnects = polygonConnects;
    g->defined = true;
    MObject o(g);
    // Attaching here lets queries on this function set follow directly on the new geometry.
    attach(o);
    setStatus(s, MStatus::kSuccess);
    return o;
}

// Without geometry the count is 0 and the status carries the failure, so 0 alone does not tell an
// empty mesh from a missing one.
int MFnMesh::numVertices(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->points.length()) : 0;
}

int MFnMesh::numPolygons(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->polygonCounts.length()) : 0;
}

// Gives the points as stored, whichever space is asked for, and leaves the caller's array
// unchanged when there is no geometry.
MStatus MFnMesh::getPoints(MPointArray& vertexArray, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (g) vertexArray = g->points;
    return s;
}

// Moves vertices but cannot add or remove them. Requiring an equal count keeps the vertex ids in
// polygonConnects valid.
MStatus MFnMesh::setPoints(const MPointArray& vertexArray, MSpace::Space)
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (vertexArray.length() != g->points.length()) return MStatus(MStatus::kInvalidParameter, "Vertex count differs");
    g->points = vertexArray;
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPoint(int vertexId, MPoint& pos, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    // The sign is tested before the cast, so a negative id is refused and not turned into a large
    // index.
    if (vertexId < 0 || static_cast<unsigned>(vertexId) >= g->points.length()) return MStatus::kInvalidParameter;
    pos = g->points[static_cast<unsigned>(vertexId)];
    return MStatus::kSuccess;
}

MStatus MFnMesh::setPoint(int vertexId, const MPoint& pos, MSpace::Space)
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (vertexId < 0 || static_cast<unsigned>(vertexId) >= g->points.length()) return MStatus::kInvalidParameter;
    // Writes into the shared record, so other objects and iterators over the same geometry see the
    // move.
    g->points[static_cast<unsigned>(vertexId)] = pos;
    return MStatus::kSuccess;
}

// Finds the polygon's first entry by adding up the counts before it, so the cost grows with
// polygonId. With counts of 4, 3 and 4, polygon 2 starts at 4 + 3 = 7 and reads entries 7 to 10.
MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (polygonId < 0 || static_cast<unsigned>(polygonId) >= g->polygonCounts.length())
        return MStatus::kInvalidParameter;
    unsigned start = 0;
    for (int i = 0; i < polygonId; ++i) start += static_cast<unsigned>(g->polygonCounts[static_cast<unsigned>(i)]);
    // Cleared only after the checks have passed, so a failed call leaves the caller's list intact.
    vertexList.clear();
    for (int k = 0; k < g->polygonCounts[static_cast<unsigned>(polygonId)]; ++k)
        vertexList.append(g->polygonConnects[start + static_cast<unsigned>(k)]);
    return MStatus::kSuccess;
}

// ---- MFnNurbsCurve ----

MFnNurbsCurve::MFnNurbsCurve(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNurbsCurve::MFnNurbsCurve(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
bool MFnNurbsCurve::compatible(const MObject& o) const
{
    return o.hasFn(MFn::kNurbsCurve) || o.hasFn(MFn::kNurbsCurveData);
}

// The knot count must equal the CV count plus the degree minus 1, so a degree 3 curve with 4 CVs
// needs 6 knots. There must be at least degree + 1 CVs, and the form must lie strictly between
// kInvalid and kLast. Nothing is written until these rules hold.
MObject MFnNurbsCurve::create(const MPointArray& cvs, const MDoubleArray& knots, unsigned int degree, Form form,
                              bool, bool, MObject& parentOrOwner, MStatus* s)
{
    const unsigned n = cvs.length();
    if (degree < 1 || n < degree + 1 || knots.length() != n + degree - 1 || form <= kInvalid || form >= kLast) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Inconsistent curve description"));
        return MObject();
    }
    MStatus st = MStatus::kSuccess;
    auto g = ownerFor(parentOrOwner, MFn::kNurbsCurveData, &st);
    if (!g) {
        setStatus(s, st);
        return MObject();
    }
    g->points = cvs;
    // A curve uses only the U fields of the record; the V fields belong to surfaces and are left
    // as they are.
    g->knotsU = knots;
    g->degreeU = degree;
    g->formU = form;
    g->numU = n;
    g->defined = true;
    MObject o(g);
    attach(o);
    setStatus(s, MStatus::kSuccess);
    return o;
}

int MFnNurbsCurve::numCVs(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->points.length()) : 0;
}

int MFnNurbsCurve::degree(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->degreeU) : 0;
}

MFnNurbsCurve::Form MFnNurbsCurve::form(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    // create refuses kInvalid, so for a curve made there this value means that no geometry is
    // attached.
    return g ? static_cast<Form>(g->formU) : kInvalid;
}

int MFnNurbsCurve::numKnots(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->knotsU.length()) : 0;
}

MStatus MFnNurbsCurve::getKnots(MDoubleArray& array) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (g) array = g->knotsU;
    return s;
}

MStatus MFnNurbsCurve::getCVs(MPointArray& array, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (g) array = g->points;
    return s;
}

// The count must stay the same, because the knots are not touched here and create tied their
// number to that of the CVs.
MStatus MFnNurbsCurve::setCVs(const MPointArray& array, MSpace::Space)
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (array.length() != g->points.length()) return MStatus(MStatus::kInvalidParameter, "CV count differs");
    g->points = array;
    return MStatus::kSuccess;
}

// The index is unsigned, so one upper bound test is enough. pt keeps its value on failure.
MStatus MFnNurbsCurve::getCV(unsigned int index, MPoint& pt, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (index >= g->points.length()) return MStatus::kInvalidParameter;
    pt = g->points[index];
    return MStatus::kSuccess;
}

MStatus MFnNurbsCurve::setCV(unsigned int index, const MPoint& pt, MSpace::Space)
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (index >= g->points.length()) return MStatus::kInvalidParameter;
    g->points[index] = pt;
    return MStatus::kSuccess;
}

// ---- MFnNurbsSurface ----

MFnNurbsSurface::MFnNurbsSurface(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnNurbsSurface::MFnNurbsSurface(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }
bool MFnNurbsSurface::compatible(const MObject& o) const
{
    return o.hasFn(MFn::kNurbsSurface) || o.hasFn(MFn::kNurbsSurfaceData);
}

// Takes no CV counts but derives them from the knots, turning the curve rule round: CVs = knots -
// degree + 1. With 6 U knots at degree 3 and 3 V knots at degree 1 that gives 4 and 3, so cvs must
// hold 12 points.
MObject MFnNurbsSurface::create(const MPointArray& cvs, const MDoubleArray& uKnots, const MDoubleArray& vKnots,
                                unsigned int degreeInU, unsigned int degreeInV, Form formU, Form formV, bool,
                                MObject& parentOrOwner, MStatus* s)
{
    // The lower bound on the knots comes before the subtraction, which is unsigned and could
    // otherwise wrap round. It also means that each direction has at least 2 CVs.
    const bool degreesOk = degreeInU >= 1 && degreeInV >= 1 && uKnots.length() >= degreeInU + 1 &&
                           vKnots.length() >= degreeInV + 1;
    const unsigned nu = degreesOk ? uKnots.length() - degreeInU + 1 : 0;
    const unsigned nv = degreesOk ? vKnots.length() - degreeInV + 1 : 0;
    if (!degreesOk || cvs.length() != nu * nv || formU <= kInvalid || formU >= kLast || formV <= kInvalid ||
        formV >= kLast) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Inconsistent surface description"));
        return MObject();
    }
    MStatus st = MStatus::kSuccess;
    auto g = ownerFor(parentOrOwner, MFn::kNurbsSurfaceData, &st);
    if (!g) {
        setStatus(s, st);
        return MObject();
    }
    g->points = cvs;
    g->knotsU = uKnots;
    g->knotsV = vKnots;
    g->degreeU = degreeInU;
    g->degreeV = degreeInV;
    g->formU = formU;
    g->formV = formV;
    // Both counts are stored because getCV checks against them and needs numV to turn a pair of
    // indices into a place in the flat list.
    g->numU = nu;
    g->numV = nv;
    g->defined = true;
    MObject o(g);
    attach(o);
    setStatus(s, MStatus::kSuccess);
    return o;
}

int MFnNurbsSurface::numCVsInU(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->numU) : 0;
}

int MFnNurbsSurface::numCVsInV(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->numV) : 0;
}

int MFnNurbsSurface::degreeU(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->degreeU) : 0;
}

int MFnNurbsSurface::degreeV(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<int>(g->degreeV) : 0;
}

MFnNurbsSurface::Form MFnNurbsSurface::formInU(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<Form>(g->formU) : kInvalid;
}

MFnNurbsSurface::Form MFnNurbsSurface::formInV(MStatus* s) const
{
    GeometryRecord* g = geometry(obj_, s);
    return g ? static_cast<Form>(g->formV) : kInvalid;
}

MStatus MFnNurbsSurface::getCVs(MPointArray& array, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (g) array = g->points;
    return s;
}

// An equal count keeps the list at numU * numV entries, which getCV counts on when it indexes
// without a further length check.
MStatus MFnNurbsSurface::setCVs(const MPointArray& array, MSpace::Space)
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    if (array.length() != g->points.length()) return MStatus(MStatus::kInvalidParameter, "CV count differs");
    g->points = array;
    return MStatus::kSuccess;
}

MStatus MFnNurbsSurface::getCV(unsigned int indexU, unsigned int indexV, MPoint& pnt, MSpace::Space) const
{
    MStatus s;
    GeometryRecord* g = geometry(obj_, &s);
    if (!g) return s;
    // Each index is tested on its own, since a V that is too large could still land inside the
    // list, on a CV of a later U row.
    if (indexU >= g->numU || indexV >= g->numV) return MStatus::kInvalidParameter;
    // V runs fastest, so the CVs that share a U index lie together. With numV of 4, the CV at U 2
    // and V 1 is entry 2 * 4 + 1 = 9.
    pnt = g->points[indexU * g->numV + indexV];
    return MStatus::kSuccess;
}

// ---- MFnLattice ----

MFnLattice::MFnLattice(MObject& o, MStatus* s) { setStatus(s, attach(o)); }
MFnLattice::MFnLattice(const MObject& o, MStatus* s) { setStatus(s, attach(o)); }

// Returns a lattice object wrapping the data record, not the data object itself. When an owner is
// given, its old points are replaced by the unit box.
MObject MFnLattice::create(unsigned int sDiv, unsigned int tDiv, unsigned int uDiv, MObject parentOrOwner, MStatus* s)
{
    // Two per axis is the least that resetLattice can take, because it divides by the count less
    // one.
    if (sDiv < 2 || tDiv < 2 || uDiv < 2) {
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Lattice divisions must be at least 2"));
        return MObject();
    }
    MStatus st = MStatus::kSuccess;
    auto g = ownerFor(parentOrOwner, MFn::kLatticeData, &st);
    if (!g) {
        setStatus(s, st);
        return MObject();
    }
    g->divS = sDiv;
    g->divT = tDiv;
    g->divU = uDiv;
    g->defined = true;
    resetLattice(*g, 1.0, 1.0, 1.0);
    MObject o(std::make_shared<hostapi::LatticeRecord>(g));
    attach(o);
    setStatus(s, MStatus::kSuccess);
    return o;
}

MStatus MFnLattice::getDivisions(unsigned int& s, unsigned int& t, unsigned int& u) const
{
    MStatus st;
    GeometryRecord* g = geometry(obj_, &st);
    if (!g) return st;
    s = g->divS;
    t = g->divT;
    u = g->divU;
    return MStatus::kSuccess;
}

// Changing the divisions discards moved points, as the grid is rebuilt as a unit box. A refused
// call changes nothing, since the check comes before the first write.
MStatus MFnLattice::setDivisions(unsigned int s, unsigned int t, unsigned int u)
{
    MStatus st;
    GeometryRecord* g = geometry(obj_, &st);
    if (!g) return st;
    if (s < 2 || t < 2 || u < 2) return MStatus(MStatus::kInvalidParameter, "Lattice divisions must be at least 2");
    g->divS = s;
    g->divT = t;
    g->divU = u;
    resetLattice(*g, 1.0, 1.0, 1.0);
    return MStatus::kSuccess;
}

// Rebuilds the grid at the given size and keeps the divisions. With 2 divisions per axis, sizes of
// 2 put the corners at -1 and 1.
MStatus MFnLattice::reset(double sSize, double tSize, double uSize)
{
    MStatus st;
    GeometryRecord* g = geometry(obj_, &st);
    if (!g) return st;
    resetLattice(*g, sSize, tSize, uSize);
    return MStatus::kSuccess;
}

// Returns a reference into the stored points, so assigning to it moves the lattice point. Do not
// keep it across create or setDivisions, which set the list's length anew.
MPoint& MFnLattice::point(unsigned int s, unsigned int t, unsigned int u, MStatus* ReturnStatus)
{
    GeometryRecord* g = geometry(obj_, ReturnStatus);
    if (!g || s >= g->divS || t >= g->divT || u >= g->divU) {
        // The geometry lookup has already reported the failure when nothing is attached, so only
        // the range error is added here.
        if (g) setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "Lattice point out of range"));
        // A reference has to refer to something, so bad input gets a spare point, one per thread.
        // It is cleared on each failing call, and writes to it do not reach the lattice.
        thread_local MPoint scratch;
        scratch = MPoint();
        return scratch;
    }
    // The inverse of the order in resetLattice. With divS of 2 and divT of 3, the point s 1, t 2,
    // u 1 is entry (1 * 3 + 2) * 2 + 1 = 11, the last of 12 when divU is 2.
    return g->points[(u * g->divT + t) * g->divS + s];
}

// ---- MItGeometry ----

MItGeometry::MItGeometry(MObject& geometryObject, MStatus* s) { init(geometryObject, -1, s); }

MItGeometry::MItGeometry(MDataHandle& dataHandle, bool readOnly, MStatus* s) : readOnly_(readOnly)
{
    init(dataHandle.data(), -1, s);
}

MItGeometry::MItGeometry(MDataHandle& dataHandle, unsigned int groupId, bool readOnly, MStatus* s)
    : readOnly_(readOnly)
{
    init(dataHandle.data(), groupId, s);
}

// A negative groupId means no group. The parameter is a long long so that the full range of
// unsigned group ids stays distinct from -1.
void MItGeometry::init(const MObject& object, long long groupId, MStatus* s)
{
    // Holding the shared pointer keeps the geometry alive as long as the iterator, even if the
    // object passed in goes away.
    geom_ = geometryOf(object);
    if (!geom_ || hostapi::functionSetFails(object.apiType())) {
        // Dropping the record leaves the iterator empty: exactCount gives 0, isDone is true at
        // once and index fails.
        geom_.reset();
        setStatus(s, MStatus(MStatus::kInvalidParameter, "Not a geometry object"));
        return;
    }
    if (groupId >= 0) {
        auto it = geom_->groups.find(static_cast<unsigned int>(groupId));
        // Only a group that is found narrows the iterator to its members. With an unknown id the
        // call still succeeds and all_ keeps its initial value.
        if (it != geom_->groups.end()) {
            members_ = it->second;
            all_ = false;
        }
    }
    setStatus(s, MStatus::kSuccess);
}

int MItGeometry::exactCount(MStatus* s) const
{
    setStatus(s, geom_ ? MStatus::kSuccess : MStatus::kFailure);
    if (!geom_) return 0;
    return static_cast<int>(all_ ? geom_->points.length() : members_.size());
}

int MItGeometry::count(MStatus* s) const { return exactCount(s); }

// Without geometry the count is 0, so the iterator is done from the start and a loop on isDone
// ends without a separate check.
bool MItGeometry::isDone(MStatus* s) const { return static_cast<int>(pos_) >= exactCount(s); }

MStatus MItGeometry::next()
{
    // At the end the call fails and leaves pos_ alone, so repeated calls cannot run further past
    // the last point.
    if (isDone()) return MStatus::kFailure;
    ++pos_;
    return MStatus::kSuccess;
}

MStatus MItGeometry::reset()
{
    pos_ = 0;
    return geom_ ? MStatus::kSuccess : MStatus::kFailure;
}

// For a group this is the point's index in the whole geometry, not the step of the iteration: with
// members 2, 5 and 7, the second step gives 5. isDone comes first because it guards the access to
// members_ and also covers missing geometry.
int MItGeometry::index(MStatus* s) const
{
    if (isDone()) {
        setStatus(s, MStatus(MStatus::kFailure, "Iterator is done"));
        return -1;
    }
    setStatus(s, MStatus::kSuccess);
    return static_cast<int>(all_ ? pos_ : members_[pos_]);
}

MPoint MItGeometry::position(MSpace::Space, MStatus* s) const
{
    MStatus st;
    const int i = index(&st);
    setStatus(s, st);
    // The bound is tested again because a member index comes from the group and may lie past the
    // end of the point list.
    if (!st || static_cast<unsigned>(i) >= geom_->points.length()) return MPoint();
    return geom_->points[static_cast<unsigned>(i)];
}

MStatus MItGeometry::setPosition(const MPoint& point, MSpace::Space)
{
    if (readOnly_) return MStatus(MStatus::kFailure, "Iterator is read-only");
    MStatus st;
    const int i = index(&st);
    if (!st) return st;
    if (static_cast<unsigned>(i) >= geom_->points.length()) return MStatus::kFailure;
    geom_->points[static_cast<unsigned>(i)] = point;
    return MStatus::kSuccess;
}

// Does not use or move pos_, so it can be called in the middle of a loop.
MStatus MItGeometry::allPositions(MPointArray& positions, MSpace::Space) const
{
    if (!geom_) return MStatus::kFailure;
    if (all_) {
        positions = geom_->points;
        return MStatus::kSuccess;
    }
    MStatus s = positions.setLength(static_cast<unsigned>(members_.size()));
    if (!s) return s;
    // Entry k belongs to member k. A member past the end of the points gets a default point, so
    // the later entries keep their places.
    for (size_t k = 0; k < members_.size(); ++k)
        positions[static_cast<unsigned>(k)] =
            members_[k] < geom_->points.length() ? geom_->points[members_[k]] : MPoint();
    return MStatus::kSuccess;
}

MStatus MItGeometry::setAllPositions(const MPointArray& positions, MSpace::Space)
{
    if (!geom_) return MStatus::kFailure;
    if (readOnly_) return MStatus(MStatus::kFailure, "Iterator is read-only");
    // With a group in use the array needs one entry per member, in the order allPositions gives
    // them, and not one per point of the geometry.
    if (static_cast<int>(positions.length()) != exactCount())
        return MStatus(MStatus::kInvalidParameter, "Position count differs from the iterator's");
    // The lengths are known to be equal here, so replacing the whole list cannot change the number
    // of points.
    if (all_) {
        geom_->points = positions;
        return MStatus::kSuccess;
    }
    // Members past the end of the point list are skipped, so the list does not grow, and points
    // outside the group stay as they are.
    for (size_t k = 0; k < members_.size(); ++k)
        if (members_[k] < geom_->points.length()) geom_->points[members_[k]] = positions[static_cast<unsigned>(k)];
    return MStatus::kSuccess;
}
