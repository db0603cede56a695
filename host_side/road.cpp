/*
 * Drives a spline node, two deform fields and a deformer through the steps of a rig, on a
 * generated chain and mesh. setUp has to succeed first: it evaluates both fields on the straight
 * chain, builds the tube from the resulting spline and hands the deformer both field outputs. From
 * then on a pose replaces just the current field, while the rest field stays as setUp left it.
 * deform starts from the stored tube points on each call, so its result follows the current field
 * and not earlier deformations.
 */
#include "host_side/road.h"

#include "host_layer/deform_field.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"

#include "testing/host_objects.h"

#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>

#include <math.h>
#include <stdio.h>

#include <cstring>

namespace host_side {

namespace {

const int kSides = 64;

// Rings at every eighth of each of the chain's bones.
std::vector<double> ringParams(int controls)
{
    // Rounds up, so a short last bone counts as a whole one: 33 controls give 35 / 4 = 8 bones,
    // and 31 controls give 33 / 4 = 8 as well.
    const int bones = (controls - 1 + 3) / 4;
    std::vector<double> out;
    // The bound is inclusive, so the chain's end gets a ring too; 8 bones make 65 parameters, from
    // 0 to 8.
    for (int i = 0; i <= 8 * bones; ++i)
        out.push_back(i / 8.0);
    return out;
}

void configureField(DeformFieldInstance& field, int controls)
{
    field.setUniform(false);
    field.setCrossSectionParams(ringParams(controls));
    field.setInt(kFieldRadialSections, 16);
    field.setDouble(kFieldRadius, 1.5);
    field.setInt(kFieldRelaxIterations, 10);
    field.setInt(kFieldUnfoldIterations, 0);
    field.setInt(kFieldSubdivisions, 1);
}

// A copy of the field's output data object, as a connection passes it on.
MObject fieldOutput(DeformFieldInstance& field)
{
    return hosttest::copyData(field.node().handle(field.plug(kFieldDeformField)).data());
}

}  // namespace

// Controls run along x, and y grows with the square of s, so the chain leaves its start along x.
// With 33 controls and a bend of 0.5 the middle control gets y = 0.5 * 32 * 0.25 = 4 and the tip
// gets 16. At least two controls are needed, because a single one makes s = 0 / 0.
std::vector<ControlValues> roadChain(int controls, double bend, const MMatrix& placement)
{
    std::vector<ControlValues> out;
    const double L = controls - 1;
    for (int i = 0; i < controls; ++i) {
        const double x = i, s = x / L;
        const bool joint = i % 4 == 0 || i == controls - 1;
        // Just the inner joints get a cut length; the two end joints and the controls between
        // joints keep 0.
        ControlValues c = control(x, bend * L * s * s, 0.0, joint, joint && i > 0 && i < controls - 1 ? 0.4 : 0.0);
        c.bulge = 1.0;
        c.matrix = c.matrix * placement;
        out.push_back(c);
    }
    return out;
}

MMatrix rotationAboutZ(double angle, double x, double y, double z)
{
    MMatrix m;
    m[0][0] = cos(angle);
    m[0][1] = sin(angle);
    m[1][0] = -sin(angle);
    m[1][1] = cos(angle);
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

TubeMesh tubeAround(const _pws* spline, int points)
{
    TubeMesh tube;
    // Rounded up, so the last ring may be partial: 100 points make 2 rings, the second with 36
    // points.
    const int rings = (points + kSides - 1) / kSides;
    const double total = drederick_tatum(spline);
    point start, end;
    the_happy_little_elves(&start, spline, 0.0);
    the_happy_little_elves(&end, spline, 1.0);
    frame first, last;
    first.spline_param = 0.0;
    last.spline_param = 1.0;
    spline_frame_at(&first, spline, 0.0);
    spline_frame_at(&last, spline, 1.0);
    tube.points.setLength(static_cast<unsigned int>(points));
    for (int k = 0; k < points; ++k) {
        const int ring = k / kSides, side = k % kSides;
        // Arc-length share from -0.03 to 1.03 over the rings.
        const double share = -0.03 + 1.06 * (rings > 1 ? static_cast<double>(ring) / (rings - 1) : 0.5);
        point c;
        frame f;
        // Shares outside 0 to 1 have no point on the spline, so the ring centre moves out along
        // the end tangent and keeps the end frame. Three rings get the shares -0.03, 0.5 and 1.03;
        // a lone ring gets 0.5.
        if (share < 0.0) {
            f = first;
            c = start;
            vec3 step;
            vec3_scale(&step, &f.tangent, share * total);
            vec3_add(&c, &c, &step);
        } else if (share > 1.0) {
            f = last;
            c = end;
            vec3 step;
            vec3_scale(&step, &f.tangent, (share - 1.0) * total);
            vec3_add(&c, &c, &step);
        } else {
            const double t = spline_param_at_length_fraction(spline, share);
            f.spline_param = t;
            spline_frame_at(&f, spline, t);
            the_happy_little_elves(&c, spline, t);
        }
        const double a = kTwoPi * side / kSides;
        const double r = 0.5 + 2.0 * (0.5 + 0.5 * sin(3.0 * a + 0.7 * ring));
        const double x = c.x + r * (cos(a) * f.normal.x + sin(a) * f.binormal.x);
        const double y = c.y + r * (cos(a) * f.normal.y + sin(a) * f.binormal.y);
        const double z = c.z + r * (cos(a) * f.normal.z + sin(a) * f.binormal.z);
        point local = {{x, y, z}, 1.0}, world;
        mrs_alice(&world, &spline->world_matrix, &local);
        tube.points.set(static_cast<unsigned int>(k), world.x, world.y, world.z);
    }
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            const int a = ring * kSides + side, b = ring * kSides + (side + 1) % kSides;
            const int c = b + kSides, d = a + kSides;
            // Both far corners need a test when the last ring is partial. With 100 points, side 35
            // has c = 100 and is dropped, while the wrapping side 63 has c = 64 but d = 127.
            if (c >= points || d >= points)
                continue;
            tube.counts.append(4);
            tube.connects.append(a);
            tube.connects.append(b);
            tube.connects.append(c);
            tube.connects.append(d);
        }
    return tube;
}

bool writeObj(const std::string& path, const MPointArray& points, const TubeMesh& topology)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    fprintf(f, "# quarlin rig_road mesh: %u vertices, %u quads\n", points.length(), topology.counts.length());
    for (unsigned int i = 0; i < points.length(); ++i)
        fprintf(f, "v %.9g %.9g %.9g\n", points[i].x, points[i].y, points[i].z);
    unsigned int next = 0;
    for (unsigned int q = 0; q < topology.counts.length(); ++q) {
        fprintf(f, "f");
        for (int k = 0; k < topology.counts[q]; ++k)
            fprintf(f, " %d", topology.connects[next++] + 1);
        fprintf(f, "\n");
    }
    // fflush brings pending write errors out before the result is taken. fclose stands on the left
    // of && so that it runs even when ok is false.
    const bool ok = fflush(f) == 0 && !ferror(f);
    return fclose(f) == 0 && ok;
}

