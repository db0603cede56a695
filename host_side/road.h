// road.h: the rig's whole road as a host would run it, for the example, the
// benchmark and the tests: a spline node over a chain of controls, a rest
// and a current deform field over its spline, and a deformer with one
// cylinder influence (current and rest field) deforming a generated tube
// mesh around the spline through a geometry iterator.
//
// The chain: `controls` controls along x one unit apart, a joint every
// fourth (first and last included); a pose bends it in the x-y plane by
// `bend` (the tip's sideways reach over the chain's length) and places the
// whole chain by a matrix. Both fields take rings at every eighth of a bone
// (explicit cross-section parameters, so a rigid move reuses the cylinder),
// 16 radial sections, radius 1.5 and 10 relaxation iterations.
//
// The mesh: rings of 64 points around the rest spline at radii between 0.5
// and 2.5 (inside and outside the tube), from 3% before its start to 3%
// beyond its end, in the geometry's object space (world matrix identity).
//
// Threads: a road is used from one thread at a time; its nodes run the
// library's parallel loops on the host's thread pool, so the toolkit must be
// loaded (host_side::load) before a road is set up.
// Ownership: a road owns its spline node, both fields, the deformer, the
// tube and the mesh; the references its accessors return live as long as it.
// The free functions keep nothing.
#pragma once

#include "host_side/deform_field.h"
#include "host_side/deformer.h"
#include "host_side/spline_node.h"

#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace host_side {

// The chain bent by `bend` and placed by `placement`.
std::vector<ControlValues> roadChain(int controls, double bend, const MMatrix& placement = MMatrix());

// A placement: the rotation by `angle` radians about z, then the move by
// (x, y, z), as a host matrix (row vectors, p' = p M).
MMatrix rotationAboutZ(double angle, double x = 0.0, double y = 0.0, double z = 0.0);

// A tube of `points` points around a spline (its world space), with quads
// between neighbouring rings for drawing.
struct TubeMesh {
    MPointArray points;
    MIntArray counts;    // 4 per quad
    MIntArray connects;  // vertex indices
};
TubeMesh tubeAround(const _pws* spline, int points);

// Writes a mesh as Wavefront OBJ (vertices and quads); false when the file
// cannot be written.
bool writeObj(const std::string& path, const MPointArray& points, const TubeMesh& topology);

// 64-bit FNV-1a hash of the x, y and z doubles of every point.
uint64_t pointsChecksum(const MPointArray& points);

class Road {
public:
    explicit Road(int points, int controls = 33);

    // Evaluates the rest pose (spline, rest field, current field equal to
    // it) and builds the mesh. 0 or the first failing stage's status.
    int setUp();
    // Poses the chain and evaluates the spline node and the current field.
    int pose(double bend, const MMatrix& placement = MMatrix());
    // The spline node alone, then the current field alone (pose() runs both).
    int evaluateSpline(double bend, const MMatrix& placement = MMatrix());
    int evaluateCurrentField();
    // Resets the mesh to its undeformed points (the host's input geometry)
    // and runs the deformer on it. The deformer's status.
    int deform();
    void resetMesh();

    const MPointArray& restPoints() const { return tube_.points; }
    MPointArray deformedPoints() const;
    const TubeMesh& tube() const { return tube_; }
    DeformerInstance& deformer() { return deformer_; }
    DeformFieldInstance& currentField() { return current_; }
    SplineNodeInstance& splineNode() { return spline_; }
    MObject& mesh() { return mesh_; }

private:
    int controls_;
    int points_;
    SplineNodeInstance spline_;
    DeformFieldInstance rest_;
    DeformFieldInstance current_;
    DeformerInstance deformer_;
    TubeMesh tube_;
    MObject mesh_;
};

}  // namespace host_side