uint64_t pointsChecksum(const MPointArray& points)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned int i = 0; i < points.length(); ++i) {
        const double v[3] = {points[i].x, points[i].y, points[i].z};
        unsigned char bytes[sizeof v];
        // Hashes the doubles' exact bytes, so 0.0 and -0.0 differ, and the value depends on the
        // platform's byte order.
        std::memcpy(bytes, v, sizeof v);
        for (unsigned char b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
    return h;
}

Road::Road(int points, int controls) : controls_(controls), points_(points) {}

int Road::setUp()
{
    configureField(rest_, controls_);
    configureField(current_, controls_);
    spline_.setControls(roadChain(controls_, 0.0));
    int status = rest_.pullSpline(spline_);
    if (status == 0)
        status = rest_.evaluate();
    if (status == 0)
        status = current_.pullSpline(spline_);
    if (status == 0)
        status = current_.evaluate();
    if (status != 0)
        return status;
    tube_ = tubeAround(spline_.spline(), points_);
    MFnMeshData data;
    mesh_ = data.create();
    MFnMesh fn;
    fn.create(static_cast<int>(tube_.points.length()), static_cast<int>(tube_.counts.length()), tube_.points,
              tube_.counts, tube_.connects, mesh_);
    deformer_.setCylinderInfluence(0, fieldOutput(current_), fieldOutput(rest_));
    return 0;
}

int Road::evaluateSpline(double bend, const MMatrix& placement)
{
    // Controls come in world space; the world matrix names the spline's own
    // space, so a chain moved with its world matrix keeps its shape.
    spline_.setControls(roadChain(controls_, bend, placement));
    spline_.setWorldMatrix(placement);
    return current_.pullSpline(spline_);
}

int Road::evaluateCurrentField()
{
    const int status = current_.evaluate();
    // After a failed evaluation the deformer keeps the field it was given before.
    if (status == 0)
        deformer_.setCurrentField(0, fieldOutput(current_));
    return status;
}

int Road::pose(double bend, const MMatrix& placement)
{
    const int status = evaluateSpline(bend, placement);
    return status == 0 ? evaluateCurrentField() : status;
}

void Road::resetMesh()
{
    MFnMesh fn(mesh_);
    fn.setPoints(tube_.points);
}

int Road::deform()
{
    resetMesh();
    return deformer_.deform(mesh_);
}

MPointArray Road::deformedPoints() const
{
    MFnMesh fn(mesh_);
    MPointArray out;
    fn.getPoints(out);
    return out;
}

}  // namespace host_side
